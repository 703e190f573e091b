/*
 * Feeds server-info, game-session configuration, string-table create and update, and
 * packet-entities messages built with ProtoWriter through wire::decode. After the field tables are
 * pinned, each message is decoded with every field set. These cases cover nested and repeated
 * sub-messages, merged singular sub-messages, packed and single repeated varints, zigzag values
 * and present-but-empty bytes. Further tests cover empty payloads, unknown numbers in every wire
 * type, the group nesting budget, and exact error text, whose prefix lists the failing field from
 * the innermost message outward.
 */
#include "proto/net_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/proto_checks.h"
#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using namespace vesk_test;  // ProtoWriter and the shared message-reader checks


TEST(NetMessagesFieldTables, NumbersAndNames) {
  expect_sound_table<CsvcMsgServerInfo>();
  expect_sound_table<CsvcMsgGameSessionConfiguration>();
  expect_sound_table<csvc_msg_game_session_configuration::QuantizedFloatEncoderAliasT>();
  expect_sound_table<CsvcMsgCreateStringTable>();
  expect_sound_table<CsvcMsgUpdateStringTable>();
  expect_sound_table<CsvcMsgPacketEntities>();
  expect_sound_table<csvc_msg_packet_entities::AlternateBaselineT>();
  expect_sound_table<csvc_msg_packet_entities::NonTransmittedEntitiesT>();
  expect_sound_table<csvc_msg_packet_entities::OutofpvsEntityUpdatesT>();
  // Numbers 5, 7, 8 and 9 are unassigned here, and DecodesEveryField sends them to show they are
  // skipped.
  EXPECT_EQ(field_numbers<CsvcMsgServerInfo>(),
            (std::vector<uint32_t>{1, 2, 3, 4, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(field_numbers<CsvcMsgGameSessionConfiguration>(), range(1, 21));
  EXPECT_EQ(field_numbers<CsvcMsgCreateStringTable>(), range(1, 10));
  std::vector<uint32_t> entities = range(1, 13);
  // 14 and 18 stay unassigned and 999 is listed on its own, which SkippedNumbers relies on.
  for (uint32_t n : {15u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 999u}) entities.push_back(n);
  EXPECT_EQ(field_numbers<CsvcMsgPacketEntities>(), entities);
}

TEST(CsvcMsgServerInfo, DecodesEveryField) {
  ProtoWriter alias;
  // The alias fields, in order, are name, bit count, encode flags, minimum, maximum and the
  // validate flag.
  alias.text(1, "qangle").uint(2, 10).uint(3, 2).f32(4, -180.0f).f32(5, 180.0f).boolean(6, true);
  // Field 20 repeats, so each occurrence appends one alias, the second built from an empty
  // message. Field 22 is not in the configuration table and must be skipped.
  ProtoWriter config;
  config.boolean(1, true)
      .boolean(2, false)
      .boolean(3, false)
      .boolean(4, true)
      .uint(5, 1)
      .uint(6, 32)
      .uint(7, 24)
      .f32(8, 0.015625f)
      .text(9, "host")
      .text(10, "save")
      .text(11, "street_test")
      .text(12, "mode")
      .text(13, "127.0.0.1")
      .bytes(14, {1, 2})
      .boolean(15, false)
      .boolean(16, true)
      .text(17, "prev")
      .text(18, "mark")
      .boolean(19, true)
      .message(20, alias)
      .message(20, ProtoWriter())
      .f32(21, 16384.0f)
      .uint(22, 5);  // unknown
  ProtoWriter w;
  // The unknown numbers 5, 7, 8 and 9 arrive in varint, 32-bit, length-delimited and 64-bit form
  // before field 6, so a skip that misjudges any length would corrupt the fields after it. Field
  // 21 is unknown too.
  w.uint(1, 9)
      .uint(2, 1)
      .boolean(3, true)
      .boolean(4, true)
      .uint(5, 77)  // skipped numbers
      .fixed32(7, 1)
      .text(8, "x")
      .fixed64(9, 2)
      .uint(6, 108)
      .uint(10, 64)
      .uint(11, 2000)
      .sint_plain(12, -1)
      .f32(13, 1.0f / 60)
      .text(14, "citadel")
      .text(15, "street_test")
      .text(16, "sky")
      .text(17, "Deadlock")
      .text(18, "")
      .message(19, config)
      .bytes(20, {9, 8, 7})
      .uint(21, 1);
  auto decoded = wire::decode<CsvcMsgServerInfo>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  EXPECT_EQ(m.protocol, 9);
  EXPECT_EQ(m.server_count, 1);
  EXPECT_EQ(m.is_dedicated, true);
  EXPECT_EQ(m.is_hltv, true);
  EXPECT_EQ(m.c_os, 108);
  EXPECT_EQ(m.max_clients, 64);
  EXPECT_EQ(m.max_classes, 2000);
  // sint_plain writes -1 as an ordinary varint, and player_slot returns it unchanged, unlike the
  // zigzag fields of packet entities.
  EXPECT_EQ(m.player_slot, -1);
  EXPECT_EQ(m.tick_interval, 1.0f / 60);
  EXPECT_EQ(m.game_dir, "citadel");
  EXPECT_EQ(m.map_name, "street_test");
  EXPECT_EQ(m.sky_name, "sky");
  EXPECT_EQ(m.host_name, "Deadlock");
  // Field 18 was written with empty text, so addon_name is present and empty rather than absent.
  EXPECT_EQ(m.addon_name, "");
  EXPECT_EQ(m.game_session_manifest, (wire::Bytes{9, 8, 7}));
  ASSERT_TRUE(m.game_session_config);
  const auto& c = *m.game_session_config;
  EXPECT_EQ(c.is_multiplayer, true);
  EXPECT_EQ(c.is_loadsavegame, false);
  EXPECT_EQ(c.is_headless, true);
  EXPECT_EQ(c.min_client_limit, 1);
  EXPECT_EQ(c.max_client_limit, 32);
  EXPECT_EQ(c.max_clients, 24);
  EXPECT_EQ(c.tick_interval, 0.015625f);
  EXPECT_EQ(c.hostname, "host");
  EXPECT_EQ(c.savegamename, "save");
  EXPECT_EQ(c.s1_mapname, "street_test");
  EXPECT_EQ(c.gamemode, "mode");
  EXPECT_EQ(c.server_ip_address, "127.0.0.1");
  EXPECT_EQ(c.data, (wire::Bytes{1, 2}));
  EXPECT_EQ(c.is_localonly, false);
  EXPECT_EQ(c.is_transition, true);
  EXPECT_EQ(c.previouslevel, "prev");
  EXPECT_EQ(c.landmarkname, "mark");
  EXPECT_EQ(c.no_steam_server, true);
  EXPECT_EQ(c.max_coord, 16384.0f);
  ASSERT_EQ(c.quantized_float_encoder_aliases.size(), 2u);
  const auto& a = c.quantized_float_encoder_aliases[0];
  EXPECT_EQ(a.name, "qangle");
  EXPECT_EQ(a.bit_count, 10);
  EXPECT_EQ(a.encode_flags, 2);
  EXPECT_EQ(a.min_value, -180.0f);
  EXPECT_EQ(a.max_value, 180.0f);
  EXPECT_EQ(a.validate, true);
  // The second alias exists, but its name is absent because its message carried no fields.
  EXPECT_FALSE(c.quantized_float_encoder_aliases[1].name);
}

TEST(CsvcMsgCreateStringTable, DecodesEveryField) {
  ProtoWriter w;
  // Field 11 lies past this table and must be skipped. The zero values for fields 4 and 5 still
  // count as present.
  w.text(1, "ActiveModifiers")
      .uint(2, 3)
      .boolean(3, false)
      .uint(4, 0)
      .uint(5, 0)
      .uint(6, 1)
      .bytes(7, {0xde, 0xad})
      .uint(8, 100)
      .boolean(9, true)
      .boolean(10, true)
      .uint(11, 4);  // unknown
  auto decoded = wire::decode<CsvcMsgCreateStringTable>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_EQ(decoded->name, "ActiveModifiers");
  EXPECT_EQ(decoded->num_entries, 3);
  EXPECT_EQ(decoded->user_data_fixed_size, false);
  EXPECT_EQ(decoded->user_data_size, 0);
  EXPECT_EQ(decoded->user_data_size_bits, 0);
  EXPECT_EQ(decoded->flags, 1);
  EXPECT_EQ(decoded->string_data, (wire::Bytes{0xde, 0xad}));
  EXPECT_EQ(decoded->uncompressed_size, 100);
  EXPECT_EQ(decoded->data_compressed, true);
  EXPECT_EQ(decoded->using_varint_bitcounts, true);
}

TEST(CsvcMsgUpdateStringTable, DecodesEveryField) {
  auto decoded = wire::decode<CsvcMsgUpdateStringTable>(
      ProtoWriter().uint(1, 7).uint(2, 2).bytes(3, {}).uint(4, 1).bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_EQ(decoded->table_id, 7);
  EXPECT_EQ(decoded->num_changed_entries, 2);
  EXPECT_EQ(decoded->string_data, wire::Bytes{});  // present and empty
}

TEST(CsvcMsgPacketEntities, DecodesEveryField) {
  ProtoWriter w;
  // Zigzag decoding maps n to (n >> 1) xor -(n & 1), so 1, 2, 4 and 5 in field 22 come out as -1,
  // 1, 2 and -3. Field 15 repeats and appends one baseline per occurrence; the second baseline
  // lacks its baseline index.
  w.uint(1, 16384)
      .uint(2, 3)
      .boolean(3, false)
      .boolean(4, true)
      .uint(5, 1)
      .uint(6, 100)
      .bytes(7, {1, 2, 3})
      .boolean(8, false)
      .uint(9, 5)
      .uint(10, 6)
      .uint(11, 7)
      .uint(12, 4000)
      .bytes(13, {4})
      .message(15, ProtoWriter().uint(1, 10).uint(2, 1))
      .message(15, ProtoWriter().uint(1, 11))
      .uint(16, 1)
      .uint(17, 3)
      .message(19, ProtoWriter().uint(1, 2))
      .message(19, ProtoWriter().bytes(2, {5}))
      .uint(20, 8)
      .uint(21, 9)
      .packed(22, {1, 2, 4})
      .uint(22, 5)
      .message(23, ProtoWriter().uint(1, 3).bytes(2, {6}))
      .bytes(999, {0, 0});
  auto decoded = wire::decode<CsvcMsgPacketEntities>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& m = *decoded;
  EXPECT_EQ(m.max_entries, 16384);
  EXPECT_EQ(m.updated_entries, 3);
  EXPECT_EQ(m.legacy_is_delta, false);
  EXPECT_EQ(m.update_baseline, true);
  EXPECT_EQ(m.baseline, 1);
  EXPECT_EQ(m.delta_from, 100);
  EXPECT_EQ(m.entity_data, (wire::Bytes{1, 2, 3}));
  EXPECT_EQ(m.pending_full_frame, false);
  EXPECT_EQ(m.active_spawngroup_handle, 5);
  EXPECT_EQ(m.max_spawngroup_creationsequence, 6);
  EXPECT_EQ(m.last_cmd_number_executed, 7);
  EXPECT_EQ(m.server_tick, 4000);
  EXPECT_EQ(m.serialized_entities, (wire::Bytes{4}));
  ASSERT_EQ(m.alternate_baselines.size(), 2u);
  EXPECT_EQ(m.alternate_baselines[0].entity_index, 10);
  EXPECT_EQ(m.alternate_baselines[0].baseline_index, 1);
  EXPECT_EQ(m.alternate_baselines[1].entity_index, 11);
  EXPECT_FALSE(m.alternate_baselines[1].baseline_index);
  EXPECT_EQ(m.has_pvs_vis_bits_deprecated, 1);
  EXPECT_EQ(m.last_cmd_number_recv_delta, -2);  // zigzag 3
  ASSERT_TRUE(m.non_transmitted_entities);       // two occurrences merged
  EXPECT_EQ(m.non_transmitted_entities->header_count, 2);
  EXPECT_EQ(m.non_transmitted_entities->data, (wire::Bytes{5}));
  EXPECT_EQ(m.cq_starved_command_ticks, 8);
  EXPECT_EQ(m.cq_discarded_command_ticks, 9);
  EXPECT_EQ(m.cmd_recv_status, (std::vector<int32_t>{-1, 1, 2, -3}));  // packed run, then a single varint
  ASSERT_TRUE(m.outofpvs_entity_updates);
  EXPECT_EQ(m.outofpvs_entity_updates->count, 3);
  EXPECT_EQ(m.outofpvs_entity_updates->data, (wire::Bytes{6}));
  EXPECT_EQ(m.dev_padding, (wire::Bytes{0, 0}));
}

TEST(CsvcMsgPacketEntities, ZigzagExtremes) {
  // 0xFFFFFFFF decodes to INT32_MIN and 0xFFFFFFFE to INT32_MAX, so the whole unsigned 32-bit
  // input range maps onto int32 without overflow, while 0 stays 0.
  auto decoded = wire::decode<CsvcMsgPacketEntities>(
      ProtoWriter().uint(17, 0xFFFFFFFFu).uint(22, 0xFFFFFFFEu).uint(22, 0).bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->last_cmd_number_recv_delta, INT32_MIN);
  EXPECT_EQ(decoded->cmd_recv_status, (std::vector<int32_t>{INT32_MAX, 0}));
}

// Field 14 and numbers in the gaps are skipped whatever their wire type.
TEST(CsvcMsgPacketEntities, SkippedNumbers) {
  // 14 and 18 are interior gaps, 24 follows the last regular field, and 998 and 1000 sit on either
  // side of the lone 999.
  for (uint32_t number : {14u, 18u, 24u, 998u, 1000u}) {
    ProtoWriter w;
    w.uint(number, 1).fixed32(number, 2).fixed64(number, 3).text(number, "t");
    // The field 2 inside the group is skipped along with it. The trailing field 2 must still be
    // found at the right offset after all the skipped data, and no skipped value may land in
    // max_entries.
    w.start_group(number).uint(2, 1).end_group(number).uint(2, 5);
    auto decoded = wire::decode<CsvcMsgPacketEntities>(w.bytes());
    ASSERT_TRUE(decoded) << number << ": " << decoded.error().to_string();
    EXPECT_EQ(decoded->updated_entries, 5) << number;
    EXPECT_FALSE(decoded->max_entries) << number;
  }
}

TEST(NetMessages, EmptyPayloadHasEveryFieldAbsent) {
  // Empty input is a valid message for each type: singular fields are absent and repeated fields
  // are empty.
  auto server = wire::decode<CsvcMsgServerInfo>({});
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->tick_interval);
  EXPECT_FALSE(server->game_session_config);
  auto create = wire::decode<CsvcMsgCreateStringTable>({});
  ASSERT_TRUE(create);
  EXPECT_FALSE(create->name);
  EXPECT_FALSE(create->string_data);
  auto update = wire::decode<CsvcMsgUpdateStringTable>({});
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->table_id);
  EXPECT_FALSE(update->string_data);
  auto entities = wire::decode<CsvcMsgPacketEntities>({});
  ASSERT_TRUE(entities);
  EXPECT_FALSE(entities->updated_entries);
  EXPECT_FALSE(entities->entity_data);
  EXPECT_FALSE(entities->has_pvs_vis_bits_deprecated);
  EXPECT_TRUE(entities->cmd_recv_status.empty());
  EXPECT_TRUE(entities->alternate_baselines.empty());
}

TEST(CsvcMsgServerInfo, Errors) {
  // The alias case nests three levels, so its prefix lists bit_count, then the aliases field, then
  // game_session_config. Key byte 0x00 after a valid field is field number 0 and fails with no
  // field path.
  expect_errors<CsvcMsgServerInfo>({
      {"tick interval as varint", ProtoWriter().uint(13, 1),
       "CsvcMsgServerInfo.tick_interval: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"map name not UTF-8", ProtoWriter().text(15, "\x80"),
       "CsvcMsgServerInfo.map_name: invalid string value: data is not UTF-8 encoded"},
      {"alias bit count as fixed32",
       ProtoWriter().message(19, ProtoWriter().message(20, ProtoWriter().fixed32(2, 1))),
       "QuantizedFloatEncoderAliasT.bit_count: "
       "CsvcMsgGameSessionConfiguration.quantized_float_encoder_aliases: "
       "CsvcMsgServerInfo.game_session_config: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"config max coord cut", ProtoWriter().message(19, ProtoWriter().key(21, 5).raw({0, 0})),
       "CsvcMsgGameSessionConfiguration.max_coord: CsvcMsgServerInfo.game_session_config: buffer underflow"},
      {"manifest as fixed64", ProtoWriter().fixed64(20, 0),
       "CsvcMsgServerInfo.game_session_manifest: invalid wire type: SixtyFourBit (expected LengthDelimited)"},
      {"field number 0", ProtoWriter().uint(1, 1).raw({0x00}), "invalid tag value: 0"},
  });
}

TEST(CsvcMsgCreateStringTable, Errors) {
  // A declared length of 10 with only 2 bytes behind it underflows the input.
  expect_errors<CsvcMsgCreateStringTable>({
      {"string data cut", ProtoWriter().key(7, 2).varint(10).raw({1, 2}),
       "CsvcMsgCreateStringTable.string_data: buffer underflow"},
      {"compressed flag as text", ProtoWriter().text(9, "1"),
       "CsvcMsgCreateStringTable.data_compressed: invalid wire type: LengthDelimited (expected Varint)"},
  });
}

TEST(CsvcMsgUpdateStringTable, Errors) {
  // 0xff carries the continuation bit, so two of them with nothing after leave the varint
  // unfinished.
  expect_errors<CsvcMsgUpdateStringTable>({
      {"table id cut", ProtoWriter().key(1, 0).raw({0xff, 0xff}),
       "CsvcMsgUpdateStringTable.table_id: invalid varint"},
      {"string data as varint", ProtoWriter().uint(3, 1),
       "CsvcMsgUpdateStringTable.string_data: invalid wire type: Varint (expected LengthDelimited)"},
  });
}

TEST(CsvcMsgPacketEntities, Errors) {
  // The packed run's length of 2 ends inside a varint because both 0x80 bytes ask for more, which
  // is reported as invalid varint rather than underflow. A group with no end tag is reported as
  // invalid varint once input runs out, and closing group 14 with an end tag for 18 is rejected.
  expect_errors<CsvcMsgPacketEntities>({
      {"entity data as varint", ProtoWriter().uint(7, 1),
       "CsvcMsgPacketEntities.entity_data: invalid wire type: Varint (expected LengthDelimited)"},
      {"recv status as fixed32", ProtoWriter().fixed32(22, 1),
       "CsvcMsgPacketEntities.cmd_recv_status: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"recv status packed run cut", ProtoWriter().key(22, 2).varint(2).raw({0x80, 0x80}),
       "CsvcMsgPacketEntities.cmd_recv_status: invalid varint"},
      {"alternate baseline field as text", ProtoWriter().message(15, ProtoWriter().text(2, "x")),
       "AlternateBaselineT.baseline_index: CsvcMsgPacketEntities.alternate_baselines: invalid wire type: "
       "LengthDelimited (expected Varint)"},
      {"non-transmitted data as varint", ProtoWriter().message(19, ProtoWriter().uint(2, 1)),
       "NonTransmittedEntitiesT.data: CsvcMsgPacketEntities.non_transmitted_entities: "
       "invalid wire type: Varint (expected LengthDelimited)"},
      {"out-of-pvs count as fixed64", ProtoWriter().message(23, ProtoWriter().fixed64(1, 1)),
       "OutofpvsEntityUpdatesT.count: CsvcMsgPacketEntities.outofpvs_entity_updates: invalid wire type: "
       "SixtyFourBit (expected Varint)"},
      {"padding as varint", ProtoWriter().uint(999, 1),
       "CsvcMsgPacketEntities.dev_padding: invalid wire type: Varint (expected LengthDelimited)"},
      {"unknown group without end", ProtoWriter().start_group(14).uint(1, 1), "invalid varint"},
      {"mismatched end group", ProtoWriter().start_group(14).end_group(18), "unexpected end group tag"},
  });
}

// Groups nested beyond the budget of 100 levels fail; at 99 levels they are skipped.
TEST(CsvcMsgPacketEntities, GroupNestingBudget) {
  // Field 14 is unassigned here, so every nested level goes through the unknown-field skipper; the
  // trailing field 2 confirms decoding resumes after the groups.
  auto nested_groups = [](int depth) {
    ProtoWriter w;
    for (int i = 0; i < depth; ++i) w.start_group(14);
    for (int i = 0; i < depth; ++i) w.end_group(14);
    return w.uint(2, 1);
  };
  auto shallow = wire::decode<CsvcMsgPacketEntities>(nested_groups(99).bytes());
  ASSERT_TRUE(shallow) << shallow.error().to_string();
  EXPECT_EQ(shallow->updated_entries, 1);
  auto deep = wire::decode<CsvcMsgPacketEntities>(nested_groups(101).bytes());
  ASSERT_FALSE(deep);
  // The depth failure carries only the generic prefix, with no field path, since the groups belong
  // to no listed field.
  EXPECT_EQ(deep.error().to_string(), "failed to decode Protobuf message: recursion limit reached");
}

}  // namespace
}  // namespace vesk_proto::proto
