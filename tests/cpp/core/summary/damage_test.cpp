/*
 * Checks build_damage_table and build_healing_table. The first flattens a damage matrix of
 * dealers, sources, targets and per-sample running totals into one row per value. The second keeps
 * only healing and regen rows from that table. The small builders mirror the proto nesting, so
 * each case reads as a tree, and two_players supplies the slot maps used to look up hero ids and
 * Steam IDs.
 */
#include "core/summary/damage.h"

#include <gtest/gtest.h>

#include "table_access.h"

namespace vesk::summary {
namespace {

namespace dm = vesk_proto::proto::c_msg_match_player_damage_matrix;

dm::DamageToPlayer target(std::optional<uint32_t> slot, std::vector<uint32_t> values) {
  return {slot, std::move(values)};
}
// The aggregate stores targets before the source index, so the arguments are reordered here.
dm::DamageSource source(std::optional<uint32_t> index, std::vector<dm::DamageToPlayer> targets) {
  return {std::move(targets), index};
}
dm::DamageDealer dealer(std::optional<uint32_t> slot, std::vector<dm::DamageSource> sources) {
  return {slot, std::move(sources)};
}
// By default, source index 0 is named "Melee" with stat type 0, so most cases resolve to a damage
// category.
DamageMatrix matrix(std::vector<uint32_t> samples, std::vector<dm::DamageDealer> dealers,
                    std::optional<dm::SourceDetails> details = dm::SourceDetails{{0}, {"Melee"}}) {
  return {std::move(dealers), std::move(samples), std::move(details)};
}

// Slot 1: hero 6 with a Steam ID; slot 2: hero 0 (a player without hero id) without one.
SlotMaps two_players() {
  SlotMaps slots;
  slots.hero_by_slot = {{1, 6}, {2, 0}};
  slots.steam_id_by_slot = {{1, 76561198000000001}};
  return slots;
}

TEST(DamageTable, NoMatrixGivesEveryColumnAndNoRows) {
  auto table = build_damage_table(std::nullopt, two_players());
  ASSERT_TRUE(table);
  EXPECT_EQ(column_names(*table),
            (std::vector<std::string>{"dealer_steam_id", "target_steam_id", "dealer_hero_id", "target_hero_id",
                                      "source_name", "is_category", "stat_type", "sample_time_s", "damage",
                                      "total", "interval_start_s"}));
  EXPECT_EQ(table->height(), 0u);
}

// A target's values line up with the last sample times. Target 2 has two values, so they land at
// 120 and 180, while target 7 has three and starts at 60. interval_start_s is the previous sample
// time, or 0 for the first. damage is the rise of the running total: target 7 gives 4, then 9 − 4
// = 5, then 0. Target 2 gives 5, then falls to 3, which gives 0.
TEST(DamageTable, ValuesBelongToTheLastSampleTimes) {
  auto table = build_damage_table(
      matrix({60, 120, 180}, {dealer(1, {source(0, {target(2, {5, 3}), target(7, {4, 9, 9})})})}), two_players());
  ASSERT_TRUE(table);
  EXPECT_EQ(column<U32>(*table, "sample_time_s"), (U32{120, 180, 60, 120, 180}));
  EXPECT_EQ(column<U32>(*table, "interval_start_s"), (U32{60, 120, 0, 60, 120}));
  EXPECT_EQ(column<U32>(*table, "total"), (U32{5, 3, 4, 9, 9}));
  EXPECT_EQ(column<U32>(*table, "damage"), (U32{5, 0, 4, 5, 0}));  // a running total that fell gives 0
  EXPECT_EQ(column<OptU64>(*table, "dealer_steam_id"), OptU64(5, 76561198000000001));
  EXPECT_EQ(column<OptU32>(*table, "dealer_hero_id"), OptU32(5, 6));
  // Slot 2 is a player without hero id and Steam ID; slot 7 is nobody.
  EXPECT_EQ(column<OptU64>(*table, "target_steam_id"), OptU64(5, std::nullopt));
  EXPECT_EQ(column<OptU32>(*table, "target_hero_id"), (OptU32{0, 0, std::nullopt, std::nullopt, std::nullopt}));
}

// Rows come out in dealer, source, target, then value order. Source 2 has no targets and the
// target under source 8 has no values, so neither adds a row. An absent source index reads as 0
// and gets "Melee". Stat type 1 gives healing and -1 falls to unknown_-1. is_category follows the
// name: it is true for Melee and Y and false for citadel_heal.
TEST(DamageTable, RowsNestDealerSourceTargetValue) {
  dm::SourceDetails details{{0, 1, 9, -1}, {"Melee", "citadel_heal", "x", "Y"}};
  auto table = build_damage_table(
      matrix({10, 20},
             {dealer(std::nullopt, {source(1, {target(1, {1}), target(std::nullopt, {2})}),
                                    source(std::nullopt, {target(1, {3})})}),
              dealer(2, {source(3, {target(1, {4})}), source(2, {}), source(8, {target(1, {})})})},
             details),
      two_players());
  ASSERT_TRUE(table);
  EXPECT_EQ(column<U32>(*table, "total"), (U32{1, 2, 3, 4}));
  // An absent dealer or target slot reads as slot 0, which is nobody here.
  EXPECT_EQ(column<OptU32>(*table, "dealer_hero_id"), (OptU32{std::nullopt, std::nullopt, std::nullopt, 0}));
  EXPECT_EQ(column<OptU32>(*table, "target_hero_id"), (OptU32{6, std::nullopt, 6, 6}));
  EXPECT_EQ(column<Texts>(*table, "source_name"), (Texts{"citadel_heal", "citadel_heal", "Melee", "Y"}));
  EXPECT_EQ(column<Texts>(*table, "stat_type"), (Texts{"healing", "healing", "damage", "unknown_-1"}));
  EXPECT_EQ(column<Flags>(*table, "is_category"), (Flags{false, false, true, true}));
}

// Source 1 finds the name "Bullet" but lies past the one-entry stat type list, so its type reads
// as damage. Source 2 is past both lists and gets an empty name that is not a category. With no
// details at all, the name is empty and the type is damage.
TEST(DamageTable, SourceIndexPastTheLists) {
  dm::SourceDetails details{{1}, {"Melee", "Bullet"}};
  auto table = build_damage_table(
      matrix({10}, {dealer(1, {source(1, {target(1, {1})}), source(2, {target(1, {2})})})}, details), two_players());
  ASSERT_TRUE(table);
  EXPECT_EQ(column<Texts>(*table, "source_name"), (Texts{"Bullet", ""}));
  EXPECT_EQ(column<Flags>(*table, "is_category"), (Flags{true, false}));
  EXPECT_EQ(column<Texts>(*table, "stat_type"), (Texts{"damage", "damage"}));

  auto without_details = build_damage_table(matrix({10}, {dealer(1, {source(0, {target(1, {1})})})}, std::nullopt),
                                            two_players());
  ASSERT_TRUE(without_details);
  EXPECT_EQ(column<Texts>(*without_details, "source_name"), (Texts{""}));
  EXPECT_EQ(column<Texts>(*without_details, "stat_type"), (Texts{"damage"}));
}

// A repeated sample time is refused even when there are no values to place. A value list longer
// than the sample times is also refused, which includes any values when there are no times.
TEST(DamageTable, Refusals) {
  struct Case {
    const char* name;
    DamageMatrix matrix;
    const char* error;
  };
  const Case cases[] = {
      {"repeated sample time, no values", matrix({60, 60}, {}),
       "damage matrix sample times are not strictly increasing"},
      {"falling sample time", matrix({60, 120, 90}, {dealer(1, {source(0, {target(1, {1})})})}),
       "damage matrix sample times are not strictly increasing"},
      {"more values than sample times", matrix({60, 120}, {dealer(1, {source(0, {target(1, {1, 2, 3})})})}),
       "damage matrix has more values than sample times"},
      {"values without sample times", matrix({}, {dealer(1, {source(0, {target(1, {1})})})}),
       "damage matrix has more values than sample times"},
  };
  for (const Case& c : cases) {
    auto table = build_damage_table(c.matrix, two_players());
    ASSERT_FALSE(table) << c.name;
    EXPECT_EQ(table.error(), c.error) << c.name;
  }
}

// Only rows that are not categories and have type 1 (healing) or type 5 (regen) survive. "Heal" is
// type 1 but a category, and prevent, mitigate and hit have other types. heal_b gives 4, then 4 −
// 4 = 0. regen_a gives 3, then falls to 2, which gives 0. Dealer 2 has no Steam ID, so its rows
// sort first at each end time.
TEST(HealingTable, HealingAndRegenRowsWithoutCategoriesSorted) {
  dm::SourceDetails details{{1, 5, 1, 2, 3, 0}, {"Heal", "regen_a", "heal_b", "prevent", "mitigate", "hit"}};
  auto damage = build_damage_table(
      matrix({10, 20},
             {dealer(2, {source(2, {target(1, {4, 4})}), source(0, {target(1, {7, 9})})}),
              dealer(1, {source(1, {target(2, {3, 2})}), source(3, {target(1, {1})}), source(4, {target(1, {1})}),
                         source(5, {target(1, {1})})})},
             details),
      two_players());
  ASSERT_TRUE(damage);
  auto healing = build_healing_table(*damage);
  ASSERT_TRUE(healing);
  EXPECT_EQ(column_names(*healing),
            (std::vector<std::string>{"interval_start_s", "interval_end_s", "healer_steam_id", "healer_hero_id",
                                      "target_steam_id", "target_hero_id", "source_name", "stat_type", "amount",
                                      "total"}));
  // Sorted by interval end, then healer Steam ID with nulls first; a zero amount stays.
  EXPECT_EQ(column<U32>(*healing, "interval_end_s"), (U32{10, 10, 20, 20}));
  EXPECT_EQ(column<U32>(*healing, "interval_start_s"), (U32{0, 0, 10, 10}));
  EXPECT_EQ(column<OptU64>(*healing, "healer_steam_id"),
            (OptU64{std::nullopt, 76561198000000001, std::nullopt, 76561198000000001}));
  EXPECT_EQ(column<OptU32>(*healing, "healer_hero_id"), (OptU32{0, 6, 0, 6}));
  EXPECT_EQ(column<Texts>(*healing, "source_name"), (Texts{"heal_b", "regen_a", "heal_b", "regen_a"}));
  EXPECT_EQ(column<Texts>(*healing, "stat_type"), (Texts{"healing", "regen", "healing", "regen"}));
  EXPECT_EQ(column<U32>(*healing, "amount"), (U32{4, 3, 0, 0}));
  EXPECT_EQ(column<U32>(*healing, "total"), (U32{4, 3, 4, 2}));
}

// Input columns are looked up by name, with stat_type read as text and is_category as flags. A
// missing column or one of another type is refused and named in the error. An empty damage table
// still yields all ten healing columns.
TEST(HealingTable, NeedsTheDamageColumns) {
  Table no_stat_type;
  no_stat_type.add("is_category", Flags{});
  EXPECT_EQ(build_healing_table(no_stat_type).error(), "column \"stat_type\" not found");
  Table wrong_kind;
  wrong_kind.add("stat_type", Texts{});
  wrong_kind.add("is_category", U32{});
  EXPECT_EQ(build_healing_table(wrong_kind).error(), "column \"is_category\" has another type");

  auto empty = build_healing_table(*build_damage_table(std::nullopt, two_players()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->columns().size(), 10u);
  EXPECT_EQ(empty->height(), 0u);
}

}  // namespace
}  // namespace vesk::summary
