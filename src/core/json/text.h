// Texts of the JSON reader's messages: how a found value is described, and where a fault is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::json {

// The shortest text that reads back as `value`, always with a fraction or an exponent:
// 3.0, 0.5, 1e300, 1.5e-7, -0.0.
std::string float_text(double value);

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

// " at line {} column {}" for the position right after the first `index` bytes of `source`:
// lines count from 1, columns count the bytes of the line read so far.
std::string position_suffix(std::string_view source, size_t index);

}  // namespace vesk::json
