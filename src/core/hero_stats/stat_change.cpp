/*
 * Reads stat-change members through json::member and json::as_string, so a missing member, or a
 * member of a non-object, reads as one shared null value. String checks come down to null-pointer
 * tests on text. The flag helpers work on the text of "usage_flags": has_piece splits it at "|",
 * and usage_flags_contain searches it whole.
 */
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats::stat_change {
namespace {

// A function-local static, so at can return a reference that stays valid after the call.
const Value& null_value() {
  static const Value kNull;
  return kNull;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

const Value& at(const Value& entry, std::string_view name) {
  const Value* value = json::member(entry, name);
  return value == nullptr ? null_value() : *value;
}

const std::string* text(const Value& entry, std::string_view name) {
  return json::as_string(json::member(entry, name));
}

bool text_is(const Value& entry, std::string_view name, std::string_view expected) {
  const std::string* s = text(entry, name);
  return s != nullptr && *s == expected;
}

bool nonempty_array(const Value& entry, std::string_view name) {
  const Value& v = at(entry, name);
  return v.is_array() && !v.empty();
}

bool present(const Value& entry, std::string_view name) { return !at(entry, name).is_null(); }

// Unsigned JSON integers are returned as they are, and signed ones only when they are not
// negative. Floats, strings and null give nullopt.
std::optional<uint64_t> non_negative_integer(const Value& entry, std::string_view name) {
  const Value& v = at(entry, name);
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Each pass trims the text before the next "|" and compares it with `flag`. When no bar is left,
// the whole remainder is the last piece. Example: " Foo | ConditionallyApplied " matches
// "ConditionallyApplied".
bool has_piece(std::string_view flags, std::string_view flag) {
  while (true) {
    const size_t bar = flags.find('|');
    if (trim(flags.substr(0, bar)) == flag) return true;
    if (bar == std::string_view::npos) return false;
    flags.remove_prefix(bar + 1);
  }
}

bool conditionally_applied(const Value& entry) {
  const std::string* flags = text(entry, "usage_flags");
  return flags != nullptr && has_piece(*flags, "ConditionallyApplied");
}

// A plain substring search: "NotConditionallyApplied" contains "ConditionallyApplied", which
// has_piece would not accept.
bool usage_flags_contain(const Value& entry, std::string_view needle) {
  const std::string* flags = text(entry, "usage_flags");
  return flags != nullptr && flags->find(needle) != std::string::npos;
}

std::string property_or(const Value& entry, std::string_view fallback) {
  const std::string* name = text(entry, "property_name");
  return name != nullptr ? *name : std::string(fallback);
}

// An indent of -1 gives single-line output. The replace handler substitutes invalid UTF-8 in
// strings instead of throwing.
std::string compact(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace vesk::hero_stats::stat_change
