/*
 * Builds three summary tables straight from the post-match message: per-player last hits,
 * objectives, and gold by source. Each function fills one vector per column in a single pass, in
 * message order, then adds the vectors to a Table in a fixed column order. Steam IDs come from the
 * roster through steam_id_of and are null when a player has no roster entry. Only the gold-source
 * table is sorted, and only it can fail, when the sort does.
 */
#include "core/summary/player_tables.h"

#include <array>
#include <string_view>

#include "core/summary/names.h"

namespace vesk::summary {

Table build_last_hits_table(std::span<const PostMatchPlayer> players, const Roster& roster) {
  Nullable<uint64_t> steam_id;
  std::vector<uint32_t> hero_id;
  std::vector<uint32_t> last_hits;
  for (const PostMatchPlayer& player : players) {
    steam_id.push_back(steam_id_of(player, roster));
    // An absent hero or last-hits count reads as 0 rather than null.
    hero_id.push_back(player.hero_id.value_or(0));
    last_hits.push_back(player.last_hits.value_or(0));
  }
  Table table;
  table.add("steam_id", std::move(steam_id));
  table.add("hero_id", std::move(hero_id));
  table.add("last_hits", std::move(last_hits));
  return table;
}

Table build_objectives_table(std::span<const Objective> objectives) {
  std::vector<int32_t> team_objective_id;
  std::vector<int32_t> team;
  Nullable<uint32_t> destroyed_time_s;
  Nullable<uint32_t> first_damage_time_s;
  std::vector<uint32_t> creep_damage;
  std::vector<uint32_t> player_damage;
  std::vector<uint32_t> player_spirit_damage;
  for (const Objective& objective : objectives) {
    const int32_t id = objective.team_objective_id.value_or(0);
    team_objective_id.push_back(id >= 0 && id < 16 ? id : 0);  // the game's objective ids are 0 to 15
    const int32_t owner = objective.team.value_or(0);
    // Absent and unexpected team values both read as 0.
    team.push_back(owner == 0 || owner == 1 || owner == 16 ? owner : 0);
    // Times stay null when absent, unlike the damage counters below, which read as 0.
    destroyed_time_s.push_back(objective.destroyed_time_s);
    first_damage_time_s.push_back(objective.first_damage_time_s);
    creep_damage.push_back(objective.creep_damage.value_or(0));
    player_damage.push_back(objective.player_damage.value_or(0));
    player_spirit_damage.push_back(objective.player_spirit_damage.value_or(0));
  }
  Table table;
  table.add("team_objective_id", std::move(team_objective_id));
  table.add("team", std::move(team));
  table.add("destroyed_time_s", std::move(destroyed_time_s));
  table.add("first_damage_time_s", std::move(first_damage_time_s));
  table.add("creep_damage", std::move(creep_damage));
  table.add("player_damage", std::move(player_damage));
  table.add("player_spirit_damage", std::move(player_spirit_damage));
  return table;
}

vesk::util::Expected<Table, std::string> build_gold_sources_table(std::span<const PostMatchPlayer> players,
                                                                  const Roster& roster) {
  std::vector<uint32_t> snapshot_time_s;
  Nullable<uint64_t> steam_id;
  std::vector<uint32_t> hero_id;
  Nullable<int32_t> source_id;
  Nullable<std::string> source_name;
  Nullable<uint32_t> gold;
  Nullable<uint32_t> gold_orbs;
  Nullable<uint32_t> kills;
  Nullable<uint32_t> damage;
  for (const PostMatchPlayer& player : players) {
    const std::optional<uint64_t> player_steam_id = steam_id_of(player, roster);
    // A snapshot without gold-source entries adds no row. All rows of one snapshot share its time,
    // which reads as 0 when absent.
    for (const auto& stats : player.stats) {
      for (const auto& source : stats.gold_sources) {
        snapshot_time_s.push_back(stats.time_stamp_s.value_or(0));
        steam_id.push_back(player_steam_id);
        hero_id.push_back(player.hero_id.value_or(0));
        // The source id is kept as it is, so an absent id is null in both source_id and
        // source_name, and an id outside 1 to 13 gets an "unknown_" name.
        source_id.push_back(source.source);
        source_name.push_back(source.source ? std::optional(gold_source_name(*source.source)) : std::nullopt);
        // Gold, orbs, kills and damage stay null when absent.
        gold.push_back(source.gold);
        gold_orbs.push_back(source.gold_orbs);
        kills.push_back(source.kills);
        damage.push_back(source.damage);
      }
    }
  }
  Table table;
  table.add("snapshot_time_s", std::move(snapshot_time_s));
  table.add("steam_id", std::move(steam_id));
  table.add("hero_id", std::move(hero_id));
  table.add("source_id", std::move(source_id));
  table.add("source_name", std::move(source_name));
  table.add("gold", std::move(gold));
  table.add("gold_orbs", std::move(gold_orbs));
  table.add("kills", std::move(kills));
  table.add("damage", std::move(damage));
  static constexpr std::array<std::string_view, 4> kSortKeys = {"snapshot_time_s", "steam_id", "hero_id",
                                                                "source_id"};
  // Sorting is the only step that can fail, and its error is returned as is.
  VESK_TRY(table.sort_by(kSortKeys));
  return table;
}

}  // namespace vesk::summary
