// The version-1 formulas of the hero stats: pure functions over 64-bit floats that check their
// inputs' domain, compute the value and check the result, failing with one fixed message each.
// Every expression is evaluated in the order written here (results are compared to the last digit,
// and the build keeps the compiler from fusing multiply-adds). Percents are percent points,
// applied as the factor p / 100 + 1; distances come in inches and leave in metres.
#pragma once

#include <cstdint>
#include <utility>

#include "core/hero_stats/vocabulary.h"

namespace vesk::hero_stats::rulesets {

namespace clip_size {
// ceil(((base + flat) * (percent + 100)) / 100) rounds.
CalculationResult<uint32_t> calculate(double base, double flat, double percent);
}  // namespace clip_size

namespace bullet_velocity {
// Inches per second to metres per second, then the percent factor.
CalculationResult<double> calculate(double base, double percent);
}  // namespace bullet_velocity

namespace reload_time {
CalculationResult<double> calculate(double base, double percent);
}  // namespace reload_time

namespace falloff_range {
// (start, end) in metres.
CalculationResult<std::pair<double, double>> calculate(double start, double end, double percent);
}  // namespace falloff_range

namespace melee_damage {
// The level bonus scales with the stat's base over the light base; weapon damage counts half.
CalculationResult<double> calculate(double base, double light_base, double level_bonus, double spirit_bonus,
                                    double weapon_percent, double melee_percent);
}  // namespace melee_damage

namespace stamina_cooldown {
// Seconds per stamina point: the reciprocal of the recovery rate.
CalculationResult<double> calculate(double base_rate, double flat_rate, double percent);
}  // namespace stamina_cooldown

namespace dash {
CalculationResult<double> speed(double distance, double duration, double percent);
}  // namespace dash

namespace move_speed {
struct Modifiers {
  double flat = 0;
  double base = 0;
  double percent = 0;
  CalculationResult<double> calculate() const;
};
}  // namespace move_speed

namespace spirit_power {
struct Modifiers {
  double multiplier = 1;
  double flat_total = 0;
  double post_multiplier_flat = 0;
  // multiplier * flat_total + post_multiplier_flat, not fused.
  CalculationResult<double> calculate() const;
};
}  // namespace spirit_power

namespace percentage {
// Each percentage takes its share of what the earlier ones left: total + x * (total / -100 + 1).
CalculationResult<void> combine(double& total, double x);
}  // namespace percentage

namespace resistance {
struct Modifiers {
  double resistance_total = 0;
  double reduction_total = 0;
  CalculationResult<double> calculate() const;
};
}  // namespace resistance

}  // namespace vesk::hero_stats::rulesets
