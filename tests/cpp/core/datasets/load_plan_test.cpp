/*
 * Tests the dataset kind table and the load planner. needed_kinds expands requested kinds with the
 * kinds they are coupled to and drops any already cached. plan_load turns a set of needed kinds
 * into the message flag, entity classes and event types of a pass. Needed is a bitset indexed by
 * slot, and the two helpers convert between it and ordered kind lists.
 */
#include "core/datasets/load_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vesk::datasets {
namespace {

// Set bits are listed in ascending index order, so expected vectors must be sorted by enum value
// rather than by request order.
std::vector<Dataset> kinds_of(const Needed& needed) {
  std::vector<Dataset> out;
  for (size_t i = 0; i < kDatasetCount; ++i)
    if (needed.test(i)) out.push_back(static_cast<Dataset>(i));
  return out;
}

Needed cached_of(std::initializer_list<Dataset> kinds) {
  Needed n;
  for (Dataset k : kinds) n.set(slot(k));
  return n;
}

TEST(DatasetKinds, NamesAndStreetBrawlKinds) {
  for (size_t i = 0; i < kDatasetCount; ++i) {
    EXPECT_EQ(from_str(kDatasetNames[i]), static_cast<Dataset>(i));
    // Only indexes 20 and 21 are street-brawl kinds.
    EXPECT_EQ(is_street_brawl(static_cast<Dataset>(i)), i == 20 || i == 21) << i;
  }
  // from_str is sensitive to both case and surrounding whitespace.
  EXPECT_FALSE(from_str("Kills"));
  EXPECT_FALSE(from_str(" kills"));
  EXPECT_EQ(debug_quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
}

// A cached requested kind is removed while its partners still come in. A kind that is requested
// but not cached stays alongside its partners.
TEST(LoadPlan, CoupledKindsAndTheCache) {
  const struct {
    const char* name;
    std::vector<Dataset> requested;
    Needed cached;
    std::vector<Dataset> needed;
  } cases[] = {
      {"kills brings abilities", {Dataset::kills}, {}, {Dataset::abilities, Dataset::kills}},
      {"cached kills, missing abilities", {Dataset::kills}, cached_of({Dataset::kills}), {Dataset::abilities}},
      {"chat brings its two partners", {Dataset::chat}, cached_of({Dataset::chat}),
       {Dataset::ability_upgrades, Dataset::item_purchases}},
      {"repeats and plain kinds", {Dataset::damage, Dataset::damage, Dataset::rift}, {},
       {Dataset::damage, Dataset::rift}},
      {"all cached", {Dataset::damage}, cached_of({Dataset::damage}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds_of(needed_kinds(c.requested, c.cached)), c.needed) << c.name;
}

TEST(LoadPlan, MessagesClassesAndMode) {
  const LoadPlan flex = plan_load(cached_of({Dataset::flex_slots}), false);
  EXPECT_TRUE(flex.with_messages);
  EXPECT_TRUE(flex.entity_classes.empty());
  EXPECT_EQ(std::set<int32_t>(flex.event_types.begin(), flex.event_types.end()), (std::set<int32_t>{346, 356, 366}));

  const LoadPlan upgrades = plan_load(cached_of({Dataset::ability_upgrades}), false);
  EXPECT_FALSE(upgrades.with_messages);
  EXPECT_EQ(upgrades.entity_classes.size(), 1u);
  EXPECT_TRUE(upgrades.entity_classes.contains("CCitadelPlayerController"));

  // Event types of mid_boss and damage merge into one set. The comparison goes through std::set,
  // so the order and any duplicates in event_types are left open.
  const LoadPlan boss = plan_load(cached_of({Dataset::mid_boss, Dataset::damage}), true);
  EXPECT_EQ(std::set<int32_t>(boss.event_types.begin(), boss.event_types.end()),
            (std::set<int32_t>{300, 347, 349, 350}));
  EXPECT_TRUE(boss.with_messages);
}

}  // namespace
}  // namespace vesk::datasets
