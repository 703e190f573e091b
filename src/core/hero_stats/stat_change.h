// Reading the members of stat-change entries (the JSON objects of a catalog record's
// "stat_changes") and of game definitions. A member of something that is not an object, and a
// missing member, read as JSON null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/value.h"

namespace vesk::hero_stats::stat_change {

using json::Value;

// The member, or a null value.
const Value& at(const Value& entry, std::string_view name);
// The member's text when it is a string, else null.
const std::string* text(const Value& entry, std::string_view name);
// The member is the string `expected`.
bool text_is(const Value& entry, std::string_view name, std::string_view expected);
// The member is an array with at least one element.
bool nonempty_array(const Value& entry, std::string_view name);
// The member is present and not null.
bool present(const Value& entry, std::string_view name);
// The member is a JSON integer that is not negative.
std::optional<uint64_t> non_negative_integer(const Value& entry, std::string_view name);

// `flags` split at every "|", each piece trimmed of white space, has a piece equal to `flag`.
bool has_piece(std::string_view flags, std::string_view flag);
// The entry's "usage_flags" is a string with the piece "ConditionallyApplied".
bool conditionally_applied(const Value& entry);
// The entry's "usage_flags" is a string that contains `text` anywhere.
bool usage_flags_contain(const Value& entry, std::string_view text);

// "property_name" when it is a string, else `fallback`.
std::string property_or(const Value& entry, std::string_view fallback);

// ASCII white space trimmed from both ends.
std::string_view trim(std::string_view text);

// Compact JSON text of a value (null for a missing member).
std::string compact(const Value& value);

}  // namespace vesk::hero_stats::stat_change
