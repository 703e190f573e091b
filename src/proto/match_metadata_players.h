// Post-match metadata: one player of the match (`Players`) and the records below it: deaths with
// their positions, item purchases, pings, ability values, rewards, accolades, power-up buffs and
// rank data. The stats snapshots and tracked stats live in match_metadata_stats.h, the hero data
// with its economy items in match_metadata_items.h.
//
// 32-bit fields keep the low 32 bits of their varint; counters, times, slots and ids are held
// unsigned, enumeration codes (team, ping type, grant reason, outcome) and the rank change signed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/match_metadata_items.h"
#include "proto/match_metadata_stats.h"
#include "proto/wire/message.h"

namespace vesk_proto::proto {

// One hero XP grant, reached from Players through hero_xp_rewards, where each HeroXpReward wraps
// at most one of these.
struct CMsgHeroXpGrant {
  std::optional<uint32_t> hero_id;
  std::optional<uint32_t> xp_grant;
  std::optional<int32_t> reason;

  static constexpr const char* kName = "CMsgHeroXpGrant";
  static constexpr auto fields() {
    using M = CMsgHeroXpGrant;
    return wire::table(wire::field<1, &M::hero_id>("hero_id"),
                       wire::field<2, &M::xp_grant>("xp_grant"),
                       wire::field<3, &M::reason>("reason"));
  }
};

// Number 5 is not read.
struct CMsgMatchPlayerRankData {
  // Every number here but desired_progress_change is unsigned; a negative varint in a field such
  // as initial_flat_progress would come out as its low 32 bits, so -1 would read as 4294967295.
  std::optional<uint32_t> initial_display_rank;
  std::optional<uint32_t> initial_flat_progress;
  std::optional<uint32_t> final_flat_progress;
  std::optional<int32_t> desired_progress_change;  // may be negative
  std::optional<uint32_t> initial_calibration_games;
  std::optional<uint32_t> initial_demotion_protection_games;
  // std::optional<bool> keeps an empty state apart from an explicit false.
  std::optional<bool> consumed_demotion_protection;
  std::optional<uint32_t> initial_win_streak;

  static constexpr const char* kName = "CMsgMatchPlayerRankData";
  static constexpr auto fields() {
    using M = CMsgMatchPlayerRankData;
    // Field 4 is followed by 6 in both the members and this table; when fields are added, each
    // number has to stay paired with its own member.
    return wire::table(
        wire::field<1, &M::initial_display_rank>("initial_display_rank"),
        wire::field<2, &M::initial_flat_progress>("initial_flat_progress"),
        wire::field<3, &M::final_flat_progress>("final_flat_progress"),
        wire::field<4, &M::desired_progress_change>("desired_progress_change"),
        wire::field<6, &M::initial_calibration_games>("initial_calibration_games"),
        wire::field<7, &M::initial_demotion_protection_games>("initial_demotion_protection_games"),
        wire::field<8, &M::consumed_demotion_protection>("consumed_demotion_protection"),
        wire::field<9, &M::initial_win_streak>("initial_win_streak"));
  }
};

namespace c_msg_match_meta_data_contents {

// A point in the world.
struct Position {
  // Each axis is its own optional float, so a Position may carry some coordinates and not others;
  // code reading it cannot assume all three are set.
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;

  static constexpr const char* kName = "Position";
  static constexpr auto fields() {
    using M = Position;
    return wire::table(wire::field<1, &M::x>("x"), wire::field<2, &M::y>("y"),
                       wire::field<3, &M::z>("z"));
  }
};

// One death of the player; numbers 3 to 8 are not read.
struct Deaths {
  std::optional<uint32_t> game_time_s;
  // The only fractional time in this record: game_time_s and death_duration_s are whole seconds
  // held unsigned, while time_to_kill_s is a float.
  std::optional<float> time_to_kill_s;
  std::optional<uint32_t> killer_player_slot;
  // Each position is optional on its own, so a death may carry one position without the other.
  std::optional<Position> death_pos;
  std::optional<Position> killer_pos;
  std::optional<uint32_t> death_duration_s;

  static constexpr const char* kName = "Deaths";
  static constexpr auto fields() {
    using M = Deaths;
    // The numbering jumps from 2 to 9 here, so killer_player_slot is field 9, not 3.
    return wire::table(wire::field<1, &M::game_time_s>("game_time_s"),
                       wire::field<2, &M::time_to_kill_s>("time_to_kill_s"),
                       wire::field<9, &M::killer_player_slot>("killer_player_slot"),
                       wire::field<10, &M::death_pos>("death_pos"),
                       wire::field<11, &M::killer_pos>("killer_pos"),
                       wire::field<12, &M::death_duration_s>("death_duration_s"));
  }
};

// One item the player bought.
struct Items {
  // Fields 1 to 7 map in member order with no gaps, and every one is an unsigned 32-bit value.
  std::optional<uint32_t> game_time_s;
  std::optional<uint32_t> item_id;
  std::optional<uint32_t> upgrade_id;
  std::optional<uint32_t> sold_time_s;
  std::optional<uint32_t> flags;
  std::optional<uint32_t> imbued_ability_id;
  std::optional<uint32_t> upgrade_info;

  static constexpr const char* kName = "Items";
  static constexpr auto fields() {
    using M = Items;
    return wire::table(wire::field<1, &M::game_time_s>("game_time_s"),
                       wire::field<2, &M::item_id>("item_id"),
                       wire::field<3, &M::upgrade_id>("upgrade_id"),
                       wire::field<4, &M::sold_time_s>("sold_time_s"),
                       wire::field<5, &M::flags>("flags"),
                       wire::field<6, &M::imbued_ability_id>("imbued_ability_id"),
                       wire::field<7, &M::upgrade_info>("upgrade_info"));
  }
};

// One map ping.
struct Ping {
  // Kept in Players::pings (field 19), one Ping per entry.
  std::optional<int32_t> ping_type;
  std::optional<uint32_t> ping_data;
  std::optional<uint32_t> game_time_s;

  static constexpr const char* kName = "Ping";
  static constexpr auto fields() {
    using M = Ping;
    return wire::table(wire::field<1, &M::ping_type>("ping_type"),
                       wire::field<2, &M::ping_data>("ping_data"),
                       wire::field<3, &M::game_time_s>("game_time_s"));
  }
};

// An id and value pair kept in Players::ability_stats (field 20); several entries may share an
// ability_id, since nothing here merges them.
struct AbilityStat {
  std::optional<uint32_t> ability_id;
  std::optional<uint32_t> ability_value;

  static constexpr const char* kName = "AbilityStat";
  static constexpr auto fields() {
    using M = AbilityStat;
    return wire::table(wire::field<1, &M::ability_id>("ability_id"),
                       wire::field<2, &M::ability_value>("ability_value"));
  }
};

// Kept in Players::book_rewards (field 22); xp_amount and starting_xp are separate unsigned
// values, and nothing here adds them together.
struct BookReward {
  std::optional<uint32_t> book_id;
  std::optional<uint32_t> xp_amount;
  std::optional<uint32_t> starting_xp;

  static constexpr const char* kName = "BookReward";
  static constexpr auto fields() {
    using M = BookReward;
    return wire::table(wire::field<1, &M::book_id>("book_id"),
                       wire::field<2, &M::xp_amount>("xp_amount"),
                       wire::field<3, &M::starting_xp>("starting_xp"));
  }
};

// Kept in Players::accolades (field 27); all three members are unsigned.
struct PlayerAccolade {
  std::optional<uint32_t> accolade_id;
  std::optional<uint32_t> accolade_stat_value;
  std::optional<uint32_t> accolade_threshold_achieved;  // a count, not a flag

  static constexpr const char* kName = "PlayerAccolade";
  static constexpr auto fields() {
    using M = PlayerAccolade;
    return wire::table(
        wire::field<1, &M::accolade_id>("accolade_id"),
        wire::field<2, &M::accolade_stat_value>("accolade_stat_value"),
        wire::field<3, &M::accolade_threshold_achieved>("accolade_threshold_achieved"));
  }
};

struct PowerUpBuff {
  // The only text member among these player records.
  std::optional<std::string> type;
  std::optional<uint32_t> value;
  std::optional<bool> is_permanent;
  // pickup_times_s (field 4) and pickup_stat_values (field 5) are separate repeated fields;
  // nothing ties their lengths together, so code pairing them by index must check both sizes
  // first.
  std::vector<uint32_t> pickup_times_s;
  std::vector<float> pickup_stat_values;

  static constexpr const char* kName = "PowerUpBuff";
  static constexpr auto fields() {
    using M = PowerUpBuff;
    return wire::table(wire::field<1, &M::type>("type"), wire::field<2, &M::value>("value"),
                       wire::field<3, &M::is_permanent>("is_permanent"),
                       wire::field<4, &M::pickup_times_s>("pickup_times_s"),
                       wire::field<5, &M::pickup_stat_values>("pickup_stat_values"));
  }
};

struct HeroXpReward {
  // A wrapper whose only field is a CMsgHeroXpGrant; an entry may leave it empty, so readers check
  // has_value before use.
  std::optional<CMsgHeroXpGrant> xp_grant;

  static constexpr const char* kName = "HeroXpReward";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &HeroXpReward::xp_grant>("xp_grant"));
  }
};

// One player of the match; numbers 7, 16, 24 and 34 to 47 are not read.
struct Players {
  std::optional<uint32_t> account_id;
  std::optional<uint32_t> player_slot;
  // death_details, items and stats (fields 3 to 5) are repeated nested messages; each vector keeps
  // one element per entry.
  std::vector<Deaths> death_details;
  std::vector<Items> items;
  // PlayerStats and, at the end, CMsgTrackedStat come from match_metadata_stats.h, and hero_data's
  // type from match_metadata_items.h; both are included above so these member types are complete
  // here.
  std::vector<PlayerStats> stats;
  // team is read as a signed code, like player_match_outcome; every counter below it through level
  // is unsigned.
  std::optional<int32_t> team;
  std::optional<uint32_t> kills;
  std::optional<uint32_t> deaths;
  std::optional<uint32_t> assists;
  std::optional<uint32_t> net_worth;
  std::optional<uint32_t> hero_id;
  std::optional<uint32_t> last_hits;
  std::optional<uint32_t> denies;
  std::optional<uint32_t> ability_points;
  std::optional<uint32_t> assigned_lane;
  std::optional<uint32_t> level;
  std::vector<Ping> pings;
  std::vector<AbilityStat> ability_stats;
  // A repeated float (field 21), not a message: only the values are kept, with no id beside them.
  std::vector<float> stats_type_stat;
  std::vector<BookReward> book_rewards;
  std::optional<uint32_t> abandon_match_time_s;
  // The equipped economy items are reached through hero_data, then hero_equips, then items, each
  // level optional or repeated.
  std::optional<CMsgPlayerHeroData> hero_data;
  std::optional<bool> rewards_eligible;
  std::vector<PlayerAccolade> accolades;
  std::optional<uint32_t> mvp_rank;
  std::optional<bool> earned_holiday_award_2025;
  // power_up_buffs, hero_xp_rewards and player_rank_data (fields 30 to 32) each use a record type
  // defined above.
  std::vector<PowerUpBuff> power_up_buffs;
  std::vector<HeroXpReward> hero_xp_rewards;
  std::optional<CMsgMatchPlayerRankData> player_rank_data;
  std::optional<int32_t> player_match_outcome;
  // Field 48 follows 33 directly in this table; CMsgTrackedStat lives in the enclosing namespace,
  // so it is named here without qualification.
  std::vector<CMsgTrackedStat> player_tracked_stats;

  static constexpr const char* kName = "Players";
  static constexpr auto fields() {
    using M = Players;
    // Binds each field number to its member; a gap in the numbering is a field that goes unread,
    // and a new field needs both a member above and an entry here.
    return wire::table(wire::field<1, &M::account_id>("account_id"),
                       wire::field<2, &M::player_slot>("player_slot"),
                       wire::field<3, &M::death_details>("death_details"),
                       wire::field<4, &M::items>("items"), wire::field<5, &M::stats>("stats"),
                       wire::field<6, &M::team>("team"), wire::field<8, &M::kills>("kills"),
                       wire::field<9, &M::deaths>("deaths"),
                       wire::field<10, &M::assists>("assists"),
                       wire::field<11, &M::net_worth>("net_worth"),
                       wire::field<12, &M::hero_id>("hero_id"),
                       wire::field<13, &M::last_hits>("last_hits"),
                       wire::field<14, &M::denies>("denies"),
                       wire::field<15, &M::ability_points>("ability_points"),
                       wire::field<17, &M::assigned_lane>("assigned_lane"),
                       wire::field<18, &M::level>("level"), wire::field<19, &M::pings>("pings"),
                       wire::field<20, &M::ability_stats>("ability_stats"),
                       wire::field<21, &M::stats_type_stat>("stats_type_stat"),
                       wire::field<22, &M::book_rewards>("book_rewards"),
                       wire::field<23, &M::abandon_match_time_s>("abandon_match_time_s"),
                       wire::field<25, &M::hero_data>("hero_data"),
                       wire::field<26, &M::rewards_eligible>("rewards_eligible"),
                       wire::field<27, &M::accolades>("accolades"),
                       wire::field<28, &M::mvp_rank>("mvp_rank"),
                       wire::field<29, &M::earned_holiday_award_2025>("earned_holiday_award_2025"),
                       wire::field<30, &M::power_up_buffs>("power_up_buffs"),
                       wire::field<31, &M::hero_xp_rewards>("hero_xp_rewards"),
                       wire::field<32, &M::player_rank_data>("player_rank_data"),
                       wire::field<33, &M::player_match_outcome>("player_match_outcome"),
                       wire::field<48, &M::player_tracked_stats>("player_tracked_stats"));
  }
};

}  // namespace c_msg_match_meta_data_contents
}  // namespace vesk_proto::proto
