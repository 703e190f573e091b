/*
 * Checks the stat formulas in rulesets against worked values, boundary inputs and their exact
 * failure texts. Each formula returns either a number or an error. outcome() turns both shapes
 * into one Outcome, and expect() always compares the error text but compares values only when both
 * sides have one, with a near-equality tolerance. A few checks use exact equality where the order
 * of floating-point steps is itself the rule being tested.
 */
#include "core/hero_stats/rulesets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace vesk::hero_stats::rulesets;

// Non-finite and largest finite inputs, used to reach both the input checks and the overflow
// checks.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// A formula's value or its failure text.
struct Outcome {
  std::optional<double> value;
  std::string error;
};
template <class R>
Outcome outcome(const R& r) {
  // Results of any numeric type are widened to double, so integer clip sizes compare like the
  // rest.
  if (!r) return {std::nullopt, r.error().to_string()};
  return {static_cast<double>(*r), ""};
}
Outcome ok(double v) { return {v, ""}; }
Outcome err(std::string e) { return {std::nullopt, std::move(e)}; }

void expect(const Outcome& got, const Outcome& want, const std::string& label) {
  EXPECT_EQ(got.error, want.error) << label;
  // An expected error has no value to compare. A wanted value with a failed result still fails, on
  // the error text, which is then non-empty.
  if (want.value && got.value) {
    EXPECT_DOUBLE_EQ(*got.value, *want.value) << label;
  }
}

// The flat amount is added to the base before the percent scales it: (28 + 0) × 1.25 = 35 and (28
// - 28) × 1.5 = 0, while 28 × 1.10 = 30.8 comes out as 31. A negative base, a sum below zero, a
// percent below -100 or a non-finite input is invalid. Results above 4294967295 fail as exceeding
// u32.
TEST(Rulesets, ClipSize) {
  struct Case {
    double base, flat, percent;
    Outcome want;
  };
  const std::vector<Case> cases = {
      {28, 0, 25, ok(35)},     {28, 0, 10, ok(31)},  {28, -28, 50, ok(0)},   {28, -28, -100, ok(0)},
      {28, 0, -100, ok(0)},    {-0.0, 0, 0, ok(0)},  {0, 0, 0, ok(0)},       {28, -29, 0, err("invalid clip-size inputs")},
      {28, 0, -100.5, err("invalid clip-size inputs")}, {-1, 5, 0, err("invalid clip-size inputs")},
      {kNaN, 0, 0, err("invalid clip-size inputs")},    {28, kInf, 0, err("invalid clip-size inputs")},
      {28, 0, kNaN, err("invalid clip-size inputs")},   {4294967295.0, 0, 0, ok(4294967295.0)},
      {4294967295.0, 1, 0, err("clip size exceeds u32")}, {kMax, kMax, 0, err("clip size exceeds u32")},
      {1e300, 0, 1e300, err("clip size exceeds u32")},
  };
  for (const auto& c : cases) {
    expect(outcome(clip_size::calculate(c.base, c.flat, c.percent)), c.want,
           std::to_string(c.base) + " " + std::to_string(c.flat) + " " + std::to_string(c.percent));
  }
}

// Velocity converts engine units to metres (× 0.0254) and reload keeps the base; both are then
// scaled by 1 + percent / 100. So 1000 gives 25.4 and 1000, and 2 at 50 gives a reload of 3. A
// percent of exactly -100 gives 0, while anything below it is invalid; kMax with a percent of
// 1e300 overflows both.
TEST(Rulesets, BulletVelocityAndReloadTime) {
  struct Case {
    double base, percent;
    Outcome velocity, reload;
  };
  const std::vector<Case> cases = {
      {1000, 0, ok(25.4), ok(1000)},
      {-0.0, 0, ok(0), ok(0)},
      {1000, -100, ok(0), ok(0)},
      {2, 50, ok(2 * 0.0254 * 1.5), ok(3)},
      {-1, 0, err("invalid bullet-velocity inputs"), err("invalid reload-time inputs")},
      {1, -101, err("invalid bullet-velocity inputs"), err("invalid reload-time inputs")},
      {kNaN, 0, err("invalid bullet-velocity inputs"), err("invalid reload-time inputs")},
      {1, kInf, err("invalid bullet-velocity inputs"), err("invalid reload-time inputs")},
      {kMax, 1e300, err("bullet velocity overflow"), err("reload time overflow")},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.base) + " " + std::to_string(c.percent);
    expect(outcome(bullet_velocity::calculate(c.base, c.percent)), c.velocity, label);
    expect(outcome(reload_time::calculate(c.base, c.percent)), c.reload, label);
  }
  // The conversion comes before the factor, and the factor is p / 100 + 1.
  const double base = 12345.678, percent = 7.3;
  const double metres = base * 0.0254;
  const double share = percent / 100;
  // EXPECT_EQ, not a tolerance, so a reordered but mathematically equal product would fail.
  EXPECT_EQ(*bullet_velocity::calculate(base, percent), metres * (share + 1));
}

// Both ends are converted and scaled by the same factor: 400 and 1000 at 50 become 400 × 0.0254 ×
// 1.5 = 15.24 and 38.1. Equal ends are accepted, a start beyond the end is rejected, and all input
// faults share one text.
TEST(Rulesets, FalloffRange) {
  struct Case {
    double start, end, percent;
    std::optional<std::pair<double, double>> want;
    std::string error;
  };
  const std::string invalid = "invalid or unsupported falloff-range inputs";
  const std::vector<Case> cases = {
      {400, 1000, 50, std::pair{15.24, 38.1}, ""},
      {500, 500, 0, std::pair{12.7, 12.7}, ""},
      {0, 0, -100, std::pair{0.0, 0.0}, ""},
      {1000, 400, 0, std::nullopt, invalid},
      {-1, 400, 0, std::nullopt, invalid},
      {1, 400, -100.5, std::nullopt, invalid},
      {1, kInf, 0, std::nullopt, invalid},
      {kNaN, 1, 0, std::nullopt, invalid},
      {1, 1, kNaN, std::nullopt, invalid},
      {1, kMax, 1e300, std::nullopt, "falloff range overflow"},
  };
  for (const auto& c : cases) {
    const auto got = falloff_range::calculate(c.start, c.end, c.percent);
    // Success maps to an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(got ? "" : got.error().to_string(), c.error);
    if (got && c.want) {
      EXPECT_DOUBLE_EQ(got->first, c.want->first);
      EXPECT_DOUBLE_EQ(got->second, c.want->second);
    }
  }
}

// Inputs are validated before the result. The case with -300 and -100 passes every input check and
// fails only on the result. A zero second input, a negative first, third or fourth input, or a
// non-finite input is an input error.
TEST(Rulesets, MeleeDamage) {
  struct Case {
    double a, b, c, e, f, g;
    Outcome want;
  };
  const std::string invalid = "invalid melee-damage inputs";
  const std::vector<Case> cases = {
      {50, 50, 10, 0, 0, 0, ok(60)},
      {63, 50, 0, 0, 20, 10, ok(75.6)},
      {100, 50, 10, 5, 0, 0, ok(125)},  // twice the light base: twice the level bonus
      {50, 0, 0, 0, 0, 0, err(invalid)},
      {-1, 50, 0, 0, 0, 0, err(invalid)},
      {50, 50, -1, 0, 0, 0, err(invalid)},
      {50, 50, 0, -1, 0, 0, err(invalid)},
      {50, 50, 0, 0, kNaN, 0, err(invalid)},
      {50, 50, 0, 0, 0, kInf, err(invalid)},
      {50, 50, 0, 0, -300, -100, err("invalid melee-damage result")},
      {kMax, 1, kMax, 0, 0, 0, err("invalid melee-damage result")},
  };
  for (const auto& c : cases) {
    expect(outcome(melee_damage::calculate(c.a, c.b, c.c, c.e, c.f, c.g)), c.want, std::to_string(c.a));
  }
  // A negative multiplier fails even when the damage itself is zero.
  expect(outcome(melee_damage::calculate(0, 50, 0, 0, 0, -200)), err("invalid melee-damage result"), "zero");
}

// The rate is the reciprocal of the adjusted base: 1 / 5 = 0.2, 1 / (5 × 1.5) = 1 / 7.5, and 1 /
// (4 + 1) = 0.2. A non-zero flat together with a non-zero percent is checked before anything else,
// so it wins even over NaN or a negative base. A negative base, a zero or non-finite denominator,
// or an overflowing reciprocal is invalid.
TEST(Rulesets, StaminaCooldown) {
  struct Case {
    double base, flat, percent;
    Outcome want;
  };
  const std::string mixed = "mixed stamina recovery adjustments are not supported by stamina_cooldown.v1";
  const std::string invalid = "invalid stamina recovery rate";
  const std::vector<Case> cases = {
      {5, 0, 0, ok(0.2)},          {5, 0, 50, ok(1 / 7.5)},     {4, 1, 0, ok(0.2)},
      {5, 1, 10, err(mixed)},      {5, kNaN, 10, err(mixed)},    {-1, 1, kNaN, err(mixed)},
      {5, 0, -100, err(invalid)},  {0, 0, 0, err(invalid)},      {-1, 2, 0, err(invalid)},
      {5, -5, 0, err(invalid)},    {kNaN, 0, 0, err(invalid)},   {5, kInf, 0, err(invalid)},
      {1e-320, 0, 0, err(invalid)},  // the reciprocal overflows
      {kMax, kMax, 0, err(invalid)},
  };
  for (const auto& c : cases) {
    expect(outcome(stamina_cooldown::calculate(c.base, c.flat, c.percent)), c.want,
           std::to_string(c.base) + " " + std::to_string(c.flat) + " " + std::to_string(c.percent));
  }
}

// Dash speed is distance / duration scaled by the percent: 6 / 0.4 = 15. Duration is checked
// first, so a bad duration is reported even with a negative distance, and a percent below -100 is
// reported under distance.
TEST(Rulesets, DashSpeedAndMoveSpeed) {
  struct Dash {
    double distance, duration, percent;
    Outcome want;
  };
  const std::vector<Dash> dashes = {
      {6, 0.4, 0, ok(15)},
      {6, 0, 0, err("invalid dash duration")},
      {-6, 0, 0, err("invalid dash duration")},
      {6, kNaN, 0, err("invalid dash duration")},
      {-1, 1, 0, err("invalid dash distance")},
      {1, 1, -101, err("invalid dash distance")},
      {kInf, 1, 0, err("invalid dash distance")},
      {kMax, 1e-300, 0, err("dash speed overflow")},
  };
  for (const auto& c : dashes) expect(outcome(dash::speed(c.distance, c.duration, c.percent)), c.want, "dash");

  struct Move {
    move_speed::Modifiers m;
    Outcome want;
  };
  // The first two modifiers are summed before the third scales them as a percent: (0 + 6) × 1.1 =
  // 6.6. A sum of -6 + 6 = 0 is allowed, while -7 + 6 is not.
  const std::vector<Move> moves = {
      {{0, 6, 10}, ok(6.6)},
      {{-7, 6, 0}, err("invalid move-speed inputs")},
      {{-6, 6, 0}, ok(0)},
      {{kNaN, 6, 0}, err("invalid move-speed inputs")},
      {{0, -1, 0}, err("invalid move-speed inputs")},
      {{0, 6, -100.5}, err("invalid move-speed inputs")},
      {{kMax, kMax, 0}, err("invalid move-speed inputs")},
  };
  for (const auto& c : moves) expect(outcome(c.m.calculate()), c.want, "move");
}

// The first modifier times the second, plus the third: 1.32 × 35 + 8 = 54.2, and a zero first term
// leaves just 8.
TEST(Rulesets, SpiritPowerIsAProductThenASum) {
  struct Case {
    spirit_power::Modifiers m;
    Outcome want;
  };
  const std::vector<Case> cases = {
      {{1.32, 35, 8}, ok(54.2)},
      {{0, 35, 8}, ok(8)},
      {{kInf, 0, 0}, err("invalid spirit-power total")},  // inf * 0 is NaN
      {{1, kInf, 0}, err("invalid spirit-power total")},
      {{1, 1, kNaN}, err("invalid spirit-power total")},
      {{2, kMax, 0}, err("invalid spirit-power total")},
  };
  for (const auto& c : cases) expect(outcome(c.m.calculate()), c.want, "spirit");
  // Rounded product, then the sum: differs from a fused multiply-add for these inputs.
  const double a = 0.1, b = 10.0 / 3.0, c = -1.0 / 3.0;
  const double product = a * b;
  EXPECT_EQ(*(spirit_power::Modifiers{a, b, c}.calculate()), product + c);
  EXPECT_NE(product + c, std::fma(a, b, c));
}

// Each new percentage applies to what is left below 100: 0 + 30 = 30, then 30 + 30 × 0.7 = 51,
// then 51 - 20 × 0.49 = 41.2. Likewise 51 + 100 × 0.49 = 100 exactly.
TEST(Rulesets, PercentagesCombineOnWhatIsLeft) {
  double total = 0;
  std::vector<double> seen;
  for (const double x : {30.0, 30.0, -20.0}) {
    ASSERT_TRUE(percentage::combine(total, x));
    seen.push_back(total);
  }
  EXPECT_DOUBLE_EQ(seen[0], 30);
  EXPECT_DOUBLE_EQ(seen[1], 51);
  EXPECT_DOUBLE_EQ(seen[2], 41.2);

  double at51 = 51;
  ASSERT_TRUE(percentage::combine(at51, 100));
  EXPECT_EQ(at51, 100);
  // Values above 100 and non-finite values are rejected before the total is touched.
  for (const double bad : {101.0, kNaN, kInf, -kInf}) {
    double unchanged = 51;
    EXPECT_EQ(percentage::combine(unchanged, bad).error().to_string(), "invalid resistance percentage");
    EXPECT_EQ(unchanged, 51);
  }
  double huge = -kMax;
  const auto overflow = percentage::combine(huge, -kMax);
  EXPECT_EQ(overflow.error().to_string(), "resistance overflow");
  EXPECT_FALSE(std::isfinite(huge));  // written back before the check

  // Resistance subtracts the second value from the first: 51 - 20 = 31. An infinite or NaN
  // difference is reported as overflow.
  EXPECT_EQ(*(resistance::Modifiers{51, 20}.calculate()), 31);
  EXPECT_EQ((resistance::Modifiers{kMax, -kMax}.calculate().error().to_string()), "resistance overflow");
  EXPECT_EQ((resistance::Modifiers{kNaN, 0}.calculate().error().to_string()), "resistance overflow");
}

}  // namespace
