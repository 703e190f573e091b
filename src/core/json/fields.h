// Taking the members out of a record in the normal form of `read` (reader.h). The reader has
// checked every type and range already, so these only move values out; a member without a value
// gives the empty or absent result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/json/value.h"

namespace vesk::json {

// The member's value, moved out; null when it has none.
Value take(Value& record, std::string_view name);
std::string take_string(Value& record, std::string_view name);
std::optional<std::string> take_optional_string(Value& record, std::string_view name);
std::vector<Value> take_array(Value& record, std::string_view name);
std::optional<uint32_t> optional_u32(const Value& record, std::string_view name);
std::optional<int64_t> optional_i64(const Value& record, std::string_view name);

// An object of numbered names as number -> text.
absl::flat_hash_map<uint32_t, std::string> take_numbered_names(Value& record, std::string_view name);

}  // namespace vesk::json
