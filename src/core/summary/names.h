// The texts the summary tables give to the codes and names of the post-match message: damage-matrix
// stat types, gold sources, and which damage sources are categories rather than specific sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::summary {

// "damage", "healing", "heal_prevented", "mitigated", "lethal", "regen" for codes 0 to 5,
// otherwise "unknown_{code}".
std::string stat_type_name(int32_t code);

// The gold-source enumerator names for ids 1 to 13 ("k_ePlayers" ...), otherwise "unknown_{id}".
std::string gold_source_name(int32_t id);

// True when `code_point` has the Unicode "Uppercase" property.
bool is_uppercase(char32_t code_point);

// A category source (a group such as "Melee" rather than one ability or item): a non-empty name
// whose first character is uppercase and which holds no "_". `name` is UTF-8.
bool is_category_name(std::string_view name);

}  // namespace vesk::summary
