/*
 * Checks the per-player summary tables built from post-match records. It covers the roster that
 * maps 32-bit account ids to Steam IDs, the slot maps, and the last hits, objectives, gold sources
 * and snapshots tables. The player, stats_at and gold helpers set only the fields a case needs, so
 * the unset fields show how each builder fills defaults. kRoster holds kFirst and kSecond and is
 * shared by every test.
 */
#include "core/summary/player_tables.h"

#include <gtest/gtest.h>

#include "core/summary/roster.h"
#include "core/summary/snapshots.h"
#include "table_access.h"

namespace vesk::summary {
namespace {

using vesk_proto::proto::c_msg_match_meta_data_contents::GoldSource;
using vesk_proto::proto::c_msg_match_meta_data_contents::PlayerStats;

constexpr uint64_t kFirst = 76561198000000001;
constexpr uint64_t kSecond = 76561198000000002;

// Roster lookups use the low 32 bits of each ID, which is what static_cast<uint32_t>(kFirst)
// yields below.
const Roster kRoster = build_roster(std::vector<std::optional<uint64_t>>{kFirst, kSecond});

PostMatchPlayer player(std::optional<uint32_t> account_id, std::optional<uint32_t> hero_id,
                       std::vector<PlayerStats> stats = {}) {
  PostMatchPlayer p;
  p.account_id = account_id;
  p.hero_id = hero_id;
  p.stats = std::move(stats);
  return p;
}
PlayerStats stats_at(std::optional<uint32_t> time, std::vector<GoldSource> gold = {}) {
  PlayerStats s;
  s.time_stamp_s = time;
  s.gold_sources = std::move(gold);
  return s;
}
GoldSource gold(std::optional<int32_t> source, std::optional<uint32_t> amount, std::optional<uint32_t> orbs = {}) {
  GoldSource g;
  g.source = source;
  g.gold = amount;
  g.gold_orbs = orbs;
  return g;
}

// 1 << 32 has zero low bits and is skipped like the null. kFirst and kFirst + 2^32 share their low
// bits, so the later one replaces the earlier one, leaving two entries.
TEST(Roster, SkipsNullsAndZeroAccountsLaterWins) {
  const std::vector<std::optional<uint64_t>> ids = {std::nullopt, 1ull << 32, kFirst, 5, kFirst + (1ull << 32)};
  const Roster roster = build_roster(ids);
  EXPECT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster.at(5), 5u);
  EXPECT_EQ(roster.at(static_cast<uint32_t>(kFirst)), kFirst + (1ull << 32));
}

// The fourth player has no player_slot and adds nothing. Account 99 is not in the roster, so slot
// 2 gets a hero but no Steam ID. With an empty roster, no Steam IDs resolve.
TEST(Roster, SlotMapsLaterPlayerWins) {
  std::vector<PostMatchPlayer> players = {player(static_cast<uint32_t>(kFirst), 6), player(99, std::nullopt),
                                          player(static_cast<uint32_t>(kSecond), 7), player(std::nullopt, 8)};
  players[0].player_slot = 1;
  players[1].player_slot = 2;
  players[2].player_slot = 1;  // replaces the first player's slot
  const SlotMaps maps = slot_maps(players, kRoster);
  EXPECT_EQ(maps.hero_by_slot.size(), 2u);
  EXPECT_EQ(maps.hero_by_slot.at(1), 7u);
  EXPECT_EQ(maps.hero_by_slot.at(2), 0u);  // no hero id: 0, not missing
  EXPECT_EQ(maps.steam_id_by_slot.size(), 1u);
  EXPECT_EQ(maps.steam_id_by_slot.at(1), kSecond);
  EXPECT_TRUE(slot_maps(players, Roster{}).steam_id_by_slot.empty());
}

// Rows keep input order. An account missing from the roster, or no account at all, gives a null
// Steam ID. An unset hero or last-hit count reads as 0.
TEST(LastHitsTable, OneRowPerPlayer) {
  std::vector<PostMatchPlayer> players = {player(static_cast<uint32_t>(kSecond), 7), player(12345, std::nullopt),
                                          player(std::nullopt, 3)};
  players[0].last_hits = 40;
  const Table table = build_last_hits_table(players, kRoster);
  EXPECT_EQ(column_names(table), (std::vector<std::string>{"steam_id", "hero_id", "last_hits"}));
  EXPECT_EQ(column<OptU64>(table, "steam_id"), (OptU64{kSecond, std::nullopt, std::nullopt}));
  EXPECT_EQ(column<U32>(table, "hero_id"), (U32{7, 0, 3}));
  EXPECT_EQ(column<U32>(table, "last_hits"), (U32{40, 0, 0}));
  EXPECT_EQ(column<OptU64>(build_last_hits_table(players, Roster{}), "steam_id"), OptU64(3, std::nullopt));
}

// Ids 16, -1 and null become 0, while 15, 3 and 0 pass unchanged. Teams 2, 17, -5 and null become
// 0, while 16 and 1 pass. Unset times stay null, but unset damage counters read as 0.
TEST(ObjectivesTable, ClampsIdsAndTeams) {
  std::vector<Objective> objectives(6);
  const std::pair<std::optional<int32_t>, std::optional<int32_t>> id_team[] = {
      {15, 16}, {16, 2}, {std::nullopt, 17}, {3, 1}, {-1, -5}, {0, std::nullopt}};
  for (size_t i = 0; i < objectives.size(); ++i) {
    objectives[i].team_objective_id = id_team[i].first;
    objectives[i].team = id_team[i].second;
  }
  objectives[0].destroyed_time_s = 900;
  objectives[0].first_damage_time_s = 600;
  objectives[0].creep_damage = 1;
  objectives[0].player_damage = 2;
  objectives[0].player_spirit_damage = 3;
  objectives[0].creep_damage_mitigated = 50;  // not read
  const Table table = build_objectives_table(objectives);
  EXPECT_EQ(column_names(table),
            (std::vector<std::string>{"team_objective_id", "team", "destroyed_time_s", "first_damage_time_s",
                                      "creep_damage", "player_damage", "player_spirit_damage"}));
  // Only ids 0 to 15 and teams 0, 1 and 16 pass.
  EXPECT_EQ(column<I32>(table, "team_objective_id"), (I32{15, 0, 0, 3, 0, 0}));
  EXPECT_EQ(column<I32>(table, "team"), (I32{16, 0, 0, 1, 0, 0}));
  EXPECT_EQ(column<OptU32>(table, "destroyed_time_s"), (OptU32{900, {}, {}, {}, {}, {}}));
  EXPECT_EQ(column<OptU32>(table, "first_damage_time_s"), (OptU32{600, {}, {}, {}, {}, {}}));
  EXPECT_EQ(column<U32>(table, "creep_damage"), (U32{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(column<U32>(table, "player_damage"), (U32{2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(column<U32>(table, "player_spirit_damage"), (U32{3, 0, 0, 0, 0, 0}));
}

// Rows sort by snapshot time, then by Steam ID with nulls first, then by source id with nulls
// first. At 300, source 2 moves ahead of 14. At 600, the rows of account 777, which is not in the
// roster, come before kFirst's. Both source-1 entries stay, and the snapshot at 900 has no
// entries, so it adds no row.
TEST(GoldSourcesTable, EveryEntrySortedNullSteamIdsFirst) {
  GoldSource full = gold(2, 300, 30);
  full.kills = 4;
  full.damage = 5;
  std::vector<PostMatchPlayer> players = {
      player(static_cast<uint32_t>(kFirst), 6,
             {stats_at(600, {gold(1, 100), gold(1, 50)}), stats_at(300, {gold(14, 1), full}), stats_at(900)}),
      player(777, 9, {stats_at(600, {gold(std::nullopt, 7), gold(0, 8)})}),
  };
  auto table = build_gold_sources_table(players, kRoster);
  ASSERT_TRUE(table);
  EXPECT_EQ(column_names(*table), (std::vector<std::string>{"snapshot_time_s", "steam_id", "hero_id", "source_id",
                                                            "source_name", "gold", "gold_orbs", "kills", "damage"}));
  EXPECT_EQ(column<U32>(*table, "snapshot_time_s"), (U32{300, 300, 600, 600, 600, 600}));
  EXPECT_EQ(column<OptU64>(*table, "steam_id"), (OptU64{kFirst, kFirst, std::nullopt, std::nullopt, kFirst, kFirst}));
  EXPECT_EQ(column<U32>(*table, "hero_id"), (U32{6, 6, 9, 9, 6, 6}));
  EXPECT_EQ(column<OptI32>(*table, "source_id"), (OptI32{2, 14, std::nullopt, 0, 1, 1}));
  EXPECT_EQ(column<OptTexts>(*table, "source_name"),
            (OptTexts{"k_eLaneCreeps", "unknown_14", std::nullopt, "unknown_0", "k_ePlayers", "k_ePlayers"}));
  EXPECT_EQ(column<OptU32>(*table, "gold"), (OptU32{300, 1, 7, 8, 100, 50}));
  EXPECT_EQ(column<OptU32>(*table, "gold_orbs"), (OptU32{30, {}, {}, {}, {}, {}}));
  EXPECT_EQ(column<OptU32>(*table, "kills"), (OptU32{4, {}, {}, {}, {}, {}}));
  EXPECT_EQ(column<OptU32>(*table, "damage"), (OptU32{5, {}, {}, {}, {}, {}}));
}

// With no players, every column still appears in this fixed order, with no rows.
TEST(SnapshotsTable, ColumnsInOrder) {
  const Table table = build_snapshots_table({}, kRoster);
  const std::vector<std::string> expected = {
      "snapshot_time_s", "steam_id", "hero_id", "creep_damage", "neutral_damage", "boss_damage", "self_damage",
      "player_damage_taken", "player_healing", "barrier_absorption", "teammate_healing", "self_healing",
      "damage_mitigated", "damage_absorbed", "absorption_provided", "heal_prevented", "heal_lost", "kills",
      "deaths", "assists", "net_worth", "denies", "level", "lane", "creep_kills", "neutral_kills", "player_damage",
      "player_gold", "player_orbs", "lane_creep_gold", "lane_creep_orbs", "neutral_creep", "neutral_creep_orbs",
      "boss_gold", "boss_orbs", "treasure_gold", "treasure_orbs", "denies_gold", "denies_orbs", "team_bonus_gold",
      "team_bonus_orbs", "breakable_gold", "breakable_orbs", "assassinate_gold", "assassinate_orbs",
      "trophy_collector_gold", "trophy_collector_orbs", "cultist_sacrifice_gold", "cultist_sacrifice_orbs",
      "unknown_gold", "unknown_orbs", "assists_gold", "assists_orbs"};
  EXPECT_EQ(column_names(table), expected);
  EXPECT_EQ(table.height(), 0u);
}

// An unset time reads as 0. Within one time, rows follow the player list rather than Steam ID, so
// kFirst's two rows at 300 precede the second player's. One player's snapshots at the same time
// keep list order, with kills 1 then 2. assigned_lane is copied onto each of that player's rows.
TEST(SnapshotsTable, ByTimeThenPlayerThenListOrder) {
  std::vector<PostMatchPlayer> players = {
      player(static_cast<uint32_t>(kFirst), 6, {stats_at(600), stats_at(300), stats_at(300)}),
      player(std::nullopt, std::nullopt, {stats_at(300), stats_at(std::nullopt), stats_at(600)}),
  };
  players[0].stats[1].kills = 1;
  players[0].stats[2].kills = 2;
  players[0].assigned_lane = 4;
  const Table table = build_snapshots_table(players, kRoster);
  EXPECT_EQ(column<U32>(table, "snapshot_time_s"), (U32{0, 300, 300, 300, 600, 600}));
  EXPECT_EQ(column<OptU64>(table, "steam_id"), (OptU64{std::nullopt, kFirst, kFirst, std::nullopt, kFirst, std::nullopt}));
  EXPECT_EQ(column<U32>(table, "hero_id"), (U32{0, 6, 6, 0, 6, 0}));
  EXPECT_EQ(column<U32>(table, "kills"), (U32{0, 1, 2, 0, 0, 0}));
  EXPECT_EQ(column<U32>(table, "lane"), (U32{0, 4, 4, 0, 4, 0}));
}

// An unset counter stays null in an optional column such as boss_damage, but reads 0 in a plain
// one such as deaths. barrier_absorption takes player_barriering. Of the two source-1 entries, the
// first one's 100 and 10 appear, not 999 and 99. An unset orb count or an absent source gives 0.
// The unknown pair takes 5 and 6 from source 13, and the later source-14 entry's 7 and 7 do not
// appear.
TEST(SnapshotsTable, CountersAndGoldPairs) {
  PlayerStats s = stats_at(60, {gold(1, 100, 10), gold(1, 999, 99), gold(13, 5, 6), gold(14, 7, 7), gold(3, 30),
                                gold(6, 60, 61), gold(std::nullopt, 1, 1)});
  s.creep_damage = 11;
  s.player_barriering = 22;
  s.heal_lost = 0;
  s.net_worth = 500;
  s.player_damage = 33;
  s.gold_player = 12345;  // the entry's own gold fields are not read
  const Table table = build_snapshots_table(std::vector<PostMatchPlayer>{player(1, 2, {s})}, kRoster);
  EXPECT_EQ(column<OptU32>(table, "creep_damage"), (OptU32{11}));
  EXPECT_EQ(column<OptU32>(table, "boss_damage"), (OptU32{std::nullopt}));
  EXPECT_EQ(column<OptU32>(table, "barrier_absorption"), (OptU32{22}));
  EXPECT_EQ(column<OptU32>(table, "heal_lost"), (OptU32{0}));
  EXPECT_EQ(column<U32>(table, "net_worth"), (U32{500}));
  EXPECT_EQ(column<U32>(table, "player_damage"), (U32{33}));
  EXPECT_EQ(column<U32>(table, "deaths"), (U32{0}));
  const std::pair<const char*, uint32_t> pairs[] = {
      {"player_gold", 100},    {"player_orbs", 10},  {"unknown_gold", 5},   {"unknown_orbs", 6},
      {"neutral_creep", 30},   {"neutral_creep_orbs", 0}, {"assists_gold", 60}, {"assists_orbs", 61},
      {"treasure_gold", 0},    {"treasure_orbs", 0}, {"lane_creep_gold", 0}};
  for (const auto& [name, value] : pairs) EXPECT_EQ(column<U32>(table, name), (U32{value})) << name;
}

}  // namespace
}  // namespace vesk::summary
