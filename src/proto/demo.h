// Demo command bodies: the file header, the file info with its game-info block, packets and full
// packets with their string-table snapshot. Names follow the engine's demo schema.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

// The demo's file header. Every field except the stamp is a std::optional, so a reader can tell an
// absent value from a zero or empty one with has_value(); only the stamp reads as empty when
// missing.
struct CDemoFileHeader {
  std::string demo_file_stamp;  // no presence: empty when absent
  std::optional<int32_t> patch_version;
  std::optional<std::string> server_name;
  std::optional<std::string> client_name;
  std::optional<std::string> map_name;
  std::optional<std::string> game_directory;
  std::optional<int32_t> fullpackets_version;
  std::optional<bool> allow_clientside_entities;
  std::optional<bool> allow_clientside_particles;
  std::optional<std::string> addons;
  std::optional<std::string> demo_version_name;
  std::optional<std::string> demo_version_guid;
  std::optional<int32_t> build_num;
  std::optional<std::string> game;
  std::optional<int32_t> server_start_tick;

  static constexpr const char* kName = "CDemoFileHeader";
  // The wire table pairs each field number with the member it fills and the field's schema name;
  // here numbers 1 to 15 run without a gap and in member order.
  static constexpr auto fields() {
    using M = CDemoFileHeader;
    return wire::table(wire::field<1, &M::demo_file_stamp>("demo_file_stamp"),
                       wire::field<2, &M::patch_version>("patch_version"),
                       wire::field<3, &M::server_name>("server_name"),
                       wire::field<4, &M::client_name>("client_name"),
                       wire::field<5, &M::map_name>("map_name"),
                       wire::field<6, &M::game_directory>("game_directory"),
                       wire::field<7, &M::fullpackets_version>("fullpackets_version"),
                       wire::field<8, &M::allow_clientside_entities>("allow_clientside_entities"),
                       wire::field<9, &M::allow_clientside_particles>("allow_clientside_particles"),
                       wire::field<10, &M::addons>("addons"),
                       wire::field<11, &M::demo_version_name>("demo_version_name"),
                       wire::field<12, &M::demo_version_guid>("demo_version_guid"),
                       wire::field<13, &M::build_num>("build_num"),
                       wire::field<14, &M::game>("game"),
                       wire::field<15, &M::server_start_tick>("server_start_tick"));
  }
  // Decodes one file-header command body by passing the whole byte span to wire::decode and
  // returning its Result as is, so any failure reported comes from wire.
  static wire::Result<CDemoFileHeader> decode(std::span<const uint8_t> bytes) {
    return wire::decode<CDemoFileHeader>(bytes);
  }
};

namespace c_game_info {
namespace c_dota_game_info {

// One player as the game-info block lists them; it has no decode member and appears here only as
// an entry of CDotaGameInfo::player_info.
struct CPlayerInfo {
  std::optional<std::string> hero_name;
  std::optional<std::string> player_name;
  std::optional<bool> is_fake_client;
  // The one 64-bit member of this record; the team code beside it is a signed 32-bit field.
  std::optional<uint64_t> steamid;
  std::optional<int32_t> game_team;

  static constexpr const char* kName = "CPlayerInfo";
  static constexpr auto fields() {
    using M = CPlayerInfo;
    return wire::table(wire::field<1, &M::hero_name>("hero_name"),
                       wire::field<2, &M::player_name>("player_name"),
                       wire::field<3, &M::is_fake_client>("is_fake_client"),
                       wire::field<4, &M::steamid>("steamid"),
                       wire::field<5, &M::game_team>("game_team"));
  }
};

// One entry of CDotaGameInfo::picks_bans: a flag, a team code and a hero id, numbers 1 to 3.
struct CHeroSelectEvent {
  std::optional<bool> is_pick;
  std::optional<int32_t> team;
  std::optional<int32_t> hero_id;

  static constexpr const char* kName = "CHeroSelectEvent";
  static constexpr auto fields() {
    using M = CHeroSelectEvent;
    return wire::table(wire::field<1, &M::is_pick>("is_pick"), wire::field<2, &M::team>("team"),
                       wire::field<3, &M::hero_id>("hero_id"));
  }
};

}  // namespace c_dota_game_info

// The block for one game: two repeated records, player_info at number 4 and picks_bans at number
// 6, set between optional scalars.
struct CDotaGameInfo {
  std::optional<uint64_t> match_id;
  std::optional<int32_t> game_mode;
  std::optional<int32_t> game_winner;
  // A vector, not an optional, so a missing list and an empty list look the same here.
  std::vector<c_dota_game_info::CPlayerInfo> player_info;
  std::optional<int32_t> leagueid;
  std::vector<c_dota_game_info::CHeroSelectEvent> picks_bans;
  std::optional<int32_t> radiant_team_id;
  std::optional<int32_t> dire_team_id;
  std::optional<std::string> radiant_team_tag;
  std::optional<std::string> dire_team_tag;
  std::optional<int32_t> end_time;

  static constexpr const char* kName = "CDotaGameInfo";
  static constexpr auto fields() {
    using M = CDotaGameInfo;
    return wire::table(wire::field<1, &M::match_id>("match_id"),
                       wire::field<2, &M::game_mode>("game_mode"),
                       wire::field<3, &M::game_winner>("game_winner"),
                       wire::field<4, &M::player_info>("player_info"),
                       wire::field<5, &M::leagueid>("leagueid"),
                       wire::field<6, &M::picks_bans>("picks_bans"),
                       wire::field<7, &M::radiant_team_id>("radiant_team_id"),
                       wire::field<8, &M::dire_team_id>("dire_team_id"),
                       wire::field<9, &M::radiant_team_tag>("radiant_team_tag"),
                       wire::field<10, &M::dire_team_tag>("dire_team_tag"),
                       wire::field<11, &M::end_time>("end_time"));
  }
};

// Holds a single repeated int32_t list, the round start ticks at number 1.
struct CcsGameInfo {
  std::vector<int32_t> round_start_ticks;

  static constexpr const char* kName = "CcsGameInfo";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CcsGameInfo::round_start_ticks>("round_start_ticks"));
  }
};

}  // namespace c_game_info

// Holds one optional block per game, so a file can carry either, both or neither, and readers
// check each with has_value().
struct CGameInfo {
  std::optional<c_game_info::CDotaGameInfo> dota;
  std::optional<c_game_info::CcsGameInfo> cs;

  static constexpr const char* kName = "CGameInfo";
  static constexpr auto fields() {
    // Numbering starts at 4 here; no member takes numbers 1 to 3.
    return wire::table(wire::field<4, &CGameInfo::dota>("dota"),
                       wire::field<5, &CGameInfo::cs>("cs"));
  }
};

// Summary of the whole demo: playback length in seconds, ticks and frames, and the optional
// game-info block at number 4.
struct CDemoFileInfo {
  std::optional<float> playback_time;
  std::optional<int32_t> playback_ticks;
  std::optional<int32_t> playback_frames;
  std::optional<CGameInfo> game_info;

  static constexpr const char* kName = "CDemoFileInfo";
  static constexpr auto fields() {
    using M = CDemoFileInfo;
    return wire::table(wire::field<1, &M::playback_time>("playback_time"),
                       wire::field<2, &M::playback_ticks>("playback_ticks"),
                       wire::field<3, &M::playback_frames>("playback_frames"),
                       wire::field<4, &M::game_info>("game_info"));
  }
  // Decodes a file-info command body; the nested CGameInfo records have no decode member and are
  // reached through this message's table.
  static wire::Result<CDemoFileInfo> decode(std::span<const uint8_t> bytes) {
    return wire::decode<CDemoFileInfo>(bytes);
  }
};

// `Data` is wire::Bytes, or wire::ByteView for a packet read while its command body lives.
template <class Data>
struct BasicCDemoPacket {
  std::optional<Data> data;  // the net-message bit stream

  static constexpr const char* kName = "CDemoPacket";
  static constexpr auto fields() {
    // Only number 3 maps to a member; the packet's other schema numbers have none here.
    return wire::table(wire::field<3, &BasicCDemoPacket::data>("data"));
  }
  // Decodes into the Data type the template was given, so for CDemoPacketView the result is usable
  // only while the bytes passed in stay alive, as the Data comment above states.
  static wire::Result<BasicCDemoPacket> decode(std::span<const uint8_t> bytes) {
    return wire::decode<BasicCDemoPacket>(bytes);
  }
};
using CDemoPacket = BasicCDemoPacket<wire::Bytes>;
using CDemoPacketView = BasicCDemoPacket<wire::ByteView>;

namespace c_demo_string_tables {

// One string-table entry: an optional string key and optional raw bytes at numbers 1 and 2.
struct ItemsT {
  std::optional<std::string> str;
  std::optional<wire::Bytes> data;

  static constexpr const char* kName = "ItemsT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &ItemsT::str>("str"), wire::field<2, &ItemsT::data>("data"));
  }
};

struct TableT {
  std::optional<std::string> table_name;
  std::vector<ItemsT> items;
  // A second list of the same item type, filled from number 3 and kept apart from items at number
  // 2.
  std::vector<ItemsT> items_clientside;
  std::optional<int32_t> table_flags;

  static constexpr const char* kName = "TableT";
  static constexpr auto fields() {
    using M = TableT;
    return wire::table(wire::field<1, &M::table_name>("table_name"),
                       wire::field<2, &M::items>("items"),
                       wire::field<3, &M::items_clientside>("items_clientside"),
                       wire::field<4, &M::table_flags>("table_flags"));
  }
};

}  // namespace c_demo_string_tables

// A string-table snapshot: every table sits under repeated number 1.
struct CDemoStringTables {
  std::vector<c_demo_string_tables::TableT> tables;

  static constexpr const char* kName = "CDemoStringTables";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CDemoStringTables::tables>("tables"));
  }
};

struct CDemoFullPacket {
  std::optional<CDemoStringTables> string_table;
  // Uses the wire::Bytes form, not CDemoPacketView, which the Data comment above ties to the life
  // of its command body.
  std::optional<CDemoPacket> packet;

  static constexpr const char* kName = "CDemoFullPacket";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CDemoFullPacket::string_table>("string_table"),
                       wire::field<2, &CDemoFullPacket::packet>("packet"));
  }
  // Decodes snapshot and packet in one call; either may be absent, so check both optionals.
  static wire::Result<CDemoFullPacket> decode(std::span<const uint8_t> bytes) {
    return wire::decode<CDemoFullPacket>(bytes);
  }
};

}  // namespace vesk_proto::proto
