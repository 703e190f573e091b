// The engine net messages that the game adapter decodes while walking a packet: server
// information (40), string-table creation (44) and update (45), and the entity delta stream (55).
// Every field is decoded and held, read or not, so a malformed one fails its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

namespace csvc_msg_game_session_configuration {

// Alias element of CsvcMsgGameSessionConfiguration::quantized_float_encoder_aliases (field 20). It
// has no kId, so it is only a nested message type and is never a net message type by itself.
struct QuantizedFloatEncoderAliasT {
  std::optional<std::string> name;
  std::optional<int32_t> bit_count;
  std::optional<int32_t> encode_flags;
  std::optional<float> min_value;
  std::optional<float> max_value;
  std::optional<bool> validate;

  static constexpr const char* kName = "QuantizedFloatEncoderAliasT";
  // Each field<N, &member>("name") entry binds schema number N to a member and a schema name.
  // Numbers 1 to 6 run without gaps, so a new field takes 7 or above and existing numbers stay as
  // they are.
  static constexpr auto fields() {
    using M = QuantizedFloatEncoderAliasT;
    using wire::field;
    return wire::table(field<1, &M::name>("name"), field<2, &M::bit_count>("bit_count"),
                       field<3, &M::encode_flags>("encode_flags"), field<4, &M::min_value>("min_value"),
                       field<5, &M::max_value>("max_value"), field<6, &M::validate>("validate"));
  }
};

}  // namespace csvc_msg_game_session_configuration

// Nested in CsvcMsgServerInfo::game_session_config (field 19). Like the alias, it carries no kId.
// Its numbers run from 1 to 21 with no gap.
struct CsvcMsgGameSessionConfiguration {
  std::optional<bool> is_multiplayer;
  std::optional<bool> is_loadsavegame;
  std::optional<bool> is_background_map;
  std::optional<bool> is_headless;
  std::optional<int32_t> min_client_limit;
  std::optional<int32_t> max_client_limit;
  std::optional<int32_t> max_clients;
  std::optional<float> tick_interval;
  std::optional<std::string> hostname;
  std::optional<std::string> savegamename;
  std::optional<std::string> s1_mapname;
  std::optional<std::string> gamemode;
  std::optional<std::string> server_ip_address;
  // Kept as owning wire::Bytes and not decoded further. Its bytes therefore stay valid after the
  // packet buffer is gone, unlike entity_data in the view form of message 55.
  std::optional<wire::Bytes> data;
  std::optional<bool> is_localonly;
  std::optional<bool> is_transition;
  std::optional<std::string> previouslevel;
  std::optional<std::string> landmarkname;
  std::optional<bool> no_steam_server;
  // A repeated nested message is held as a vector, not an optional. An absent field and an empty
  // list therefore both leave the vector empty and cannot be told apart.
  std::vector<csvc_msg_game_session_configuration::QuantizedFloatEncoderAliasT>
      quantized_float_encoder_aliases;
  std::optional<float> max_coord;

  static constexpr const char* kName = "CsvcMsgGameSessionConfiguration";
  static constexpr auto fields() {
    using M = CsvcMsgGameSessionConfiguration;
    using wire::field;
    return wire::table(
        field<1, &M::is_multiplayer>("is_multiplayer"), field<2, &M::is_loadsavegame>("is_loadsavegame"),
        field<3, &M::is_background_map>("is_background_map"), field<4, &M::is_headless>("is_headless"),
        field<5, &M::min_client_limit>("min_client_limit"),
        field<6, &M::max_client_limit>("max_client_limit"),
        field<7, &M::max_clients>("max_clients"), field<8, &M::tick_interval>("tick_interval"),
        field<9, &M::hostname>("hostname"), field<10, &M::savegamename>("savegamename"),
        field<11, &M::s1_mapname>("s1_mapname"), field<12, &M::gamemode>("gamemode"),
        field<13, &M::server_ip_address>("server_ip_address"), field<14, &M::data>("data"),
        field<15, &M::is_localonly>("is_localonly"), field<16, &M::is_transition>("is_transition"),
        field<17, &M::previouslevel>("previouslevel"), field<18, &M::landmarkname>("landmarkname"),
        field<19, &M::no_steam_server>("no_steam_server"),
        field<20, &M::quantized_float_encoder_aliases>("quantized_float_encoder_aliases"),
        field<21, &M::max_coord>("max_coord"));
  }
};

// Net message 40. Numbers 5, 7, 8 and 9 are skipped.
struct CsvcMsgServerInfo {
  std::optional<int32_t> protocol;
  std::optional<int32_t> server_count;
  std::optional<bool> is_dedicated;
  std::optional<bool> is_hltv;
  std::optional<int32_t> c_os;
  std::optional<int32_t> max_clients;
  std::optional<int32_t> max_classes;
  std::optional<int32_t> player_slot;
  std::optional<float> tick_interval;  // seconds per tick
  std::optional<std::string> game_dir;
  std::optional<std::string> map_name;
  std::optional<std::string> sky_name;
  std::optional<std::string> host_name;
  std::optional<std::string> addon_name;
  // A nested message rather than bytes, so its fields are decoded together with message 40.
  // game_session_manifest, right below, stays raw bytes.
  std::optional<CsvcMsgGameSessionConfiguration> game_session_config;
  std::optional<wire::Bytes> game_session_manifest;

  static constexpr const char* kName = "CsvcMsgServerInfo";
  // The four kId values in this file, 40, 44, 45 and 55, are distinct, so each net message type
  // maps to one struct. The nested types here carry no kId.
  static constexpr int32_t kId = 40;  // net message type
  static constexpr auto fields() {
    using M = CsvcMsgServerInfo;
    using wire::field;
    // Entries are listed by ascending number. Field 6 follows 4 directly and 10 follows 6, leaving
    // out 5 and 7 to 9. Adding a member for one of those numbers would start decoding bytes that
    // are skipped today.
    return wire::table(
        field<1, &M::protocol>("protocol"), field<2, &M::server_count>("server_count"),
        field<3, &M::is_dedicated>("is_dedicated"), field<4, &M::is_hltv>("is_hltv"),
        field<6, &M::c_os>("c_os"),
        field<10, &M::max_clients>("max_clients"), field<11, &M::max_classes>("max_classes"),
        field<12, &M::player_slot>("player_slot"), field<13, &M::tick_interval>("tick_interval"),
        field<14, &M::game_dir>("game_dir"), field<15, &M::map_name>("map_name"),
        field<16, &M::sky_name>("sky_name"), field<17, &M::host_name>("host_name"),
        field<18, &M::addon_name>("addon_name"), field<19, &M::game_session_config>("game_session_config"),
        field<20, &M::game_session_manifest>("game_session_manifest"));
  }
};

// Net message 44; `string_data` is Snappy-compressed when `data_compressed` is set.
struct CsvcMsgCreateStringTable {
  std::optional<std::string> name;
  std::optional<int32_t> num_entries;
  std::optional<bool> user_data_fixed_size;
  std::optional<int32_t> user_data_size;
  std::optional<int32_t> user_data_size_bits;
  std::optional<int32_t> flags;
  // Held as wire::Bytes whether or not it is compressed. Any decompression that data_compressed
  // calls for happens outside this struct, so this member is never the expanded data.
  std::optional<wire::Bytes> string_data;
  std::optional<int32_t> uncompressed_size;
  // Being an optional bool, an absent flag and an explicit false are distinct values. A reader
  // that checks has_value() and value() separately sees three states.
  std::optional<bool> data_compressed;
  std::optional<bool> using_varint_bitcounts;

  static constexpr const char* kName = "CsvcMsgCreateStringTable";
  // Matched against the net message type in the same way as 40, 45 and 55.
  static constexpr int32_t kId = 44;  // net message type
  static constexpr auto fields() {
    using M = CsvcMsgCreateStringTable;
    using wire::field;
    // Numbers 1 to 10, with no gaps.
    return wire::table(field<1, &M::name>("name"), field<2, &M::num_entries>("num_entries"),
                       field<3, &M::user_data_fixed_size>("user_data_fixed_size"),
                       field<4, &M::user_data_size>("user_data_size"),
                       field<5, &M::user_data_size_bits>("user_data_size_bits"), field<6, &M::flags>("flags"),
                       field<7, &M::string_data>("string_data"),
                       field<8, &M::uncompressed_size>("uncompressed_size"),
                       field<9, &M::data_compressed>("data_compressed"),
                       field<10, &M::using_varint_bitcounts>("using_varint_bitcounts"));
  }
};

// Net message 45; `table_id` is the table's position in creation order.
struct CsvcMsgUpdateStringTable {
  // Optional, so a message without this field leaves it empty. Calling value() then throws
  // std::bad_optional_access, so a reader has to check presence before using it as a table
  // position.
  std::optional<int32_t> table_id;
  std::optional<int32_t> num_changed_entries;
  // Owning bytes, as in message 44, but without the compression flags. This struct gives no sign
  // of whether the data is compressed.
  std::optional<wire::Bytes> string_data;

  static constexpr const char* kName = "CsvcMsgUpdateStringTable";
  static constexpr int32_t kId = 45;  // net message type
  static constexpr auto fields() {
    using M = CsvcMsgUpdateStringTable;
    return wire::table(wire::field<1, &M::table_id>("table_id"),
                       wire::field<2, &M::num_changed_entries>("num_changed_entries"),
                       wire::field<3, &M::string_data>("string_data"));
  }
};

namespace csvc_msg_packet_entities {

// Element of BasicCsvcMsgPacketEntities::alternate_baselines (field 15). It pairs an entity index
// with a baseline index and has no kId.
struct AlternateBaselineT {
  std::optional<int32_t> entity_index;
  std::optional<int32_t> baseline_index;

  static constexpr const char* kName = "AlternateBaselineT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &AlternateBaselineT::entity_index>("entity_index"),
                       wire::field<2, &AlternateBaselineT::baseline_index>("baseline_index"));
  }
};

// Held as the optional field 19 of message 55. header_count is kept beside its owning data bytes.
struct NonTransmittedEntitiesT {
  std::optional<int32_t> header_count;
  std::optional<wire::Bytes> data;

  static constexpr const char* kName = "NonTransmittedEntitiesT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &NonTransmittedEntitiesT::header_count>("header_count"),
                       wire::field<2, &NonTransmittedEntitiesT::data>("data"));
  }
};

// Held as the optional field 23 of message 55, with an owning byte buffer like
// NonTransmittedEntitiesT.
struct OutofpvsEntityUpdatesT {
  std::optional<int32_t> count;
  std::optional<wire::Bytes> data;

  static constexpr const char* kName = "OutofpvsEntityUpdatesT";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &OutofpvsEntityUpdatesT::count>("count"),
                       wire::field<2, &OutofpvsEntityUpdatesT::data>("data"));
  }
};

}  // namespace csvc_msg_packet_entities

// Net message 55: `updated_entries` entries of the entity delta stream in `entity_data`. Numbers 14,
// 18, 24 to 998 and above 999 are skipped.
// `EntityData` is wire::Bytes, or wire::ByteView for a message read while its payload lives (the
// replay's form: the delta stream is not copied).
template <class EntityData>
struct BasicCsvcMsgPacketEntities {
  std::optional<int32_t> max_entries;
  std::optional<int32_t> updated_entries;
  std::optional<bool> legacy_is_delta;
  std::optional<bool> update_baseline;
  std::optional<int32_t> baseline;
  std::optional<int32_t> delta_from;
  // This is the only member whose type follows the template parameter. In
  // CsvcMsgPacketEntitiesView it refers into the message payload, so such a view must not be kept
  // after that payload is released.
  std::optional<EntityData> entity_data;
  std::optional<bool> pending_full_frame;
  std::optional<int32_t> active_spawngroup_handle;
  std::optional<int32_t> max_spawngroup_creationsequence;
  std::optional<int32_t> last_cmd_number_executed;
  std::optional<int32_t> server_tick;
  // Stays wire::Bytes in both instantiations, as do the nested data members and dev_padding. Even
  // the view form therefore owns these bytes, and only entity_data escapes the copy.
  std::optional<wire::Bytes> serialized_entities;
  // Repeated nested message: an empty vector means either no alternates or an absent field.
  std::vector<csvc_msg_packet_entities::AlternateBaselineT> alternate_baselines;
  std::optional<int32_t> has_pvs_vis_bits_deprecated;  // non-zero: two visibility bits per update entry
  std::optional<int32_t> last_cmd_number_recv_delta;   // zigzag
  std::optional<csvc_msg_packet_entities::NonTransmittedEntitiesT> non_transmitted_entities;
  std::optional<int32_t> cq_starved_command_ticks;
  std::optional<int32_t> cq_discarded_command_ticks;
  std::vector<int32_t> cmd_recv_status;  // zigzag
  std::optional<csvc_msg_packet_entities::OutofpvsEntityUpdatesT> outofpvs_entity_updates;
  // Field 999. It is the only member numbered above 23.
  std::optional<wire::Bytes> dev_padding;

  // Both instantiations return this same name, so the name alone does not tell the owning form
  // from the view form.
  static constexpr const char* kName = "CsvcMsgPacketEntities";
  static constexpr int32_t kId = 55;  // net message type
  static constexpr auto fields() {
    using M = BasicCsvcMsgPacketEntities;
    using wire::field;
    // Fields 17 and 22 pass wire::SInt32 as a third template argument, which selects zigzag
    // decoding. A wire varint of 1 becomes -1, 2 becomes 1, and 3 becomes -2. Without that
    // argument, -1 would be read as 1 and 1 as 2.
    return wire::table(
        field<1, &M::max_entries>("max_entries"), field<2, &M::updated_entries>("updated_entries"),
        field<3, &M::legacy_is_delta>("legacy_is_delta"), field<4, &M::update_baseline>("update_baseline"),
        field<5, &M::baseline>("baseline"), field<6, &M::delta_from>("delta_from"),
        field<7, &M::entity_data>("entity_data"), field<8, &M::pending_full_frame>("pending_full_frame"),
        field<9, &M::active_spawngroup_handle>("active_spawngroup_handle"),
        field<10, &M::max_spawngroup_creationsequence>("max_spawngroup_creationsequence"),
        field<11, &M::last_cmd_number_executed>("last_cmd_number_executed"),
        field<12, &M::server_tick>("server_tick"), field<13, &M::serialized_entities>("serialized_entities"),
        field<15, &M::alternate_baselines>("alternate_baselines"),
        field<16, &M::has_pvs_vis_bits_deprecated>("has_pvs_vis_bits_deprecated"),
        field<17, &M::last_cmd_number_recv_delta, wire::SInt32>("last_cmd_number_recv_delta"),
        field<19, &M::non_transmitted_entities>("non_transmitted_entities"),
        field<20, &M::cq_starved_command_ticks>("cq_starved_command_ticks"),
        field<21, &M::cq_discarded_command_ticks>("cq_discarded_command_ticks"),
        field<22, &M::cmd_recv_status, wire::SInt32>("cmd_recv_status"),
        field<23, &M::outofpvs_entity_updates>("outofpvs_entity_updates"),
        field<999, &M::dev_padding>("dev_padding"));
  }
};
using CsvcMsgPacketEntities = BasicCsvcMsgPacketEntities<wire::Bytes>;
using CsvcMsgPacketEntitiesView = BasicCsvcMsgPacketEntities<wire::ByteView>;

}  // namespace vesk_proto::proto
