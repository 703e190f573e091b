// The owned generic JSON value of the catalog readers, and no-throw lookups on it.
//
// nlohmann::json keeps object members in a std::map, so walks over an object's members follow
// ascending byte order of the names, which the catalog code relies on. Integers keep their integer
// form (signed or unsigned); only numbers written with a fraction or exponent are floats.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk::json {

using Value = nlohmann::json;

// The member `name` of an object, or null when `value` is no object or has no such member.
const Value* member(const Value& value, std::string_view name);
Value* member(Value& value, std::string_view name);

// RFC 6901 lookup: "" is the value itself; each "/token" (with "~1" for "/" and "~0" for "~")
// names an object member or an array index written in decimal without leading zeros.
// Null when any step does not resolve.
const Value* pointer(const Value& value, std::string_view path);

// The text of a string value, or null when the value is no string.
const std::string* as_string(const Value* value);

}  // namespace vesk::json
