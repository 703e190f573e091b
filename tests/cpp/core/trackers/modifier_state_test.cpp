/*
 * Tests the two modifier layers. ModifierState is the raw set keyed by serial: it merges the
 * present fields of each decoded entry into the held one and reports Added, Changed or Removed.
 * EffectiveModifierState keeps the effective subset of that set at a game time, sweeps out entries
 * whose time has run out, holds in `expired` the application stamps of modifiers ended from
 * outside, and can rebuild itself from a table as it stands. Cases are written as tables of
 * deltas, predicate inputs and per-tick scenarios, fed through ModifierTableFeed.
 */
#include "core/trackers/modifier_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/trackers/modifier_feed.h"

namespace {

using vesk::modifier_state::CModifierTableEntry;
using vesk::modifier_state::EffectiveModifierState;
using vesk::modifier_state::is_effective;
using vesk::modifier_state::ModifierApplication;
using vesk::modifier_state::ModifierChangeKind;
using vesk::modifier_state::ModifierState;
using vesk_proto::proto::CMsgVector;
using vesk_test::encode;
using vesk_test::Mod;
using vesk_test::ModifierTableFeed;
using vesk_test::summary;
using vesk_test::Write;

constexpr auto kAdded = ModifierChangeKind::Added;
constexpr auto kChanged = ModifierChangeKind::Changed;
constexpr auto kRemoved = ModifierChangeKind::Removed;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An entry with only serial and stack count set; every other field is absent.
CModifierTableEntry entry(uint32_t serial, int32_t stack) {
  CModifierTableEntry e;
  e.serial_number = serial;
  e.stack_count = stack;
  return e;
}

// ---- The raw set: one delta at a time ----

struct DeltaCase {
  const char* name;
  std::optional<CModifierTableEntry> held;  // stored under serial 5 before the delta
  CModifierTableEntry arriving;
  // Absent means the delta reports no change at all.
  std::optional<ModifierChangeKind> kind;
  std::optional<CModifierTableEntry> carried;  // the change's entry
  std::optional<CModifierTableEntry> stored;   // serial 5 afterwards
};

std::vector<DeltaCase> delta_cases() {
  std::vector<DeltaCase> cases;
  // The held entry carries a float, a vector and a text, so merges can be checked against several
  // field kinds at once.
  const auto held = [] {
    auto e = entry(5, 1);
    e.duration = 4.0f;
    e.vec1 = CMsgVector{1.0f, 2.0f, 3.0f, std::nullopt};
    e.string1 = "a";
    return e;
  }();
  {
    CModifierTableEntry no_serial;
    no_serial.stack_count = 3;
    // An entry without a serial is dropped: no change, and the held entry stays as it was.
    cases.push_back({"no serial", held, no_serial, std::nullopt, std::nullopt, held});
  }
  cases.push_back({"new serial", std::nullopt, entry(5, 1), kAdded, entry(5, 1), entry(5, 1)});
  cases.push_back({"identical", held, held, std::nullopt, std::nullopt, held});
  {
    auto merged = held;
    merged.stack_count = 2;
    // The arriving entry has only serial and stack 2; duration, vec1 and string1 survive from the
    // held entry.
    cases.push_back({"absent fields keep their values", held, entry(5, 2), kChanged, merged, merged});
  }
  {
    auto arriving = entry(5, 1);
    arriving.vec1 = CMsgVector{9.0f, std::nullopt, std::nullopt, std::nullopt};
    auto merged = held;
    merged.vec1 = arriving.vec1;
    // vec1 {9} replaces the held {1, 2, 3} whole: y and z become absent instead of keeping 2 and
    // 3.
    cases.push_back({"vector replaced whole", held, arriving, kChanged, merged, merged});
  }
  {
    CModifierTableEntry arriving;
    arriving.serial_number = 5;
    arriving.vec1 = held.vec1;
    arriving.string1 = "a";
    // Every field present in the arrival equals the held value, so nothing is reported even though
    // stack_count is missing.
    cases.push_back({"equal vector and text", held, arriving, std::nullopt, std::nullopt, held});
  }
  {
    CModifierTableEntry arriving;
    arriving.serial_number = 5;
    arriving.string1 = "b";
    auto merged = held;
    merged.string1 = "b";
    cases.push_back({"text differs by bytes", held, arriving, kChanged, merged, merged});
  }
  {
    CModifierTableEntry arriving;
    arriving.serial_number = 5;
    arriving.duration = -0.0f;
    auto zero = held;
    zero.duration = 0.0f;
    // -0 compares equal to +0, so no change is reported; SignOfZeroIsTakenWithoutAChange shows the
    // sign is still stored.
    cases.push_back({"+0 against -0 is no change", zero, arriving, std::nullopt, std::nullopt, zero});
  }
  {
    CModifierTableEntry arriving;
    arriving.serial_number = 5;
    arriving.entry_type = 1;
    auto merged = held;
    merged.entry_type = 1;
    // Only entry_type 2 means removal; any other value is merged like an ordinary field.
    cases.push_back({"entry_type other than 2 merges", held, arriving, kChanged, merged, merged});
  }
  {
    CModifierTableEntry removal;
    removal.serial_number = 5;
    removal.entry_type = 2;
    // The change carries the held entry, not the removal message, and serial 5 leaves the set.
    cases.push_back({"removal carries the held entry", held, removal, kRemoved, held, std::nullopt});
    cases.push_back({"removal of an unknown serial", std::nullopt, removal, std::nullopt, std::nullopt,
                     std::nullopt});
  }
  return cases;
}

// The held entry, when given, must itself report a change; then the arrival is applied and its
// change, the entry stored under serial 5, and the set size (0 or 1) are all checked.
TEST(ModifierState, ApplyDelta) {
  for (const auto& c : delta_cases()) {
    SCOPED_TRACE(c.name);
    ModifierState state;
    if (c.held) {
      ASSERT_TRUE(state.apply_delta(*c.held));
    }
    const auto change = state.apply_delta(c.arriving);
    ASSERT_EQ(change.has_value(), c.kind.has_value());
    if (change) {
      EXPECT_EQ(change->kind, *c.kind);
      EXPECT_EQ(change->serial, 5u);
      EXPECT_EQ(change->entry, *c.carried);
    }
    const auto* stored = state.find(5);
    ASSERT_EQ(stored != nullptr, c.stored.has_value());
    if (stored) {
      EXPECT_EQ(*stored, *c.stored);
    }
    EXPECT_EQ(state.size(), c.stored ? 1u : 0u);
  }
}

// NaN never equals NaN, so each arrival of a NaN counts as changed; the carried entry is the
// merged one, still at stack 1.
TEST(ModifierState, NaNCountsAsChangedEveryTime) {
  ModifierState state;
  auto e = entry(5, 1);
  e.float1 = kNaN;
  ASSERT_EQ(state.apply_delta(e)->kind, kAdded);
  CModifierTableEntry nan_only;
  nan_only.serial_number = 5;
  nan_only.float1 = kNaN;
  for (int i = 0; i < 2; ++i) {
    const auto change = state.apply_delta(nan_only);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, kChanged);
    EXPECT_EQ(change->entry.stack_count, 1);
  }
}

// The -0 value replaces +0 in storage although no change is reported.
TEST(ModifierState, SignOfZeroIsTakenWithoutAChange) {
  ModifierState state;
  auto e = entry(5, 1);
  e.duration = 0.0f;
  (void)state.apply_delta(e);
  e.duration = -0.0f;
  EXPECT_FALSE(state.apply_delta(e));
  EXPECT_TRUE(std::signbit(*state.find(5)->duration));
}

// Trace: index 0 (serial 1) and index 5 (serial 2) are added, while the cleared entry, the empty
// bytes, the cut-short bytes and the serial-less entry at indices 1 to 4 produce nothing, and
// index 99, past the table's end, is skipped.
TEST(ModifierState, UpdateReadsOnlyTheNamedTablesChangedEntries) {
  ModifierTableFeed feed;
  ModifierState state;
  const auto& tables = feed.tick({{0, encode({.serial = 1, .stack = 1})},
                                  {1, std::nullopt},
                                  {2, vesk_test::ProtoWriter::Bytes{}},
                                  {3, vesk_test::ProtoWriter::Bytes{0x3D, 0x01}},  // cut short
                                  {4, encode({.stack = 7})},                        // no serial
                                  {5, encode({.serial = 2, .stack = 1})}});
  feed.mark_changed(99);
  EXPECT_EQ(summary(state.update(tables)),
            (vesk_test::ChangeSummary{{1, kAdded}, {2, kAdded}}));
  EXPECT_EQ(state.size(), 2u);
  // Nothing listed as changed: nothing is read again.
  EXPECT_TRUE(state.update(feed.tick({})).empty());

  // The feed lacks the "ActiveModifiers" table, so its userinfo table is never read as modifiers.
  ModifierTableFeed other(false);
  ModifierState none;
  EXPECT_TRUE(none.update(other.tick({{0, encode({.serial = 1, .stack = 1})}})).empty());
  EXPECT_EQ(none.size(), 0u);
}

// Stamps compare by bit pattern: NaN equals NaN, +0 differs from -0, and an absent time differs
// from a present one.
TEST(ModifierState, ApplicationStampsCompareByBits) {
  const ModifierApplication a{1.0f, std::nullopt};
  EXPECT_EQ(a, (ModifierApplication{1.0f, std::nullopt}));
  EXPECT_NE(a, (ModifierApplication{1.0f, 2.0f}));
  EXPECT_NE(a, (ModifierApplication{std::nullopt, std::nullopt}));
  EXPECT_EQ((ModifierApplication{kNaN, kNaN}), (ModifierApplication{kNaN, kNaN}));
  EXPECT_NE((ModifierApplication{0.0f, 1.0f}), (ModifierApplication{-0.0f, 1.0f}));
}

// Out of aura range is never effective, even without a game time. A timed entry ends at applied +
// duration, 10 + 5 = 15, so 14.99 is effective and 15 is not; an absent or non-finite game time, a
// duration that is absent, non-positive or infinite, or an absent or NaN applied time all leave it
// effective.
TEST(ModifierState, EffectivePredicate) {
  struct Case {
    const char* name;
    Mod mod;
    std::optional<float> t;
    bool effective;
  };
  const Case cases[] = {
      {"plain", {.serial = 1}, 5.0f, true},
      {"out of aura range", {.serial = 1, .in_range = false}, std::nullopt, false},
      {"in aura range", {.serial = 1, .in_range = true}, 5.0f, true},
      {"before the end", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, 14.99f, true},
      {"exactly at the end", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, 15.0f, false},
      {"past the end", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, 100.0f, false},
      {"no game time", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, std::nullopt, true},
      {"infinite game time", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, kInf, true},
      {"NaN game time", {.serial = 1, .applied = 10.0f, .duration = 5.0f}, kNaN, true},
      {"zero duration", {.serial = 1, .applied = 10.0f, .duration = 0.0f}, 100.0f, true},
      {"negative duration", {.serial = 1, .applied = 10.0f, .duration = -1.0f}, 100.0f, true},
      {"infinite duration", {.serial = 1, .applied = 10.0f, .duration = kInf}, 100.0f, true},
      {"no duration", {.serial = 1, .applied = 10.0f}, 100.0f, true},
      {"no applied time", {.serial = 1, .duration = 5.0f}, 100.0f, true},
      {"NaN applied time", {.serial = 1, .applied = kNaN, .duration = 5.0f}, 100.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries are decoded from encoded bytes, so absent fields stay absent just as they would when
    // read from the table.
    auto e = vesk_proto::wire::decode<CModifierTableEntry>(encode(c.mod));
    ASSERT_TRUE(e);
    EXPECT_EQ(is_effective(*e, c.t), c.effective);
  }
}

// ---- The effective set: scenarios of ticks ----

struct TickCase {
  // The writes of this tick, its game time, and the changes it must report in order.
  std::vector<Write> writes;
  std::optional<float> t;
  vesk_test::ChangeSummary expected;
  std::optional<uint32_t> end_before = std::nullopt;  // the lifetime tracker ends this serial first
};

struct Scenario {
  const char* name;
  std::vector<TickCase> ticks;
  std::vector<uint32_t> raw_after;        // serials in the raw set at the end, ascending
  std::vector<uint32_t> effective_after;  // serials in the effective set at the end, ascending
};

// Serials are sorted so the comparison does not depend on the map's iteration order.
std::vector<uint32_t> serials_of(const vesk::modifier_state::ModifierMap& map) {
  std::vector<uint32_t> out;
  for (const auto& [serial, e] : map) out.push_back(serial);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Scenario> scenarios() {
  // w writes one encoded entry at a table index; removal writes an entry of type 2.
  const auto w = [](uint32_t index, const Mod& m) { return Write{index, encode(m)}; };
  const auto removal = [&](uint32_t index, uint32_t serial) { return w(index, {.serial = serial, .type = 2}); };
  // Applied at 10 for 50, so this entry stays effective until 60.
  const Mod timed9{.serial = 9, .stack = 1, .applied = 10.0f, .duration = 50.0f};
  return {
      {"add, change, same again, remove",
       {{{w(0, {.serial = 1, .stack = 1})}, 1.0f, {{1, kAdded}}},
        {{w(0, {.serial = 1, .stack = 2})}, 2.0f, {{1, kChanged}}},
        {{w(0, {.serial = 1, .stack = 2})}, 3.0f, {}},
        {{removal(0, 1)}, 4.0f, {{1, kRemoved}}}},
       {},
       {}},
      {"re-added after removal",
       {{{w(0, {.serial = 1, .stack = 1})}, 1.0f, {{1, kAdded}}},
        {{removal(0, 1)}, 2.0f, {{1, kRemoved}}},
        {{w(0, {.serial = 1, .stack = 1})}, 3.0f, {{1, kAdded}}}},
       {1},
       {1}},
      {"aura range",
       {{{w(0, {.serial = 2, .in_range = false})}, 1.0f, {}},
        {{w(0, {.serial = 2, .in_range = true})}, 2.0f, {{2, kAdded}}},
        {{w(0, {.serial = 2, .stack = 4})}, 3.0f, {{2, kChanged}}},
        {{w(0, {.serial = 2, .in_range = false})}, 4.0f, {{2, kRemoved}}},
        {{w(0, {.serial = 2, .stack = 5})}, 5.0f, {}}},
       {2},
       {}},
      {"duration expiry by the sweep, and the raw set keeps the entry",
       {{{w(0, {.serial = 3, .applied = 10.0f, .duration = 5.0f})}, 12.0f, {{3, kAdded}}},
        {{}, 14.5f, {}},
        {{}, 15.0f, {{3, kRemoved}}},
        {{}, 16.0f, {}},
        {{w(0, {.serial = 3, .applied = 20.0f})}, 21.0f, {{3, kAdded}}}},
       {3},
       {3}},
      {"an arriving entry already run out is not effective",
       {{{w(0, {.serial = 3, .applied = 10.0f, .duration = 5.0f})}, 20.0f, {}},
        {{}, std::nullopt, {}}},
       {3},
       {}},
      {"without game time nothing runs out",
       {{{w(0, {.serial = 3, .applied = 10.0f, .duration = 5.0f})}, std::nullopt, {{3, kAdded}}},
        {{}, std::nullopt, {}}},
       {3},
       {3}},
      {"raw changes in table order, then expiries in ascending serial order",
       {{{w(0, {.serial = 30, .applied = 0.0f, .duration = 5.0f}),
          w(1, {.serial = 4, .applied = 1.0f, .duration = 4.0f}),
          w(2, {.serial = 17, .applied = 2.0f, .duration = 3.0f})},
         1.0f,
         {{30, kAdded}, {4, kAdded}, {17, kAdded}}},
        {{w(4, {.serial = 50}), w(3, {.serial = 40})}, 5.0f,
         {{50, kAdded}, {40, kAdded}, {4, kRemoved}, {17, kRemoved}, {30, kRemoved}}}},
       {4, 17, 30, 40, 50},
       {40, 50}},
      {"removed and listed again unchanged in one tick",
       {{{w(0, timed9)}, 11.0f, {{9, kAdded}}},
        {{removal(0, 9), w(1, timed9)}, 12.0f, {{9, kChanged}}}},
       {9},
       {9}},
      {"listed again, then removed, in one tick",
       {{{w(0, timed9)}, 11.0f, {{9, kAdded}}},
        {{w(1, timed9), removal(0, 9)}, 12.0f, {{9, kRemoved}}}},
       {},
       {}},
      {"removed and listed again with new content",
       {{{w(0, timed9)}, 11.0f, {{9, kAdded}}},
        {{removal(0, 9), w(1, {.serial = 9, .stack = 2})}, 12.0f, {{9, kRemoved}, {9, kAdded}}}},
       {9},
       {9}},
      {"removed and listed again when no longer effective",
       {{{w(0, timed9)}, 11.0f, {{9, kAdded}}},
        {{removal(0, 9), w(1, timed9)}, 70.0f, {{9, kRemoved}}}},
       {9},
       {}},
      {"an ended modifier stays out while its stamp is unchanged",
       {{{w(0, {.serial = 7, .stack = 1, .applied = 3.0f, .created = 1.0f})}, 4.0f, {{7, kAdded}}},
        {{w(0, {.serial = 7, .stack = 2})}, 5.0f, {}, 7},
        {{w(0, {.serial = 7, .stack = 3, .created = 1.0f})}, 6.0f, {}},
        {{w(0, {.serial = 7, .applied = 6.5f})}, 7.0f, {{7, kAdded}}}},
       {7},
       {7}},
      {"removal deletes the stamp of an ended modifier",
       {{{w(0, {.serial = 7, .applied = 3.0f})}, 4.0f, {{7, kAdded}}},
        {{removal(0, 7)}, 5.0f, {}, 7},
        {{w(0, {.serial = 7, .applied = 3.0f})}, 6.0f, {{7, kAdded}}}},
       {7},
       {7}},
      {"an ended modifier that turns ineffective reports nothing",
       {{{w(0, {.serial = 7, .applied = 3.0f})}, 4.0f, {{7, kAdded}}},
        {{w(0, {.serial = 7, .in_range = false})}, 5.0f, {}, 7}},
       {7},
       {}},
  };
}

// For each scenario, ticks are fed in order; end_before imitates the lifetime tracker by moving
// the serial out of the effective set and storing its {creation, last applied} stamp in expired
// before the update runs.
TEST(EffectiveModifierState, Scenarios) {
  for (const auto& s : scenarios()) {
    SCOPED_TRACE(s.name);
    ModifierTableFeed feed;
    EffectiveModifierState tracker;
    for (size_t i = 0; i < s.ticks.size(); ++i) {
      SCOPED_TRACE("tick " + std::to_string(i));
      const auto& tick = s.ticks[i];
      if (tick.end_before) {
        const auto it = tracker.effective.find(*tick.end_before);
        ASSERT_NE(it, tracker.effective.end());
        // The stamp is built from the effective entry's times, so a later write with the same
        // times counts as unchanged.
        tracker.expired[it->first] = ModifierApplication{it->second.creation_time, it->second.last_applied_time};
        tracker.effective.erase(it);
      }
      const auto changes = tracker.update(feed.tick(tick.writes), tick.t);
      EXPECT_EQ(summary(changes), tick.expected);
      // Added and Changed carry what the set now holds, Removed what it held.
      for (const auto& c : changes) {
        if (c.kind == kRemoved) continue;
        const auto it = tracker.effective.find(c.serial);
        if (it != tracker.effective.end()) {
          EXPECT_EQ(it->second, c.entry);
        }
      }
    }
    // At the end every effective entry must equal the raw entry of the same serial, so the
    // effective set never holds stale copies.
    EXPECT_EQ(serials_of(tracker.state.entries()), s.raw_after);
    EXPECT_EQ(serials_of(tracker.effective), s.effective_after);
    for (const auto& [serial, e] : tracker.effective) EXPECT_EQ(e, *tracker.state.find(serial));
  }
}

// The arrival has no duration; the Changed entry and the effective copy both keep the 30 held from
// the first tick.
TEST(EffectiveModifierState, ChangedCarriesTheMergedEntry) {
  ModifierTableFeed feed;
  EffectiveModifierState tracker;
  (void)tracker.update(feed.tick({{0, encode({.serial = 1, .stack = 1, .duration = 30.0f})}}), 1.0f);
  const auto changes = tracker.update(feed.tick({{0, encode({.serial = 1, .stack = 2})}}), 2.0f);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].entry.stack_count, 2);
  EXPECT_EQ(changes[0].entry.duration, 30.0f);
  EXPECT_EQ(tracker.effective.at(1).duration, 30.0f);
}

// The Removed entry is the held one, with stack 3 and no entry_type, not the removal message that
// triggered it.
TEST(EffectiveModifierState, RemovedCarriesTheHeldEntry) {
  ModifierTableFeed feed;
  EffectiveModifierState tracker;
  (void)tracker.update(feed.tick({{0, encode({.serial = 1, .stack = 3})}}), 1.0f);
  const auto changes = tracker.update(feed.tick({{0, encode({.serial = 1, .type = 2})}}), 2.0f);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].entry.stack_count, 3);
  EXPECT_FALSE(changes[0].entry.entry_type);
}

// With no table the raw set is never read, yet the sweep still runs: the entry ends at 0 + 2 = 2,
// so it stays at 1 and is removed at 2.
TEST(EffectiveModifierState, SweepRunsWithoutTheTable) {
  ModifierTableFeed feed(false);
  EffectiveModifierState tracker;
  auto e = entry(8, 1);
  e.last_applied_time = 0.0f;
  e.duration = 2.0f;
  tracker.effective.emplace(8, e);
  EXPECT_EQ(summary(tracker.update(feed.tick({}), 1.0f)), vesk_test::ChangeSummary{});
  EXPECT_EQ(summary(tracker.update(feed.tick({}), 2.0f)), (vesk_test::ChangeSummary{{8, kRemoved}}));
  EXPECT_TRUE(tracker.effective.empty());
}

// A seek rebuilds the sets from the table as it stands; a linear replay of the same ticks must
// reach the same sets and then report the same changes.
TEST(EffectiveModifierState, RebuildMatchesALinearReplay) {
  // Every write is a whole entry, as the table holds after each tick.
  const std::vector<std::pair<std::vector<Write>, float>> ticks = {
      {{{0, encode({.serial = 1, .stack = 1, .applied = 0.0f, .duration = 8.0f})},
        {1, encode({.serial = 2, .stack = 1, .in_range = false})},
        {2, encode({.serial = 3, .stack = 1})}},
       1.0f},
      {{{1, encode({.serial = 2, .stack = 2, .in_range = true})},
        {3, encode({.serial = 4, .stack = 1, .applied = 2.0f, .duration = 2.0f})}},
       2.0f},
      {{{2, encode({.serial = 3, .type = 2})}, {4, encode({.serial = 5, .stack = 9})}}, 5.0f},
      {{{0, encode({.serial = 1, .stack = 2, .applied = 0.0f, .duration = 8.0f})}}, 6.0f},
  };
  // One more tick, applied to both trackers after the seek point to check that they keep agreeing.
  const std::vector<Write> next = {{1, encode({.serial = 2, .stack = 3, .in_range = true})},
                                   {5, encode({.serial = 6, .stack = 1})}};
  // For each seek point, the linear tracker replays ticks 0 through seek; the seeked tracker is
  // instead rebuilt from the feed's table as it now stands, at that tick's time. At seek 2 (time
  // 5), serial 4, applied at 2 for 2, ended at 4, so both trackers must keep it in the raw set and
  // leave it out of the effective set.
  for (size_t seek = 0; seek < ticks.size(); ++seek) {
    SCOPED_TRACE("seek to tick " + std::to_string(seek));
    ModifierTableFeed feed;
    EffectiveModifierState linear;
    for (size_t i = 0; i <= seek; ++i) (void)linear.update(feed.tick(ticks[i].first), ticks[i].second);

    EffectiveModifierState seeked;
    // What the tracker held before the seek must not survive it.
    seeked.effective.emplace(77, entry(77, 1));
    seeked.expired[1] = ModifierApplication{};
    seeked.rebuild(feed.tables(), ticks[seek].second);
    EXPECT_TRUE(seeked.expired.empty());
    EXPECT_EQ(seeked.state.entries(), linear.state.entries());
    EXPECT_EQ(seeked.effective, linear.effective);

    // One second after the seek point, so timed entries may run out during the next tick.
    const float t = ticks[seek].second + 1.0f;
    const auto& tables = feed.tick(next);
    const auto a = linear.update(tables, t);
    const auto b = seeked.update(tables, t);
    EXPECT_EQ(summary(a), summary(b));
    EXPECT_EQ(seeked.effective, linear.effective);
  }
}

// With no "ActiveModifiers" table, rebuild clears the raw set, the effective set and the stamps,
// instead of leaving them as they were.
TEST(EffectiveModifierState, RebuildWithoutTheTableEmptiesEverything) {
  ModifierTableFeed feed(false);
  EffectiveModifierState tracker;
  (void)tracker.state.apply_delta(entry(1, 1));
  tracker.effective.emplace(1, entry(1, 1));
  tracker.expired[2] = ModifierApplication{};
  tracker.rebuild(feed.tables(), 1.0f);
  EXPECT_EQ(tracker.state.size(), 0u);
  EXPECT_TRUE(tracker.effective.empty());
  EXPECT_TRUE(tracker.expired.empty());
}

}  // namespace
