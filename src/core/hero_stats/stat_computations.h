// The per-stat computations behind `compute_stat`, grouped by family: weapon stats
// (stats_weapon.cpp), resistances and lifesteal (stats_resistance.cpp), movement, melee damage and
// stamina (stats_movement.cpp). Each records its inputs under the resolver's current stat.
#pragma once

#include "core/hero_stats/player_inputs.h"
#include "core/hero_stats/resolver.h"

namespace vesk::hero_stats::stats {

CalculationResult<double> clip_size(Resolver& r, const PlayerInputs& in);
CalculationResult<double> bullet_velocity(Resolver& r, const PlayerInputs& in);
CalculationResult<double> melee_distance(Resolver& r, const PlayerInputs& in);
CalculationResult<double> reload_time(Resolver& r, const PlayerInputs& in);
CalculationResult<double> falloff(Resolver& r, const PlayerInputs& in);

CalculationResult<double> debuff_resist(Resolver& r, const PlayerInputs& in);
CalculationResult<double> lifesteal(Resolver& r, const PlayerInputs& in);
CalculationResult<double> melee_lifesteal(Resolver& r, const PlayerInputs& in);

CalculationResult<double> melee_damage(Resolver& r, const PlayerInputs& in);
CalculationResult<double> stamina(Resolver& r, const PlayerInputs& in);
CalculationResult<double> stamina_cooldown(Resolver& r, const PlayerInputs& in);
CalculationResult<double> dash(Resolver& r, const PlayerInputs& in);
CalculationResult<double> move_or_sprint_speed(Resolver& r, const PlayerInputs& in);

// The member chain of a definition, or null when a step is no object or lacks the member.
const json::Value* lookup(const json::Value& definition, std::initializer_list<std::string_view> names);
// The hero definition's "m_mapStandardLevelUpUpgrades" has a member `name` (whatever its value).
bool has_level_upgrade(const Record& hero, std::string_view name);

}  // namespace vesk::hero_stats::stats
