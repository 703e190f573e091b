/*
 * Tests the tick-to-clock conversions. Paused ticks listed before a tick are subtracted before
 * dividing by the tick rate. Whole-second values are formatted as minutes and seconds. The match
 * clock is derived from the game-over tick and an optional replicated regulation clock.
 */
#include "core/snapshots/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk::snapshots {
namespace {

// Three consecutive paused ticks, so every tick from 1003 on has lost three ticks of active time.
const std::vector<int32_t> kPaused = {1000, 1001, 1002};

TEST(Clock, ActiveSecondsSkipPausedTicks) {
  struct Case {
    int32_t tick;
    double seconds;
  };
  // Ticks 1000, 1001 and 1003 all give 1000 active ticks (1001 - 1, 1003 - 3), so the clock stands
  // still across the pause. Tick 2000 gives 1997 active ticks. Zero and negative ticks clamp to 0
  // seconds.
  const Case cases[] = {{2000, 1997.0 / 64}, {1001, 1000.0 / 64}, {1000, 1000.0 / 64},
                        {1003, 1000.0 / 64}, {-5, 0.0}, {0, 0.0}};
  for (const auto& c : cases) EXPECT_EQ(active_seconds(kPaused, c.tick, 64), c.seconds) << c.tick;
  // 1997 / 64 is exactly 31.203125, so the exact floating-point comparison is sound.
  EXPECT_EQ(active_seconds(kPaused, 2000, 64), 31.203125);
  EXPECT_EQ(paused_before(kPaused, 1001), 1u);
  // An empty pause list and the smallest int32 tick must give 0 and must not overflow.
  EXPECT_EQ(active_ticks({}, std::numeric_limits<int32_t>::min()), 0);
}

TEST(Clock, Texts) {
  struct Case {
    double seconds;
    const char* clock;
    const char* match;
  };
  // Seconds are truncated: 194.9 shows as 3:14 and 59.999 as 0:59. clock_text shows negatives and
  // NaN as 0:00, while match_clock_text keeps the sign, so -0.4 shows as -0:00. 1e12 caps at
  // 4294967295 seconds, which is 71582788 minutes and 15 seconds.
  const Case cases[] = {
      {194.9, "3:14", "3:14"},   {3723.0, "62:03", "62:03"}, {59.999, "0:59", "0:59"},
      {0.0, "0:00", "0:00"},     {-12.7, "0:00", "-0:12"},   {-0.4, "0:00", "-0:00"},
      {NAN, "0:00", "0:00"},     {1e12, "71582788:15", "71582788:15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clock_text(whole_seconds(c.seconds)), c.clock) << c.seconds;
    EXPECT_EQ(match_clock_text(c.seconds), c.match) << c.seconds;
  }
}

TEST(Clock, MatchClockFromGameOver) {
  struct Case {
    const char* name;
    MatchClockInputs in;
    std::optional<double> pregame;
    std::optional<int32_t> start_tick;
    std::optional<float> regulation;
    std::optional<int32_t> regulation_ticks;
  };
  // Game over at tick 6403 with 3 paused ticks before it: 6400 active ticks, 100 s at 64/s.
  const Case cases[] = {
      {"clock replicated", {64, 6403, 90.0f}, 10.0, 640, 90.0f, 5760},
      {"clock after the recording started late", {64, 6403, 120.0f}, std::nullopt, std::nullopt, 120.0f, 7680},
      {"no replicated clock", {64, 6403, std::nullopt}, std::nullopt, std::nullopt, 100.0f, 6400},
      {"no game over", {64, std::nullopt, std::nullopt}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"no tick rate", {0, 6403, 90.0f}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"half tick rounds away from zero", {64, 6403, 99.9921875f}, 0.0078125, 1, 99.9921875f, 6400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pregame_seconds(c.in, kPaused), c.pregame) << c.name;
    EXPECT_EQ(game_start_tick(c.in, kPaused), c.start_tick) << c.name;
    EXPECT_EQ(regulation_seconds(c.in, kPaused), c.regulation) << c.name;
    EXPECT_EQ(regulation_ticks(c.in, kPaused), c.regulation_ticks) << c.name;
  }
  const MatchClockInputs in{64, 6403, 90.0f};
  // Tick 640 is the game start (10 s of pregame at 64/s), so it maps to 0. Tick 0 maps to -10.
  // Tick 2000 maps to its 1997 active ticks / 64 minus the 10 s of pregame.
  EXPECT_EQ(tick_to_match_seconds(in, kPaused, 640), 0.0);
  EXPECT_EQ(tick_to_match_seconds(in, kPaused, 0), -10.0);
  EXPECT_EQ(tick_to_match_seconds(in, kPaused, 2000), 1997.0 / 64 - 10.0);
}

// Halves round away from zero. Out-of-range values saturate at the int32 limits, and NaN maps to
// 0.
TEST(Clock, RoundingSaturates) {
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
  EXPECT_EQ(round_to_i32(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(round_to_i32(-1e20), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(round_to_i32(NAN), 0);
}

}  // namespace
}  // namespace vesk::snapshots
