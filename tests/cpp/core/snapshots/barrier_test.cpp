/*
 * Tests the barrier timeline and the recorder that feeds it. BarrierTimeline keeps, per handle, a
 * list of (tick, value) entries. value_at looks up the value at any tick. BarrierRecorder turns
 * batches of modifier-table changes into timeline records by tracking which serial currently gives
 * each parent its barrier value.
 */
#include "core/snapshots/barrier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::snapshots {
namespace {

using modifier_state::ModifierChange;
using modifier_state::ModifierChangeKind;
using vesk_proto::proto::CModifierTableEntry;
using Entry = BarrierTimeline::Entry;

// Two distinct parent handles, so the tests can move a serial from one parent to another.
constexpr uint32_t kPawnA = 0x4005;
constexpr uint32_t kPawnB = 0x8006;

// Builds a change for a barrier modifier: the given serial, the parent stored as a signed int32,
// and the value in float2, where std::nullopt means the value is absent.
ModifierChange barrier(uint32_t serial, uint32_t parent, std::optional<float> value,
                       ModifierChangeKind kind = ModifierChangeKind::Added) {
  CModifierTableEntry entry;
  entry.serial_number = serial;
  entry.modifier_subclass = kBarrierSubclass;
  entry.parent = static_cast<int32_t>(parent);
  entry.float2 = value;
  return {entry, serial, kind};
}

// Builds a barrier change and then switches its subclass to 42, so the recorder sees a modifier
// that is not a barrier.
ModifierChange other(uint32_t serial, uint32_t parent, ModifierChangeKind kind) {
  auto change = barrier(serial, parent, 5.0f, kind);
  change.entry.modifier_subclass = 42;
  return change;
}

ModifierChange removed(uint32_t serial, uint32_t parent) {
  return barrier(serial, parent, 0.0f, ModifierChangeKind::Removed);
}

// Returns an empty list for a handle that has never been recorded, so the expectations can compare
// whole vectors without a lookup check.
std::vector<Entry> entries(const BarrierTimeline& t, uint32_t handle) {
  const auto found = t.entries().find(handle);
  return found == t.entries().end() ? std::vector<Entry>{} : found->second;
}

// Traces the rule. A second record at tick 10 overwrites the value 50 with 60. Tick 20 repeats 60,
// so no entry is added. The two records at tick 30 leave one entry with value 0.
TEST(BarrierTimeline, RecordRule) {
  BarrierTimeline t;
  t.record(10, kPawnA, 50.0f);
  t.record(10, kPawnA, 60.0f);  // same tick: replaced
  t.record(20, kPawnA, 60.0f);  // same value later: dropped
  t.record(30, kPawnA, 0.0f);
  t.record(30, kPawnA, 0.0f);  // same tick, same value: still one entry
  EXPECT_EQ(entries(t, kPawnA), (std::vector<Entry>{{10, 60.0f}, {30, 0.0f}}));
}

// Before the first entry, for an unknown handle, and at INT32_MIN the value is 0. Between entries
// the earlier entry holds, so ticks 19 and 29 give 50 and 70.
TEST(BarrierTimeline, ValueAtTheLastEntryAtOrBeforeTheTick) {
  BarrierTimeline t;
  t.record(10, kPawnA, 50.0f);
  t.record(20, kPawnA, 70.0f);
  t.record(30, kPawnA, 0.0f);
  struct Case {
    uint32_t handle;
    int32_t tick;
    float value;
  };
  const Case cases[] = {{kPawnA, 9, 0.0f},   {kPawnA, 10, 50.0f}, {kPawnA, 19, 50.0f},
                        {kPawnA, 20, 70.0f}, {kPawnA, 29, 70.0f}, {kPawnA, 30, 0.0f},
                        {kPawnA, 1000, 0.0f}, {kPawnB, 20, 0.0f}, {kPawnA, std::numeric_limits<int32_t>::min(), 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(t.value_at(c.handle, c.tick), c.value) << c.tick;
}

// Negative, infinite, NaN and absent values are all recorded as 0. A finite positive value passes
// unchanged.
TEST(BarrierRecorder, ValuesAreClampedToFiniteNonNegative) {
  struct Case {
    std::optional<float> value;
    float recorded;
  };
  const Case cases[] = {{120.5f, 120.5f}, {-3.0f, 0.0f}, {INFINITY, 0.0f}, {NAN, 0.0f}, {std::nullopt, 0.0f}};
  for (const auto& c : cases) {
    BarrierRecorder r;
    r.apply(5, {barrier(1, kPawnA, c.value)});
    EXPECT_EQ(entries(r.timeline(), kPawnA), (std::vector<Entry>{{5, c.recorded}}));
  }
}

TEST(BarrierRecorder, FollowsSerialsAndParents) {
  BarrierRecorder r;
  r.apply(10, {barrier(1, kPawnA, 100.0f)});
  // A second barrier on the same parent takes over; the first serial is dropped silently.
  r.apply(20, {barrier(2, kPawnA, 80.0f)});
  r.apply(30, {removed(1, kPawnA)});
  EXPECT_EQ(entries(r.timeline(), kPawnA), (std::vector<Entry>{{10, 100.0f}, {20, 80.0f}}));
  // The serial moves to another parent: 0 for the old one and the value for the new one.
  r.apply(40, {barrier(2, kPawnB, 40.0f, ModifierChangeKind::Changed)});
  EXPECT_EQ(entries(r.timeline(), kPawnA), (std::vector<Entry>{{10, 100.0f}, {20, 80.0f}, {40, 0.0f}}));
  EXPECT_EQ(entries(r.timeline(), kPawnB), (std::vector<Entry>{{40, 40.0f}}));
  // Changed to another subclass counts as removed.
  r.apply(50, {other(2, kPawnB, ModifierChangeKind::Changed)});
  EXPECT_EQ(entries(r.timeline(), kPawnB), (std::vector<Entry>{{40, 40.0f}, {50, 0.0f}}));
  // Unmapped serials change nothing.
  r.apply(60, {removed(9, kPawnB), other(8, kPawnA, ModifierChangeKind::Added)});
  EXPECT_EQ(entries(r.timeline(), kPawnB).size(), 2u);
}

// Moving the serial to kNoParent writes 0 for the old parent and never creates a timeline under
// kNoParent itself.
TEST(BarrierRecorder, NoParentCountsAsRemoved) {
  BarrierRecorder r;
  r.apply(10, {barrier(1, kPawnA, 100.0f)});
  r.apply(20, {barrier(1, kNoParent, 100.0f, ModifierChangeKind::Changed)});
  EXPECT_EQ(entries(r.timeline(), kPawnA), (std::vector<Entry>{{10, 100.0f}, {20, 0.0f}}));
  EXPECT_TRUE(entries(r.timeline(), kNoParent).empty());
}

// Add, change and remove in one batch collapse to a single entry holding the last value.
TEST(BarrierRecorder, SeveralRecordsInOneTickKeepTheLast) {
  BarrierRecorder r;
  r.apply(10, {barrier(1, kPawnA, 100.0f), barrier(1, kPawnA, 90.0f, ModifierChangeKind::Changed),
               removed(1, kPawnA)});
  EXPECT_EQ(entries(r.timeline(), kPawnA), (std::vector<Entry>{{10, 0.0f}}));
}

}  // namespace
}  // namespace vesk::snapshots
