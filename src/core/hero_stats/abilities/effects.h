// Gathering, once per player and tick, every effect that can move an ability stat: the dynamic
// ability values the server records for the player, the recorded stat-viewer values, the stat
// changes of the active modifiers and those of the owned abilities and items. Which effects reach
// which ability is decided by the per-player calculation.
#pragma once

#include <vector>

#include "core/hero_stats/abilities/vocabulary.h"
#include "core/hero_stats/player_inputs.h"
#include "core/hero_stats/resolver.h"

namespace vesk::hero_stats::abilities {

// The dynamic effects, then the recorded, the active-modifier and the owned-record effects.
CalculationResult<std::vector<Effect>> effects(Resolver& resolver, const PlayerInputs& inputs,
                                               const ImbueBindings& bindings);

// The effects of "m_PlayerDataGlobal.m_vecDynamicAbilityValues".
CalculationResult<std::vector<Effect>> dynamic_effects(Resolver& resolver, const PlayerInputs& inputs);

}  // namespace vesk::hero_stats::abilities
