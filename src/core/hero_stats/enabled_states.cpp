/*
 * Splits a definition's enabled-state mask on `|` into trimmed, non-empty names. Each name is a
 * view into the definition's own string, so the list is valid only while that definition lives.
 */
#include "core/hero_stats/enabled_states.h"

#include <string>

#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {

std::optional<std::vector<std::string_view>> enabled_state_names(const json::Value& definition) {
  if (!definition.is_object()) return std::nullopt;
  const std::string* mask = json::as_string(json::member(definition, "m_nEnabledStateMask"));
  if (mask == nullptr) return std::nullopt;
  std::vector<std::string_view> names;
  std::string_view rest = *mask;
  while (true) {
    const size_t bar = rest.find('|');
    const std::string_view piece = stat_change::trim(rest.substr(0, bar));
    if (!piece.empty()) names.push_back(piece);
    // For example, "A||B" yields the pieces "A", "" and "B", and keeps "A" and "B".
    if (bar == std::string_view::npos) return names;
    rest.remove_prefix(bar + 1);
  }
}

}  // namespace vesk::hero_stats
