/*
 * Checks the helpers that turn a snapshot request into ticks: parsing dataset names, deriving a
 * stride from `every` or `seconds`, thinning sorted ticks by that stride, choosing how ticks are
 * reached, and building the predicate a segmented scan uses. Results and exact error strings are
 * compared, so changing a message or a threshold means updating these tables.
 */
#include "core/snapshots/tick_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::snapshots {
namespace {

// Duplicate names are accepted and fold into one flag, leaving world_ticks as the only false kind.
// The error quotes the first unknown name, 'players', even though the valid world_ticks comes
// before it.
TEST(RequestedKinds, NamesAndErrors) {
  const std::vector<std::string> two{"troopers", "player_ticks", "troopers"};
  EXPECT_EQ(*requested_kinds(two), (SnapshotKinds{true, false, true}));
  EXPECT_EQ(requested_kinds({}).error(), "snapshots(): `datasets` must not be empty");
  const std::vector<std::string> bad{"world_ticks", "players"};
  EXPECT_EQ(requested_kinds(bad).error(),
            "snapshots(): datasets must be player_ticks / world_ticks / troopers, got 'players'");
}

// A seconds value becomes seconds times rate, rounded and kept between 1 and INT32_MAX. For
// example, 0.5078125 × 64 = 32.5 gives 33. The values 0.001 × 64, a subnormal and rate 0 all give
// 1, and 3e38 × 64 saturates. Zero, negative, infinite and NaN seconds are refused.
TEST(RequestStride, EveryAndSeconds) {
  struct Case {
    std::optional<int32_t> every;
    std::optional<float> seconds;
    int32_t rate;
    std::optional<int32_t> stride;  // none with `error`
    const char* error = nullptr;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {std::nullopt, std::nullopt, 64, std::nullopt},
      {1, std::nullopt, 64, 1},
      {0, std::nullopt, 64, std::nullopt, "snapshots(): `every` must be >= 1 tick"},
      {-5, std::nullopt, 64, std::nullopt, "snapshots(): `every` must be >= 1 tick"},
      {4, 1.0f, 64, std::nullopt, "snapshots(): pass either `every` or `seconds`, not both"},
      {std::nullopt, 1.0f, 64, 64},
      {std::nullopt, 0.001f, 64, 1},
      {std::nullopt, 0.5078125f, 64, 33},  // 32.5 rounds away from zero
      {std::nullopt, 1e-40f, 64, 1},       // subnormal
      {std::nullopt, 3e38f, 64, std::numeric_limits<int32_t>::max()},
      {std::nullopt, 2.0f, 0, 1},
      {std::nullopt, 0.0f, 64, std::nullopt, "snapshots(): `seconds` must be a positive number"},
      {std::nullopt, -1.0f, 64, std::nullopt, "snapshots(): `seconds` must be a positive number"},
      {std::nullopt, inf, 64, std::nullopt, "snapshots(): `seconds` must be a positive number"},
      {std::nullopt, std::nanf(""), 64, std::nullopt, "snapshots(): `seconds` must be a positive number"},
  };
  for (const Case& c : cases) {
    const auto stride = request_stride(c.every, c.seconds, c.rate);
    if (c.error != nullptr) {
      ASSERT_FALSE(stride);
      EXPECT_EQ(stride.error(), c.error);
    } else {
      // Printing the error makes a case that should succeed show why it did not.
      ASSERT_TRUE(stride) << stride.error();
      EXPECT_EQ(*stride, c.stride);
    }
  }
}

// With stride 3 over {3,4,6,9,10,13,20}, the first tick, 3, is kept as the anchor. 4 is too close,
// so 6 and 9 follow. 10 is too close to 9, and then 13 and 20 are kept. Stride 1 keeps every tick.
TEST(StridedTicks, AnchoredAtTheFirstTick) {
  const std::vector<int32_t> distinct{3, 4, 6, 9, 10, 13, 20};
  EXPECT_EQ(strided_ticks(distinct, 3), (std::vector<int32_t>{3, 6, 9, 13, 20}));
  EXPECT_EQ(strided_ticks(distinct, 1), distinct);
  EXPECT_TRUE(strided_ticks({}, 5).empty());
}

// Seek covers one tick, or up to four ticks when ticks_only is set. Two ticks without the flag, or
// five with it, go segmented. Any start_tick or stride forces Segmented even with nothing
// selected.
TEST(ChoosePath, SeekOnlyForFewTicksWithoutWindowOrStride) {
  struct Case {
    std::vector<int32_t> ticks;
    bool ticks_only;
    std::optional<int32_t> start, stride;
    TickPath path;
  };
  const Case cases[] = {
      {{}, false, std::nullopt, std::nullopt, TickPath::NoSelector},
      {{5}, false, std::nullopt, std::nullopt, TickPath::Seek},
      {{5, 6, 7, 8}, true, std::nullopt, std::nullopt, TickPath::Seek},
      {{5, 6}, false, std::nullopt, std::nullopt, TickPath::Segmented},
      {{5, 6, 7, 8, 9}, true, std::nullopt, std::nullopt, TickPath::Segmented},
      {{5}, true, 0, std::nullopt, TickPath::Segmented},
      {{5}, true, std::nullopt, 10, TickPath::Segmented},
      {{}, false, 0, std::nullopt, TickPath::Segmented},
  };
  for (const Case& c : cases) {
    TickRequest request;
    request.selected.insert(c.ticks.begin(), c.ticks.end());
    request.ticks_only = c.ticks_only;
    request.start_tick = c.start;
    request.stride = c.stride;
    EXPECT_EQ(choose_path(request), c.path) << c.ticks.size();
  }
}

// A start tick alone gives a Window predicate that is open up to INT32_MAX. With a stride, the
// predicate becomes a tick set made of the strided 1 and 5 plus the selected 7. Tick 9 is in
// `taken` but lies past end_tick 8, and it is not collected.
TEST(SegmentedPredicate, WindowOrTickSet) {
  TickRequest window;
  window.start_tick = 10;
  const TickPredicate w = segmented_predicate(window, {});
  EXPECT_EQ(w.kind, TickPredicate::Kind::Window);
  EXPECT_TRUE(w.collects(10) && w.collects(std::numeric_limits<int32_t>::max()) && !w.collects(9));

  TickRequest strided;
  strided.stride = 4;
  strided.selected = {7};
  strided.end_tick = 8;
  const std::vector<int32_t> taken{1, 5, 9};
  const TickPredicate s = segmented_predicate(strided, taken);
  EXPECT_EQ(s.kind, TickPredicate::Kind::TickSet);
  EXPECT_TRUE(s.collects(1) && s.collects(5) && s.collects(7));
  EXPECT_FALSE(s.collects(9) || s.collects(2));
}

}  // namespace
}  // namespace vesk::snapshots
