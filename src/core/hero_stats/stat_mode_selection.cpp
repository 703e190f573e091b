// The baseline selection: which of a player's active modifier entries are part of the hero's
// standing state (intrinsic modifiers of abilities the player owns, applied by the player itself)
// rather than timed, situational or foreign effects.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/hero_stats/player_inputs.h"

namespace vesk::hero_stats {
namespace {

bool timed(const CModifierTableEntry& e) {
  // Positive subnormal durations count as timed too.
  return e.duration && std::isfinite(*e.duration) && *e.duration > 0.0f;
}

// Kept, or dropped with an optional explanation.
struct Verdict {
  bool keep = false;
  std::optional<std::string> why;
};

Verdict baseline_verdict(const PlayerInputs& inputs, const StatCatalog& catalog, const CModifierTableEntry& e) {
  if (timed(e)) return {};
  if (!e.modifier_subclass) {
    return {false, "baseline excludes a modifier with no ID; its role is unknown"};
  }
  if (ignored_modifier_id(*e.modifier_subclass)) return {};
  const auto found = catalog.modifier(*e.modifier_subclass, e.ability_subclass);
  if (!found) return {false, "baseline excludes " + found.error().to_string() + "; its role is unknown"};
  const Record& m = **found;
  if (m.ability_id && !catalog.abilities.empty()) {
    if (const auto a = catalog.abilities.find(*m.ability_id); a != catalog.abilities.end()) {
      const Record& ability = a->second;
      const bool owned = std::any_of(inputs.owned.begin(), inputs.owned.end(),
                                     [&](const Record* r) { return r->record_key == ability.record_key; });
      const bool own_application = !e.parent || !e.caster || *e.caster == *e.parent;
      return {Record::is_intrinsic_modifier_of(m.definition_path, ability.definition_path) && owned &&
                  own_application,
              std::nullopt};
    }
  }
  if (m.misc_id) return {};
  return {false, "baseline excludes " + m.record_key + "; its passive or active role is unknown"};
}

}  // namespace

BaselineExclusions PlayerInputs::select_mode(const StatCatalog& catalog, StatMode mode) {
  BaselineExclusions exclusions;
  if (mode == StatMode::current) return exclusions;
  std::vector<const CModifierTableEntry*> kept;
  for (const CModifierTableEntry* entry : modifiers) {
    Verdict verdict = baseline_verdict(*this, catalog, *entry);
    if (verdict.keep) kept.push_back(entry);
    if (verdict.why) exclusions.insert(std::move(*verdict.why));
  }
  modifiers = std::move(kept);
  return exclusions;
}

}  // namespace vesk::hero_stats
