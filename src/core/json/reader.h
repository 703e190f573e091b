// Reading a JSON document of a given shape (shape.h) in one pass over the text.
//
// The result is the document in normal form: a record becomes an object holding, under their
// names, exactly the members that the shape declares and that have a value (an array form is
// turned into that object as well; skipped members, absent optional members and null optional
// members are left out); an object of numbered names keeps its member names as decimal text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/shape.h"
#include "core/json/value.h"
#include "util/expected.h"

namespace vesk::json {

// A fault of the text or of its shape: the description followed by " at line {} column {}".
struct JsonError {
  std::string message;
};

// Containers nested deeper than this are refused, so that no reader of the value (nor its
// destruction) can exhaust the stack on a hostile catalog.
inline constexpr size_t kMaxDepth = 128;

util::Expected<Value, JsonError> read(std::string_view text, const Shape& root);

}  // namespace vesk::json
