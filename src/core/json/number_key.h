// Member names of an object of numbered names: an unsigned 32-bit number in JSON number syntax
// between the quotes, nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::json {

struct KeyFault {
  std::string description;
  size_t offset;  // the fault's position, counted in bytes from the first byte after the quote
};

// Nothing when `raw` (the name as written, without its quotes) is such a number.
std::optional<KeyFault> check_number_key(std::string_view raw);

}  // namespace vesk::json
