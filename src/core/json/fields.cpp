/*
 * Moves single members out of a record already read into its normal form, turning a missing member
 * or a value of another JSON type into an empty or absent result instead of an error. The taking
 * functions leave the moved-from value behind in the record.
 */
#include "core/json/fields.h"

#include <charconv>
#include <utility>

namespace vesk::json {

Value take(Value& record, std::string_view name) {
  Value* value = member(record, name);
  return value == nullptr ? Value() : std::move(*value);
}

std::string take_string(Value& record, std::string_view name) {
  return take_optional_string(record, name).value_or(std::string());
}

std::optional<std::string> take_optional_string(Value& record, std::string_view name) {
  Value* value = member(record, name);
  if (value == nullptr) return std::nullopt;
  // get_ptr yields null when the member holds anything but a string, so a number here reads as
  // absent.
  auto* text = value->get_ptr<std::string*>();
  if (text == nullptr) return std::nullopt;
  return std::move(*text);
}

std::vector<Value> take_array(Value& record, std::string_view name) {
  Value* value = member(record, name);
  if (value == nullptr) return {};
  auto* array = value->get_ptr<Value::array_t*>();
  if (array == nullptr) return {};
  return std::move(*array);
}

std::optional<uint32_t> optional_u32(const Value& record, std::string_view name) {
  const Value* value = member(record, name);
  // Only non-negative integers as the library stores them count; a negative integer or a float
  // reads as absent.
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return static_cast<uint32_t>(value->get<uint64_t>());
}

std::optional<int64_t> optional_i64(const Value& record, std::string_view name) {
  const Value* value = member(record, name);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<int64_t>();
}

absl::flat_hash_map<uint32_t, std::string> take_numbered_names(Value& record, std::string_view name) {
  absl::flat_hash_map<uint32_t, std::string> names;
  Value* value = member(record, name);
  if (value == nullptr) return names;
  auto* object = value->get_ptr<Value::object_t*>();
  if (object == nullptr) return names;
  names.reserve(object->size());
  for (auto& [key, text] : *object) {
    uint32_t number = 0;
    // A key that does not parse leaves number at 0, and a value that is not a string is left out
    // of the map.
    std::from_chars(key.data(), key.data() + key.size(), number);
    if (auto* s = text.get_ptr<std::string*>()) names.insert_or_assign(number, std::move(*s));
  }
  return names;
}

}  // namespace vesk::json
