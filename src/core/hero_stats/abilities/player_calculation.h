// One player's ability-stat rows at one requested tick: the targets (owned bound abilities, items
// on request, or an explicit list), one row per target and stat combining the effects that reach
// the target, and the contributions of those effects when explaining.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hero_stats/abilities/vocabulary.h"
#include "core/hero_stats/resolver.h"
#include "core/trackers/modifier_state.h"

namespace vesk::hero_stats::abilities {

// The player's resolver for the ability and imbue calculations: current mode, not explaining,
// game time from a clock resolved on the state, and the match start time.
Resolver resolver(const zentrel::playback::ParserState& state, const StatCatalog& catalog,
                  const zentrel::entity::entities::Entity& controller, int64_t hero_id,
                  std::vector<Contribution>& contributions);

// Appends the player's rows (and contributions) to `result`. Fails with a bindings error, and under
// strict with the first failing row or the inputs' error.
CalculationResult<void> calculate_player(const zentrel::playback::ParserState& state, const StatCatalog& catalog,
                                         const modifier_state::EffectiveModifierState& effective,
                                         const zentrel::entity::entities::Entity& controller, int64_t hero_id,
                                         const AbilityStatQuery& query, AbilityStatResult& result);

// Adds up percentages, each taking its share of what is left: 20 and 50 give 60. A value above 100
// or not finite fails with "invalid ability percentage".
CalculationResult<double> combine_percentages(const std::vector<double>& values);

}  // namespace vesk::hero_stats::abilities
