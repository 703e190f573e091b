// Post-match metadata: a player's timed stats snapshots with their gold sources and custom stats,
// and the tracked-stat pairs held by a player and by the match.
//
// 32-bit fields keep the low 32 bits of their varint; counters, times and ids are held unsigned,
// enumeration codes (the gold source) signed, as the summary tables read them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

// Declared outside c_msg_match_meta_data_contents, so Players, inside that namespace, names it
// without qualification through enclosing-namespace lookup; an id and value pair, both unsigned.
struct CMsgTrackedStat {
  std::optional<uint32_t> tracked_stat_id;
  std::optional<uint32_t> tracked_stat_value;

  static constexpr const char* kName = "CMsgTrackedStat";
  static constexpr auto fields() {
    using M = CMsgTrackedStat;
    return wire::table(wire::field<1, &M::tracked_stat_id>("tracked_stat_id"),
                       wire::field<2, &M::tracked_stat_value>("tracked_stat_value"));
  }
};

namespace c_msg_match_meta_data_contents {

// Gold earned from one source up to the snapshot.
struct GoldSource {
  // source is signed: a varint of -1 keeps the low 32 bits 0xFFFFFFFF, which reads as -1 in an
  // int32_t but would read as 4294967295 in an unsigned member.
  std::optional<int32_t> source;
  // kills, damage, gold and gold_orbs belong to this one source; the snapshot's own totals are
  // separate members of PlayerStats.
  std::optional<uint32_t> kills;
  std::optional<uint32_t> damage;
  std::optional<uint32_t> gold;
  std::optional<uint32_t> gold_orbs;

  static constexpr const char* kName = "GoldSource";
  static constexpr auto fields() {
    using M = GoldSource;
    // Five fields numbered 1 to 5 with no gaps.
    return wire::table(wire::field<1, &M::source>("source"), wire::field<2, &M::kills>("kills"),
                       wire::field<3, &M::damage>("damage"), wire::field<4, &M::gold>("gold"),
                       wire::field<5, &M::gold_orbs>("gold_orbs"));
  }
};

// Field 1 is not read: it is skipped like an unknown field.
struct CustomUserStat {
  // Members follow the field numbers 2 and 3, value before id; a stat is found by matching id,
  // since the vector keeps no other key.
  std::optional<uint32_t> value;
  std::optional<uint32_t> id;

  static constexpr const char* kName = "CustomUserStat";
  static constexpr auto fields() {
    using M = CustomUserStat;
    return wire::table(wire::field<2, &M::value>("value"), wire::field<3, &M::id>("id"));
  }
};

// One snapshot of one player's totals at `time_stamp_s`.
struct PlayerStats {
  // time_stamp_s (field 1) is the only thing that places a snapshot in time; Players::stats is a
  // plain vector, so code wanting time order checks this value rather than the position.
  std::optional<uint32_t> time_stamp_s;
  std::optional<uint32_t> net_worth;
  std::optional<uint32_t> gold_player;
  std::optional<uint32_t> gold_player_orbs;
  // Unsigned like every gold member here, so a negative value on the wire would read as a large
  // number under the low-32-bit rule, e.g. -5 as 4294967291.
  std::optional<uint32_t> gold_lane_creep_orbs;
  std::optional<uint32_t> gold_neutral_creep_orbs;
  std::optional<uint32_t> gold_boss;
  std::optional<uint32_t> gold_boss_orb;
  std::optional<uint32_t> gold_treasure;
  std::optional<uint32_t> gold_denied;
  std::optional<uint32_t> gold_death_loss;
  std::optional<uint32_t> gold_lane_creep;
  std::optional<uint32_t> gold_neutral_creep;
  // Totals at this snapshot, separate from the same-named members of Players.
  std::optional<uint32_t> kills;
  std::optional<uint32_t> deaths;
  std::optional<uint32_t> assists;
  std::optional<uint32_t> creep_kills;
  std::optional<uint32_t> neutral_kills;
  std::optional<uint32_t> possible_creeps;
  // The four damage members, creep through boss, are separate unsigned counts; player_damage_taken
  // (field 28) is kept apart from them.
  std::optional<uint32_t> creep_damage;
  std::optional<uint32_t> player_damage;
  std::optional<uint32_t> neutral_damage;
  std::optional<uint32_t> boss_damage;
  std::optional<uint32_t> denies;
  // player_healing, self_healing and teammate_healing (fields 25, 27 and 45) are three separate
  // counts, as are player_barriering and teammate_barriering.
  std::optional<uint32_t> player_healing;
  std::optional<uint32_t> ability_points;
  std::optional<uint32_t> self_healing;
  std::optional<uint32_t> player_damage_taken;
  // max_health, weapon_power and tech_power (fields 29 to 31) are unsigned snapshot values like
  // the counters around them.
  std::optional<uint32_t> max_health;
  std::optional<uint32_t> weapon_power;
  std::optional<uint32_t> tech_power;
  // shots_hit and shots_missed are separate counters; a hit ratio hit / (hit + missed) divides by
  // zero when both are 0.
  std::optional<uint32_t> shots_hit;
  std::optional<uint32_t> shots_missed;
  std::optional<uint32_t> damage_absorbed;
  std::optional<uint32_t> absorption_provided;
  std::optional<uint32_t> hero_bullets_hit;
  std::optional<uint32_t> hero_bullets_hit_crit;
  std::optional<uint32_t> heal_prevented;
  std::optional<uint32_t> heal_lost;
  // gold_sources and custom_user_stats (fields 40 and 41) are the only repeated members; every
  // other member is a single optional unsigned value.
  std::vector<GoldSource> gold_sources;
  std::vector<CustomUserStat> custom_user_stats;
  // damage_mitigated (field 42) follows the two repeated fields, and the single-value members
  // resume here through field 51.
  std::optional<uint32_t> damage_mitigated;
  std::optional<uint32_t> level;
  std::optional<uint32_t> player_barriering;
  std::optional<uint32_t> teammate_healing;
  std::optional<uint32_t> teammate_barriering;
  std::optional<uint32_t> self_damage;
  // bullet_kills, melee_kills, ability_kills and headshot_kills are separate members; nothing here
  // ties their sum to kills.
  std::optional<uint32_t> bullet_kills;
  std::optional<uint32_t> melee_kills;
  std::optional<uint32_t> ability_kills;
  std::optional<uint32_t> headshot_kills;

  static constexpr const char* kName = "PlayerStats";
  static constexpr auto fields() {
    using M = PlayerStats;
    // Fields 1 to 51 map to the 51 members in declaration order with no gaps; a new field goes at
    // the end of both the members and this table.
    return wire::table(wire::field<1, &M::time_stamp_s>("time_stamp_s"),
                       wire::field<2, &M::net_worth>("net_worth"),
                       wire::field<3, &M::gold_player>("gold_player"),
                       wire::field<4, &M::gold_player_orbs>("gold_player_orbs"),
                       wire::field<5, &M::gold_lane_creep_orbs>("gold_lane_creep_orbs"),
                       wire::field<6, &M::gold_neutral_creep_orbs>("gold_neutral_creep_orbs"),
                       wire::field<7, &M::gold_boss>("gold_boss"),
                       wire::field<8, &M::gold_boss_orb>("gold_boss_orb"),
                       wire::field<9, &M::gold_treasure>("gold_treasure"),
                       wire::field<10, &M::gold_denied>("gold_denied"),
                       wire::field<11, &M::gold_death_loss>("gold_death_loss"),
                       wire::field<12, &M::gold_lane_creep>("gold_lane_creep"),
                       wire::field<13, &M::gold_neutral_creep>("gold_neutral_creep"),
                       wire::field<14, &M::kills>("kills"),
                       wire::field<15, &M::deaths>("deaths"),
                       wire::field<16, &M::assists>("assists"),
                       wire::field<17, &M::creep_kills>("creep_kills"),
                       wire::field<18, &M::neutral_kills>("neutral_kills"),
                       wire::field<19, &M::possible_creeps>("possible_creeps"),
                       wire::field<20, &M::creep_damage>("creep_damage"),
                       wire::field<21, &M::player_damage>("player_damage"),
                       wire::field<22, &M::neutral_damage>("neutral_damage"),
                       wire::field<23, &M::boss_damage>("boss_damage"),
                       wire::field<24, &M::denies>("denies"),
                       wire::field<25, &M::player_healing>("player_healing"),
                       wire::field<26, &M::ability_points>("ability_points"),
                       wire::field<27, &M::self_healing>("self_healing"),
                       wire::field<28, &M::player_damage_taken>("player_damage_taken"),
                       wire::field<29, &M::max_health>("max_health"),
                       wire::field<30, &M::weapon_power>("weapon_power"),
                       wire::field<31, &M::tech_power>("tech_power"),
                       wire::field<32, &M::shots_hit>("shots_hit"),
                       wire::field<33, &M::shots_missed>("shots_missed"),
                       wire::field<34, &M::damage_absorbed>("damage_absorbed"),
                       wire::field<35, &M::absorption_provided>("absorption_provided"),
                       wire::field<36, &M::hero_bullets_hit>("hero_bullets_hit"),
                       wire::field<37, &M::hero_bullets_hit_crit>("hero_bullets_hit_crit"),
                       wire::field<38, &M::heal_prevented>("heal_prevented"),
                       wire::field<39, &M::heal_lost>("heal_lost"),
                       wire::field<40, &M::gold_sources>("gold_sources"),
                       wire::field<41, &M::custom_user_stats>("custom_user_stats"),
                       wire::field<42, &M::damage_mitigated>("damage_mitigated"),
                       wire::field<43, &M::level>("level"),
                       wire::field<44, &M::player_barriering>("player_barriering"),
                       wire::field<45, &M::teammate_healing>("teammate_healing"),
                       wire::field<46, &M::teammate_barriering>("teammate_barriering"),
                       wire::field<47, &M::self_damage>("self_damage"),
                       wire::field<48, &M::bullet_kills>("bullet_kills"),
                       wire::field<49, &M::melee_kills>("melee_kills"),
                       wire::field<50, &M::ability_kills>("ability_kills"),
                       wire::field<51, &M::headshot_kills>("headshot_kills"));
  }
};

}  // namespace c_msg_match_meta_data_contents
}  // namespace vesk_proto::proto
