/*
 * Each formula checks its inputs' domain, computes in the order written, checks the result and
 * returns either the value or a fixed-message error built by fail. The anonymous helpers hold the
 * shared domain checks and the percent-to-multiplier conversion. The named namespaces share no
 * state and may be called in any order.
 */
#include "core/hero_stats/rulesets.h"

#include <cmath>
#include <string>

namespace vesk::hero_stats::rulesets {
namespace {

// The 64-bit float nearest to 0.0254, metres per inch.
constexpr double kMetresPerInch = 0.0254;

bool finite(double x) { return std::isfinite(x); }
// Finite and not below zero (negative zero passes).
bool non_negative(double x) { return std::isfinite(x) && x >= 0; }
// Finite and not below -100 percent.
bool percent_ok(double p) { return std::isfinite(p) && p >= -100; }
// Turns percent points into a multiplier: 25 gives 1.25, -100 gives 0 and -40 gives 0.6.
double factor(double percent) {
  const double share = percent / 100;
  return share + 1;
}

util::Unexpected<CalculationError> fail(const char* text) {
  return util::unexpected(CalculationError::message(text));
}

}  // namespace

namespace clip_size {
// Multiplies by percent + 100 before dividing by 100, instead of using factor. Example: base 10,
// flat 0, percent 15 gives 1150 / 100 = 11.5, which ceil rounds up to 12. The result must fit in
// uint32_t.
CalculationResult<uint32_t> calculate(double base, double flat, double percent) {
  if (!finite(base) || !finite(flat) || !finite(percent) || !(base >= 0)) return fail("invalid clip-size inputs");
  const double sum = base + flat;
  if (!(sum >= 0) || !(percent >= -100)) return fail("invalid clip-size inputs");
  const double scaled = sum * (percent + 100);
  const double r = std::ceil(scaled / 100);
  if (!finite(r) || !(r <= 4294967295.0)) return fail("clip size exceeds u32");
  return static_cast<uint32_t>(r);
}
}  // namespace clip_size

namespace bullet_velocity {
CalculationResult<double> calculate(double base, double percent) {
  if (!non_negative(base) || !percent_ok(percent)) return fail("invalid bullet-velocity inputs");
  const double metres = base * kMetresPerInch;
  const double r = metres * factor(percent);
  if (!finite(r)) return fail("bullet velocity overflow");
  return r;
}
}  // namespace bullet_velocity

namespace reload_time {
CalculationResult<double> calculate(double base, double percent) {
  if (!non_negative(base) || !percent_ok(percent)) return fail("invalid reload-time inputs");
  const double r = base * factor(percent);
  if (!finite(r)) return fail("reload time overflow");
  return r;
}
}  // namespace reload_time

namespace falloff_range {
CalculationResult<std::pair<double, double>> calculate(double start, double end, double percent) {
  if (!finite(start) || !finite(end) || !finite(percent) || percent < -100 || end < start || start < 0) {
    return fail("invalid or unsupported falloff-range inputs");
  }
  const double k = factor(percent) * kMetresPerInch;
  const double s = start * k;
  const double e = end * k;
  if (!finite(s) || !finite(e)) return fail("falloff range overflow");
  return std::pair<double, double>(s, e);
}
}  // namespace falloff_range

namespace melee_damage {
// a through g are, in order, the header's base, light_base, level_bonus, spirit_bonus,
// weapon_percent and melee_percent. Example: 50, 50, 10, 5, 20, 10 gives m = (10 + 10) / 100 + 1 =
// 1.2, level 10, own 60, then 65 * 1.2 = 78.
CalculationResult<double> calculate(double a, double b, double c, double e, double f, double g) {
  if (!finite(a) || !finite(b) || !finite(c) || !finite(e) || !finite(f) || !finite(g) || !(a >= 0) || !(b > 0) ||
      !(c >= 0) || !(e >= 0)) {
    return fail("invalid melee-damage inputs");
  }
  const double half_weapon = f * 0.5;
  const double m = (half_weapon + g) / 100 + 1;
  const double q = a / b;
  const double level = c * q;
  const double own = a + level;
  const double with_spirit = e + own;
  const double r = with_spirit * m;
  // The multiplier's sign is checked only after the product is computed, because f and g may be
  // negative.
  if (m < 0 || !finite(r)) return fail("invalid melee-damage result");
  return r;
}
}  // namespace melee_damage

namespace stamina_cooldown {
// Example: base 0.2, flat 0.05, percent 0 gives a rate of 0.25 and 4 seconds. Because percent must
// stay above -100, the factor never reaches zero, and a rate that is zero or negative fails.
CalculationResult<double> calculate(double base, double flat, double percent) {
  // NaN counts as "not 0" on both sides.
  if (flat != 0 && percent != 0) {
    return fail("mixed stamina recovery adjustments are not supported by stamina_cooldown.v1");
  }
  const double rate = (base + flat) * factor(percent);
  if (non_negative(base) && finite(flat) && finite(percent) && percent > -100 && finite(rate) && rate > 0) {
    const double seconds = 1 / rate;
    if (finite(seconds)) return seconds;
  }
  return fail("invalid stamina recovery rate");
}
}  // namespace stamina_cooldown

namespace dash {
// Duration is checked first, so its message wins when both inputs are bad. Example: distance 400,
// percent 25, duration 0.5 gives 500 / 0.5 = 1000.
CalculationResult<double> speed(double distance, double duration, double percent) {
  if (!finite(duration) || !(duration > 0)) return fail("invalid dash duration");
  if (!non_negative(distance) || !percent_ok(percent)) return fail("invalid dash distance");
  const double stretched = distance * factor(percent);
  const double r = stretched / duration;
  if (!finite(r)) return fail("dash speed overflow");
  return r;
}
}  // namespace dash

namespace move_speed {
// flat may be negative as long as the total stays finite and not below zero.
CalculationResult<double> Modifiers::calculate() const {
  const double r = (flat + base) * factor(percent);
  if (non_negative(base) && percent_ok(percent) && non_negative(r)) return r;
  return fail("invalid move-speed inputs");
}
}  // namespace move_speed

namespace spirit_power {
CalculationResult<double> Modifiers::calculate() const {
  const double product = multiplier * flat_total;
  const double r = product + post_multiplier_flat;
  if (!finite(r) || !finite(post_multiplier_flat) || !finite(flat_total)) return fail("invalid spirit-power total");
  return r;
}
}  // namespace spirit_power

namespace percentage {
// Only values above 100 are rejected; negative x is accepted. Example from a total of 0: 30 gives
// 30, then 50 gives 30 + 50 * 0.7 = 65.
CalculationResult<void> combine(double& total, double x) {
  if (!finite(x) || x > 100) return fail("invalid resistance percentage");
  const double left = total / -100 + 1;
  const double share = x * left;
  total = total + share;
  if (!finite(total)) return fail("resistance overflow");
  return {};
}
}  // namespace percentage

namespace resistance {
CalculationResult<double> Modifiers::calculate() const {
  const double r = resistance_total - reduction_total;
  if (!finite(r)) return fail("resistance overflow");
  return r;
}
}  // namespace resistance

}  // namespace vesk::hero_stats::rulesets
