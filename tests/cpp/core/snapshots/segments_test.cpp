/*
 * Tests how the snapshot pass is split across threads. parse_segment_count reads the requested
 * count from text, and parallel_segments reads it from the environment. segment_ranges cuts the
 * tick span at keyframes. run_segments runs one worker per range and merges the results in range
 * order, with the first error, or a fault for a worker that threw.
 */
#include "core/snapshots/segments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace vesk::snapshots {
namespace {

// Accepts only decimal digits with at most one leading '+'. Leading zeros are allowed, 0 is raised
// to 1, and the full uint64 range is accepted. Overflow, spaces, '-', a non-digit byte, empty text
// and an unset value give nothing.
TEST(SegmentCount, ParsesTheRequestedCount) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {"1", 1},
      {"0", 1},
      {"+4", 4},
      {"8", 8},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"4 ", std::nullopt},
      {" 4", std::nullopt},
      {"-4", std::nullopt},
      {"+", std::nullopt},
      {"++4", std::nullopt},
      {"", std::nullopt},
      {"four", std::nullopt},
      {"4x", std::nullopt},
      {"\xff" "4", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_segment_count(c.text), c.expected) << (c.text ? *c.text : "<unset>");
  }
}

// Changes the process environment, so the variable is unset again before the test ends. Text that
// does not parse, or an unset variable, still gives a count of at least one.
TEST(SegmentCount, FallsBackToTheProcessors) {
  ::setenv(kTickSegmentsVariable, "+3", 1);
  EXPECT_EQ(parallel_segments(), 3u);
  ::setenv(kTickSegmentsVariable, "three", 1);
  EXPECT_GE(parallel_segments(), 1u);
  ::unsetenv(kTickSegmentsVariable);
  EXPECT_GE(parallel_segments(), 1u);
}

// Keyframe i pairs the tick 1000 + 100i with 300i + 7. Three segments cut at keyframes 3 and 6.
// Each range ends at that keyframe's second value (907, 1807) and the next range starts at its
// first (1300, 1600). The first range has no start and the last ends at INT32_MAX.
TEST(SegmentRanges, SplitAtKeyframes) {
  std::vector<Keyframe> keyframes;
  for (int i = 0; i < 10; ++i) keyframes.emplace_back(1000 + 100 * i, 300 * i + 7);
  constexpr int32_t kOpen = std::numeric_limits<int32_t>::max();

  EXPECT_EQ(segment_ranges(keyframes, 3),
            (std::vector<SegmentRange>{{std::nullopt, 907}, {1300, 1807}, {1600, kOpen}}));
  EXPECT_EQ(segment_ranges(keyframes, 2),
            (std::vector<SegmentRange>{{std::nullopt, 1507}, {1500, kOpen}}));
  const auto ten = segment_ranges(keyframes, 10);
  ASSERT_EQ(ten.size(), 10u);
  for (size_t i = 1; i < ten.size(); ++i) {
    EXPECT_EQ(ten[i].start, keyframes[i].first);
    EXPECT_EQ(ten[i - 1].end_tick, keyframes[i].second);
  }
  EXPECT_EQ(ten.back().end_tick, kOpen);
}

// Results are ordered by range, not by which worker finished first.
TEST(RunSegments, ResultsComeBackInRangeOrder) {
  const std::vector<SegmentRange> ranges = {{std::nullopt, 10}, {5, 20}, {9, 30}, {12, 40}};
  auto out = run_segments<int32_t>(ranges, [](const SegmentRange& r) -> Result<int32_t> {
    return r.end_tick;
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (std::vector<int32_t>{10, 20, 30, 40}));
}

// Ranges 20 and 30 both fail, but the error from 20 is returned because it comes first in range
// order. All three workers still run.
TEST(RunSegments, FirstFailureInRangeOrderWins) {
  const std::vector<SegmentRange> ranges = {{std::nullopt, 10}, {5, 20}, {9, 30}};
  std::atomic<int> ran{0};
  auto out = run_segments<int32_t>(ranges, [&](const SegmentRange& r) -> Result<int32_t> {
    ++ran;
    if (r.end_tick >= 20) return vesk::util::unexpected(error::Error::parse("segment " + std::to_string(r.end_tick)));
    return r.end_tick;
  });
  ASSERT_FALSE(out);
  EXPECT_EQ(ran.load(), 3);  // every worker ran to its end
  const auto* core = std::get_if<error::Error>(&out.error());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->to_string(), "parse error: segment 20");
}

// A throw becomes an InternalFault with fixed text. This overrides the parse error from range 20,
// whether the throwing range comes before it (10) or after it (30).
TEST(RunSegments, AnAbnormalEndFailsTheCall) {
  const std::vector<SegmentRange> ranges = {{std::nullopt, 10}, {5, 20}, {9, 30}};
  // A worker that throws, whether before or after one that returned an error.
  for (const int32_t throwing : {10, 30}) {
    auto out = run_segments<int32_t>(ranges, [&](const SegmentRange& r) -> Result<int32_t> {
      if (r.end_tick == throwing) throw std::runtime_error("boom");
      if (r.end_tick == 20) return vesk::util::unexpected(error::Error::parse("bad"));
      return r.end_tick;
    });
    ASSERT_FALSE(out);
    const auto* fault = std::get_if<InternalFault>(&out.error());
    ASSERT_NE(fault, nullptr) << throwing;
    EXPECT_EQ(fault->text, "snapshot segment thread panicked");
  }
}

}  // namespace
}  // namespace vesk::snapshots
