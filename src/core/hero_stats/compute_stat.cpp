/*
 * Maps each `HeroStat` to the computation that yields its value. Several stats share one
 * computation, for example both falloff stats and all dash stats. `compute_stat` stores the
 * requested stat on the resolver before dispatching, so a shared computation can tell from the
 * resolver which stat it is working on. Failures come back as `CalculationError` and are turned
 * into their text for the caller.
 */
#include "core/hero_stats/compute_stat.h"

#include "core/hero_stats/stat_computations.h"

namespace vesk::hero_stats {
namespace {

CalculationResult<double> dispatch(HeroStat stat, Resolver& r, const PlayerInputs& in) {
  switch (stat) {
    case HeroStat::clip_size: return stats::clip_size(r, in);
    case HeroStat::bullet_velocity: return stats::bullet_velocity(r, in);
    case HeroStat::melee_distance: return stats::melee_distance(r, in);
    case HeroStat::reload_time: return stats::reload_time(r, in);
    case HeroStat::fire_rate: return r.fire_rate(in);
    case HeroStat::falloff_start:
    case HeroStat::falloff_end: return stats::falloff(r, in);
    case HeroStat::light_melee_damage:
    case HeroStat::heavy_melee_damage: return stats::melee_damage(r, in);
    case HeroStat::slide_distance:
    case HeroStat::bullet_evasion: return r.movement_percent(in);
    case HeroStat::debuff_resist: return stats::debuff_resist(r, in);
    case HeroStat::weapon_damage: return r.weapon_damage(in);
    case HeroStat::bullet_resist:
    case HeroStat::spirit_resist:
    case HeroStat::melee_resist: return r.resistance(in);
    case HeroStat::bullet_lifesteal:
    case HeroStat::spirit_lifesteal: return stats::lifesteal(r, in);
    case HeroStat::melee_lifesteal: return stats::melee_lifesteal(r, in);
    case HeroStat::gravity_scale: return r.gravity_scale();
    case HeroStat::stamina: return stats::stamina(r, in);
    case HeroStat::stamina_cooldown: return stats::stamina_cooldown(r, in);
    case HeroStat::dash_speed:
    case HeroStat::dash_duration:
    case HeroStat::air_dash_speed:
    case HeroStat::air_dash_duration: return stats::dash(r, in);
    case HeroStat::move_speed:
    case HeroStat::sprint_speed: return stats::move_or_sprint_speed(r, in);
  }
  // Every enumerator returns inside the switch, so this is reached only for a value outside the
  // listed enumerators.
  return util::unexpected(invalid("unsupported hero stat"));
}

}  // namespace

util::Expected<double, std::string> compute_stat(HeroStat stat, Resolver& resolver, const PlayerInputs& inputs) {
  // This must happen before dispatch, since the shared computations receive only the resolver and
  // the inputs.
  resolver.stat = stat;
  auto value = dispatch(stat, resolver, inputs);
  if (!value) return util::unexpected(value.error().to_string());
  return *value;
}

}  // namespace vesk::hero_stats
