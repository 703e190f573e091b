// Post-match metadata: the post-match details user message (316), the metadata envelope it
// carries as bytes, and the match record `MatchInfo` with the leaf records it holds directly.
// Players, their stats snapshots, the damage matrix and the player paths are declared in the
// headers included below.
//
// Decode with `wire::decode<CCitadelUserMsgPostMatchDetails>(payload)`, then
// `wire::decode<CMsgMatchMetaDataContents>(*match_details)`. 32-bit fields keep the low 32 bits of
// their varint; counters, times, slots and ids are held unsigned, enumeration codes (teams,
// outcome, modes, objective ids) signed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/match_metadata_damage.h"
#include "proto/match_metadata_players.h"
#include "proto/match_metadata_stats.h"
#include "proto/wire/message.h"

namespace vesk_proto::proto {

// A message recorded beside the match record; its contents are kept as recorded, never decoded.
struct CExtraMsgBlock {
  std::optional<uint32_t> msg_type;
  // The recorded bytes as they came; msg_type, msg_key and is_compressed travel beside them, and
  // nothing in this file reads the contents or undoes compression.
  std::optional<wire::Bytes> contents;
  std::optional<uint64_t> msg_key;
  std::optional<bool> is_compressed;

  static constexpr const char* kName = "CExtraMsgBlock";
  // Numbers 1 to 4 map to the members in order; the block has no decode member and is reached
  // through MatchInfo::extra_messages.
  static constexpr auto fields() {
    using M = CExtraMsgBlock;
    return wire::table(wire::field<1, &M::msg_type>("msg_type"),
                       wire::field<2, &M::contents>("contents"),
                       wire::field<3, &M::msg_key>("msg_key"),
                       wire::field<4, &M::is_compressed>("is_compressed"));
  }
};

namespace c_msg_match_meta_data_contents {

// One objective of the match; number 3 is not read.
struct Objective {
  // A signed enumeration code; team_objective_id at number 9 is a second, separate code for the
  // same objective.
  std::optional<int32_t> legacy_objective_id;
  std::optional<uint32_t> destroyed_time_s;
  // creep_damage and player_damage each have a separate mitigated counterpart at the next number.
  std::optional<uint32_t> creep_damage;
  std::optional<uint32_t> creep_damage_mitigated;
  std::optional<uint32_t> player_damage;
  std::optional<uint32_t> player_damage_mitigated;
  std::optional<uint32_t> first_damage_time_s;
  std::optional<int32_t> team_objective_id;
  std::optional<int32_t> team;
  std::optional<uint32_t> player_spirit_damage;

  static constexpr const char* kName = "Objective";
  static constexpr auto fields() {
    using M = Objective;
    // Because of that gap, creep_damage, the third member, is number 4, and each later member sits
    // one number above its position.
    return wire::table(wire::field<1, &M::legacy_objective_id>("legacy_objective_id"),
                       wire::field<2, &M::destroyed_time_s>("destroyed_time_s"),
                       wire::field<4, &M::creep_damage>("creep_damage"),
                       wire::field<5, &M::creep_damage_mitigated>("creep_damage_mitigated"),
                       wire::field<6, &M::player_damage>("player_damage"),
                       wire::field<7, &M::player_damage_mitigated>("player_damage_mitigated"),
                       wire::field<8, &M::first_damage_time_s>("first_damage_time_s"),
                       wire::field<9, &M::team_objective_id>("team_objective_id"),
                       wire::field<10, &M::team>("team"),
                       wire::field<11, &M::player_spirit_damage>("player_spirit_damage"));
  }
};

// One pause: its start in game seconds, its length in seconds and the player slot tied to it.
struct Pause {
  std::optional<uint32_t> game_time_s;
  std::optional<uint32_t> pause_duration_s;
  std::optional<uint32_t> player_slot;

  static constexpr const char* kName = "Pause";
  static constexpr auto fields() {
    using M = Pause;
    return wire::table(wire::field<1, &M::game_time_s>("game_time_s"),
                       wire::field<2, &M::pause_duration_s>("pause_duration_s"),
                       wire::field<3, &M::player_slot>("player_slot"));
  }
};

// A player slot and the game time in seconds at which that death replay was watched.
struct WatchedDeathReplay {
  std::optional<uint32_t> game_time_s;
  std::optional<uint32_t> player_slot;

  static constexpr const char* kName = "WatchedDeathReplay";
  static constexpr auto fields() {
    using M = WatchedDeathReplay;
    return wire::table(wire::field<1, &M::game_time_s>("game_time_s"),
                       wire::field<2, &M::player_slot>("player_slot"));
  }
};

// The killing team and the claiming team are two separate signed codes, so one record can name a
// different team for each.
struct MidBoss {
  std::optional<int32_t> team_killed;
  std::optional<int32_t> team_claimed;
  std::optional<uint32_t> destroyed_time_s;

  static constexpr const char* kName = "MidBoss";
  static constexpr auto fields() {
    using M = MidBoss;
    return wire::table(wire::field<1, &M::team_killed>("team_killed"),
                       wire::field<2, &M::team_claimed>("team_claimed"),
                       wire::field<3, &M::destroyed_time_s>("destroyed_time_s"));
  }
};

// One round: its length in seconds and the signed code of the team that won it.
struct StreetBrawlRound {
  std::optional<uint32_t> round_duration_s;
  std::optional<int32_t> winning_team;

  static constexpr const char* kName = "StreetBrawlRound";
  static constexpr auto fields() {
    using M = StreetBrawlRound;
    return wire::table(wire::field<1, &M::round_duration_s>("round_duration_s"),
                       wire::field<2, &M::winning_team>("winning_team"));
  }
};

// One team's code at number 1 with its tracked stats at number 2; CMsgTrackedStat comes from the
// included headers.
struct Teams {
  std::optional<int32_t> team;
  std::vector<CMsgTrackedStat> team_tracked_stats;

  static constexpr const char* kName = "Teams";
  static constexpr auto fields() {
    using M = Teams;
    return wire::table(wire::field<1, &M::team>("team"),
                       wire::field<2, &M::team_tracked_stats>("team_tracked_stats"));
  }
};

// Pairs a custom stat's name with its unsigned id, both optional.
struct CustomUserStatInfo {
  std::optional<std::string> name;
  std::optional<uint32_t> id;

  static constexpr const char* kName = "CustomUserStatInfo";
  static constexpr auto fields() {
    using M = CustomUserStatInfo;
    return wire::table(wire::field<1, &M::name>("name"), wire::field<2, &M::id>("id"));
  }
};

// The post-match record of the match; numbers 7 and 31 are not read.
struct MatchInfo {
  std::optional<uint32_t> duration_s;
  // match_outcome and winning_team are separate signed codes at numbers 2 and 3.
  std::optional<int32_t> match_outcome;
  std::optional<int32_t> winning_team;
  // Player records from the included players header; an empty vector means no players were read.
  std::vector<Players> players;
  std::optional<uint32_t> start_time;
  // A 64-bit id; among the scalar members, only it and the two per-team objective masks are
  // 64-bit.
  std::optional<uint64_t> match_id;
  // A 32-bit mask, distinct from the two 64-bit per-team masks at numbers 17 and 18.
  std::optional<uint32_t> legacy_objectives_mask;
  std::optional<int32_t> game_mode;
  std::optional<int32_t> match_mode;
  std::vector<Objective> objectives;
  // Both time series of the match come from the damage header and are optional, so a record may
  // hold either, both or neither.
  std::optional<CMsgMatchPlayerPathsData> match_paths;
  std::optional<CMsgMatchPlayerDamageMatrix> damage_matrix;
  std::vector<Pause> match_pauses;
  std::vector<CustomUserStatInfo> custom_user_stats;
  std::vector<WatchedDeathReplay> watched_death_replays;
  std::optional<uint64_t> objectives_mask_team0;
  std::optional<uint64_t> objectives_mask_team1;
  std::vector<MidBoss> mid_boss;
  // Three optional flags, so an unset flag can be told apart from false by has_value().
  std::optional<bool> is_high_skill_range_parties;
  std::optional<bool> low_pri_pool;
  std::optional<bool> new_player_pool;
  // The two team averages are separate fields, 23 and 24, told apart only by the 0 and 1 in their
  // names, as with the objective masks.
  std::optional<uint32_t> average_badge_team0;
  std::optional<uint32_t> average_badge_team1;
  std::optional<uint32_t> game_mode_version;
  std::optional<bool> rewards_eligible;
  std::optional<bool> not_scored;
  // One unsigned score per entry with no team code beside it, so the list index is the only link
  // to a team.
  std::vector<uint32_t> team_score;
  std::vector<CMsgTrackedStat> match_tracked_stats;
  // Unlike team_score, each entry names its team through Teams::team.
  std::vector<Teams> teams;
  std::optional<int32_t> bot_difficulty;
  std::vector<StreetBrawlRound> street_brawl_rounds;
  std::optional<int32_t> ranked_type;
  std::optional<int32_t> rank_interval;
  std::optional<uint32_t> corrupted_penalty_seed;
  // Messages recorded beside the record, kept as opaque CExtraMsgBlock entries at number 37.
  std::vector<CExtraMsgBlock> extra_messages;

  static constexpr const char* kName = "MatchInfo";
  static constexpr auto fields() {
    using M = MatchInfo;
    // Because number 7 is skipped, legacy_objectives_mask, the seventh member, is number 8; after
    // the gap at 31, bot_difficulty follows teams (30) as 32.
    return wire::table(
        wire::field<1, &M::duration_s>("duration_s"),
        wire::field<2, &M::match_outcome>("match_outcome"),
        wire::field<3, &M::winning_team>("winning_team"), wire::field<4, &M::players>("players"),
        wire::field<5, &M::start_time>("start_time"), wire::field<6, &M::match_id>("match_id"),
        wire::field<8, &M::legacy_objectives_mask>("legacy_objectives_mask"),
        wire::field<9, &M::game_mode>("game_mode"), wire::field<10, &M::match_mode>("match_mode"),
        wire::field<11, &M::objectives>("objectives"),
        wire::field<12, &M::match_paths>("match_paths"),
        wire::field<13, &M::damage_matrix>("damage_matrix"),
        wire::field<14, &M::match_pauses>("match_pauses"),
        wire::field<15, &M::custom_user_stats>("custom_user_stats"),
        wire::field<16, &M::watched_death_replays>("watched_death_replays"),
        wire::field<17, &M::objectives_mask_team0>("objectives_mask_team0"),
        wire::field<18, &M::objectives_mask_team1>("objectives_mask_team1"),
        wire::field<19, &M::mid_boss>("mid_boss"),
        wire::field<20, &M::is_high_skill_range_parties>("is_high_skill_range_parties"),
        wire::field<21, &M::low_pri_pool>("low_pri_pool"),
        wire::field<22, &M::new_player_pool>("new_player_pool"),
        wire::field<23, &M::average_badge_team0>("average_badge_team0"),
        wire::field<24, &M::average_badge_team1>("average_badge_team1"),
        wire::field<25, &M::game_mode_version>("game_mode_version"),
        wire::field<26, &M::rewards_eligible>("rewards_eligible"),
        wire::field<27, &M::not_scored>("not_scored"),
        wire::field<28, &M::team_score>("team_score"),
        wire::field<29, &M::match_tracked_stats>("match_tracked_stats"),
        wire::field<30, &M::teams>("teams"), wire::field<32, &M::bot_difficulty>("bot_difficulty"),
        wire::field<33, &M::street_brawl_rounds>("street_brawl_rounds"),
        wire::field<34, &M::ranked_type>("ranked_type"),
        wire::field<35, &M::rank_interval>("rank_interval"),
        wire::field<36, &M::corrupted_penalty_seed>("corrupted_penalty_seed"),
        wire::field<37, &M::extra_messages>("extra_messages"));
  }
};

}  // namespace c_msg_match_meta_data_contents

// The metadata envelope; field 1 is not read, the record is field 2.
struct CMsgMatchMetaDataContents {
  // Optional, so a decoded envelope may lack the record; readers must check has_value() before
  // using it.
  std::optional<c_msg_match_meta_data_contents::MatchInfo> match_info;

  static constexpr const char* kName = "CMsgMatchMetaDataContents";
  static constexpr auto fields() {
    return wire::table(wire::field<2, &CMsgMatchMetaDataContents::match_info>("match_info"));
  }
};

// User message 316: the metadata as an opaque, separately decoded byte string.
struct CCitadelUserMsgPostMatchDetails {
  // The bytes of a CMsgMatchMetaDataContents, held undecoded so this message's decode does not
  // reach the record; an empty optional leaves nothing for the second step.
  std::optional<wire::Bytes> match_details;

  static constexpr const char* kName = "CCitadelUserMsgPostMatchDetails";
  static constexpr auto fields() {
    // Number 1 is the only field read.
    return wire::table(
        wire::field<1, &CCitadelUserMsgPostMatchDetails::match_details>("match_details"));
  }
};

}  // namespace vesk_proto::proto
