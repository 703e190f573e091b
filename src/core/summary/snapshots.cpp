#include "core/summary/snapshots.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace vesk::summary {

namespace {

using PlayerStats = vesk_proto::proto::c_msg_match_meta_data_contents::PlayerStats;

// A stats field read as it is: null when absent.
struct CounterColumn {
  const char* name;
  std::optional<uint32_t> PlayerStats::*field;
};
constexpr std::array<CounterColumn, 14> kCounterColumns = {{
    {"creep_damage", &PlayerStats::creep_damage},
    {"neutral_damage", &PlayerStats::neutral_damage},
    {"boss_damage", &PlayerStats::boss_damage},
    {"self_damage", &PlayerStats::self_damage},
    {"player_damage_taken", &PlayerStats::player_damage_taken},
    {"player_healing", &PlayerStats::player_healing},
    // Damage stopped by barriers the player gave; no healing column includes it.
    {"barrier_absorption", &PlayerStats::player_barriering},
    {"teammate_healing", &PlayerStats::teammate_healing},
    {"self_healing", &PlayerStats::self_healing},
    {"damage_mitigated", &PlayerStats::damage_mitigated},
    {"damage_absorbed", &PlayerStats::damage_absorbed},
    {"absorption_provided", &PlayerStats::absorption_provided},
    {"heal_prevented", &PlayerStats::heal_prevented},
    {"heal_lost", &PlayerStats::heal_lost},
}};

// A counter read as 0 when absent; `lane` is the player's, the same on all of its rows.
struct PlainColumn {
  const char* name;
  std::optional<uint32_t> PlayerStats::*stats_field;   // null for a player field
  std::optional<uint32_t> PostMatchPlayer::*player_field;
};
constexpr std::array<PlainColumn, 10> kPlainColumns = {{
    {"kills", &PlayerStats::kills, nullptr},
    {"deaths", &PlayerStats::deaths, nullptr},
    {"assists", &PlayerStats::assists, nullptr},
    {"net_worth", &PlayerStats::net_worth, nullptr},
    {"denies", &PlayerStats::denies, nullptr},
    {"level", &PlayerStats::level, nullptr},
    {"lane", nullptr, &PostMatchPlayer::assigned_lane},
    {"creep_kills", &PlayerStats::creep_kills, nullptr},
    {"neutral_kills", &PlayerStats::neutral_kills, nullptr},
    {"player_damage", &PlayerStats::player_damage, nullptr},
}};

// The gold and orbs of one gold source, 0 and 0 when the entry lists none. The column order is
// the table's own, not the id order.
struct GoldPair {
  const char* gold;
  const char* orbs;
  int32_t source;
};
constexpr std::array<GoldPair, 13> kGoldPairs = {{
    {"player_gold", "player_orbs", 1},
    {"lane_creep_gold", "lane_creep_orbs", 2},
    {"neutral_creep", "neutral_creep_orbs", 3},
    {"boss_gold", "boss_orbs", 4},
    {"treasure_gold", "treasure_orbs", 5},
    {"denies_gold", "denies_orbs", 7},
    {"team_bonus_gold", "team_bonus_orbs", 8},
    {"breakable_gold", "breakable_orbs", 12},
    {"assassinate_gold", "assassinate_orbs", 9},
    {"trophy_collector_gold", "trophy_collector_orbs", 10},
    {"cultist_sacrifice_gold", "cultist_sacrifice_orbs", 11},
    {"unknown_gold", "unknown_orbs", 13},
    {"assists_gold", "assists_orbs", 6},
}};

struct Entry {
  uint32_t time;
  const PostMatchPlayer* player;
  const PlayerStats* stats;
};

}  // namespace

Table build_snapshots_table(std::span<const PostMatchPlayer> players, const Roster& roster) {
  // Entries in player and list order, then stably by time: the same order as walking the players
  // once per distinct time, without the walk's cost growing with the square of the entries.
  std::vector<Entry> entries;
  for (const PostMatchPlayer& player : players) {
    for (const PlayerStats& stats : player.stats) entries.push_back({stats.time_stamp_s.value_or(0), &player, &stats});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.time < b.time; });

  std::vector<uint32_t> snapshot_time_s;
  Nullable<uint64_t> steam_id;
  std::vector<uint32_t> hero_id;
  std::array<Nullable<uint32_t>, kCounterColumns.size()> counters;
  std::array<std::vector<uint32_t>, kPlainColumns.size()> plain;
  std::array<std::vector<uint32_t>, kGoldPairs.size()> gold;
  std::array<std::vector<uint32_t>, kGoldPairs.size()> orbs;

  for (const Entry& entry : entries) {
    snapshot_time_s.push_back(entry.time);
    steam_id.push_back(steam_id_of(*entry.player, roster));
    hero_id.push_back(entry.player->hero_id.value_or(0));
    for (size_t c = 0; c < kCounterColumns.size(); ++c) counters[c].push_back(entry.stats->*kCounterColumns[c].field);
    for (size_t c = 0; c < kPlainColumns.size(); ++c) {
      const PlainColumn& column = kPlainColumns[c];
      const std::optional<uint32_t>& value =
          column.stats_field != nullptr ? entry.stats->*column.stats_field : entry.player->*column.player_field;
      plain[c].push_back(value.value_or(0));
    }
    for (size_t p = 0; p < kGoldPairs.size(); ++p) {
      // The first entry for the source counts; later ones with the same id do not.
      const auto& sources = entry.stats->gold_sources;
      auto it = std::find_if(sources.begin(), sources.end(),
                             [&](const auto& source) { return source.source == kGoldPairs[p].source; });
      gold[p].push_back(it == sources.end() ? 0 : it->gold.value_or(0));
      orbs[p].push_back(it == sources.end() ? 0 : it->gold_orbs.value_or(0));
    }
  }

  Table table;
  table.add("snapshot_time_s", std::move(snapshot_time_s));
  table.add("steam_id", std::move(steam_id));
  table.add("hero_id", std::move(hero_id));
  for (size_t c = 0; c < kCounterColumns.size(); ++c) table.add(kCounterColumns[c].name, std::move(counters[c]));
  for (size_t c = 0; c < kPlainColumns.size(); ++c) table.add(kPlainColumns[c].name, std::move(plain[c]));
  for (size_t p = 0; p < kGoldPairs.size(); ++p) {
    table.add(kGoldPairs[p].gold, std::move(gold[p]));
    table.add(kGoldPairs[p].orbs, std::move(orbs[p]));
  }
  return table;
}

}  // namespace vesk::summary
