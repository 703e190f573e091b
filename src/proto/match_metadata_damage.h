// Post-match metadata: the two match-long time series of `MatchInfo`. The damage matrix holds, per
// dealer, per source and per target, running totals along the matrix's sample times; the player
// paths hold per-slot position, health and movement series. Nothing beyond the wire format is
// checked here: list lengths and indices are the summary's to judge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

namespace c_msg_match_player_damage_matrix {

// One target's share of one source's damage: the target's slot and the series of totals for it.
struct DamageToPlayer {
  std::optional<uint32_t> target_player_slot;
  std::vector<uint32_t> damage;  // running totals along the last sample times

  static constexpr const char* kName = "DamageToPlayer";
  static constexpr auto fields() {
    using M = DamageToPlayer;
    return wire::table(wire::field<1, &M::target_player_slot>("target_player_slot"),
                       wire::field<2, &M::damage>("damage"));
  }
};

// Numbers 1 and 3 are not read.
struct DamageSource {
  // The per-target series for this source, at number 2.
  std::vector<DamageToPlayer> damage_to_players;
  // Selects entry i in both SourceDetails lists; for index 2 the source is stat_type[2] and
  // source_name[2].
  std::optional<uint32_t> source_details_index;

  static constexpr const char* kName = "DamageSource";
  static constexpr auto fields() {
    using M = DamageSource;
    return wire::table(wire::field<2, &M::damage_to_players>("damage_to_players"),
                       wire::field<4, &M::source_details_index>("source_details_index"));
  }
};

// One dealer slot and its damage_sources list at number 2.
struct DamageDealer {
  std::optional<uint32_t> dealer_player_slot;
  std::vector<DamageSource> damage_sources;

  static constexpr const char* kName = "DamageDealer";
  static constexpr auto fields() {
    using M = DamageDealer;
    return wire::table(wire::field<1, &M::dealer_player_slot>("dealer_player_slot"),
                       wire::field<2, &M::damage_sources>("damage_sources"));
  }
};

// Two parallel lists indexed by `DamageSource::source_details_index`.
struct SourceDetails {
  // Entry i of stat_type and entry i of source_name describe the same source; nothing here forces
  // the two lists to the same length.
  std::vector<int32_t> stat_type;
  std::vector<std::string> source_name;

  static constexpr const char* kName = "SourceDetails";
  static constexpr auto fields() {
    using M = SourceDetails;
    return wire::table(wire::field<1, &M::stat_type>("stat_type"),
                       wire::field<2, &M::source_name>("source_name"));
  }
};

}  // namespace c_msg_match_player_damage_matrix

struct CMsgMatchPlayerDamageMatrix {
  std::vector<c_msg_match_player_damage_matrix::DamageDealer> damage_dealers;
  // Sample times in seconds at number 2; each DamageToPlayer::damage series is read along these.
  std::vector<uint32_t> sample_time_s;
  // Optional: without it, source_details_index has nothing to point into.
  std::optional<c_msg_match_player_damage_matrix::SourceDetails> source_details;

  static constexpr const char* kName = "CMsgMatchPlayerDamageMatrix";
  static constexpr auto fields() {
    using M = CMsgMatchPlayerDamageMatrix;
    return wire::table(wire::field<1, &M::damage_dealers>("damage_dealers"),
                       wire::field<2, &M::sample_time_s>("sample_time_s"),
                       wire::field<3, &M::source_details>("source_details"));
  }
};

namespace c_msg_match_player_paths_data {

// One player's path; number 8 is not read.
struct Path {
  // The bounds are floats while the position samples are unsigned integers; the parent's
  // x_resolution and y_resolution sit beside them, and how they map is left to readers.
  std::optional<uint32_t> player_slot;
  std::optional<float> x_min;
  std::optional<float> y_min;
  std::optional<float> x_max;
  std::optional<float> y_max;
  std::vector<uint32_t> x_pos;
  std::vector<uint32_t> y_pos;
  // health, combat_type and move_type are three more per-sample series at numbers 9 to 11, the
  // last two signed codes.
  std::vector<uint32_t> health;
  std::vector<int32_t> combat_type;
  std::vector<int32_t> move_type;

  static constexpr const char* kName = "Path";
  static constexpr auto fields() {
    using M = Path;
    // Because of the gap at 8, health follows y_pos (number 7) as number 9.
    return wire::table(wire::field<1, &M::player_slot>("player_slot"),
                       wire::field<2, &M::x_min>("x_min"), wire::field<3, &M::y_min>("y_min"),
                       wire::field<4, &M::x_max>("x_max"), wire::field<5, &M::y_max>("y_max"),
                       wire::field<6, &M::x_pos>("x_pos"), wire::field<7, &M::y_pos>("y_pos"),
                       wire::field<9, &M::health>("health"),
                       wire::field<10, &M::combat_type>("combat_type"),
                       wire::field<11, &M::move_type>("move_type"));
  }
};

}  // namespace c_msg_match_player_paths_data

struct CMsgMatchPlayerPathsData {
  // An unsigned version number at field 1.
  std::optional<uint32_t> version;
  // An optional float number of seconds, next to the unsigned resolutions at numbers 3 and 4.
  std::optional<float> interval_s;
  std::optional<uint32_t> x_resolution;
  std::optional<uint32_t> y_resolution;
  // One Path per entry at number 5; each carries its own player_slot, so the slot is read from the
  // entry rather than from its place in the list.
  std::vector<c_msg_match_player_paths_data::Path> paths;

  static constexpr const char* kName = "CMsgMatchPlayerPathsData";
  static constexpr auto fields() {
    using M = CMsgMatchPlayerPathsData;
    return wire::table(wire::field<1, &M::version>("version"),
                       wire::field<2, &M::interval_s>("interval_s"),
                       wire::field<3, &M::x_resolution>("x_resolution"),
                       wire::field<4, &M::y_resolution>("y_resolution"),
                       wire::field<5, &M::paths>("paths"));
  }
};

}  // namespace vesk_proto::proto
