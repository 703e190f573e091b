/*
 * Table-driven decode tests for four demo Protobuf messages. Each test lists Case rows whose bytes
 * come from ProtoWriter or raw literals. run decodes every row with M::decode and either expects
 * failure with an exact error text, or expects success and then runs the row's check. The rows
 * cover defaults on empty input, repeated and unknown fields, nested messages, packed and unpacked
 * repeats, and the error text for bad keys, wire types and strings.
 */
#include "proto/demo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::ProtoWriter;

// Every decode error text expected below starts with this.
const std::string kPrefix = "failed to decode Protobuf message: ";

// One row: the bytes of a message and either a check of the decoded message or the error text.
template <class M>
struct Case {
  const char* name;
  Bytes bytes;
  // Left null in rows that expect an error, since run calls it only on success.
  std::function<void(const M&)> check;
  // Empty means the row expects success; any text makes run demand failure with exactly that text.
  std::string error = {};
};

template <class M>
void run(const std::vector<Case<M>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = M::decode(c.bytes);
    if (!c.error.empty()) {
      // A failed ASSERT returns from run, so the remaining rows of the same table are not run.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().to_string(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error().to_string();
      c.check(*r);
    }
  }
}

TEST(CDemoFileHeader, Cases) {
  // Writes field numbers 1 to 16 in order; 16 has no member in CDemoFileHeader and must be
  // skipped.
  ProtoWriter full;
  full.text(1, "ZODOVI2").uint(2, 3).text(3, "server").text(4, "client").text(5, "dl_midtown")
      .text(6, "citadel").uint(7, 1).boolean(8, true).boolean(9, false).text(10, "addons")
      .text(11, "v").text(12, "guid").uint(13, 10423).text(14, "game").sint_plain(15, -2)
      .uint(16, 99);
  // Rows show that a repeated scalar keeps its last value and that nested unknown groups 20 to 22
  // are skipped whole before field 13 is read. Among the failures, key byte 0x00 is field 0, 0x6f
  // is field 13 with wire type 7 (13 << 3 | 7 = 111), and 0xe8 has its continuation bit set with
  // nothing after it.
  run<CDemoFileHeader>({
      {"empty", {}, [](const CDemoFileHeader& h) {
         // demo_file_stamp reads as an empty string on empty input, while the other members are
         // optionals that stay absent.
         EXPECT_EQ(h.demo_file_stamp, "");
         EXPECT_FALSE(h.build_num);
         EXPECT_FALSE(h.map_name);
       }},
      {"only build_num", ProtoWriter().uint(13, 10423), [](const CDemoFileHeader& h) {
         EXPECT_EQ(h.build_num, 10423);
         EXPECT_EQ(h.demo_file_stamp, "");
         // Setting only field 13 must leave every other optional member absent.
         EXPECT_FALSE(h.patch_version || h.server_name || h.client_name || h.map_name ||
                      h.game_directory || h.fullpackets_version || h.allow_clientside_entities ||
                      h.allow_clientside_particles || h.addons || h.demo_version_name ||
                      h.demo_version_guid || h.game || h.server_start_tick);
       }},
      {"build_num twice keeps the second", ProtoWriter().uint(13, 1).uint(13, 2),
       [](const CDemoFileHeader& h) { EXPECT_EQ(h.build_num, 2); }},
      {"every field, and 16 skipped", full, [](const CDemoFileHeader& h) {
         EXPECT_EQ(h.demo_file_stamp, "ZODOVI2");
         EXPECT_EQ(h.patch_version, 3);
         EXPECT_EQ(h.server_name, "server");
         EXPECT_EQ(h.client_name, "client");
         EXPECT_EQ(h.map_name, "dl_midtown");
         EXPECT_EQ(h.game_directory, "citadel");
         EXPECT_EQ(h.fullpackets_version, 1);
         EXPECT_EQ(h.allow_clientside_entities, true);
         EXPECT_EQ(h.allow_clientside_particles, false);
         EXPECT_EQ(h.addons, "addons");
         EXPECT_EQ(h.demo_version_name, "v");
         EXPECT_EQ(h.demo_version_guid, "guid");
         EXPECT_EQ(h.build_num, 10423);
         EXPECT_EQ(h.game, "game");
         // Field 15 was written with sint_plain(−2) and reads back as −2.
         EXPECT_EQ(h.server_start_tick, -2);
       }},
      {"unknown nested groups skipped",
       ProtoWriter().start_group(20).start_group(21).start_group(22).uint(1, 5).end_group(22)
           .end_group(21).end_group(20).uint(13, 7),
       [](const CDemoFileHeader& h) { EXPECT_EQ(h.build_num, 7); }},
      {"map name not UTF-8", ProtoWriter().bytes(5, {0xc3, 0x28}), nullptr,
       kPrefix + "CDemoFileHeader.map_name: invalid string value: data is not UTF-8 encoded"},
      {"field number 0", {0x00, 0x01}, nullptr, kPrefix + "invalid tag value: 0"},
      {"wire type 7", {0x6f}, nullptr, kPrefix + "invalid wire type value: 7"},
      {"ends inside a key", {0xe8}, nullptr, kPrefix + "invalid varint"},
  });
}

TEST(CDemoFileInfo, Cases) {
  // The steamid exceeds 32 bits, so it checks the 64-bit varint path.
  const auto player = ProtoWriter().text(1, "hero").text(2, "name").boolean(3, true)
                          .uint(4, 76561198000000000ull).uint(5, 2);
  // Field 4 of the dota message is repeated, and its second entry carries only a name; match_id
  // 31415926535 also exceeds 32 bits.
  const auto dota = ProtoWriter().uint(1, 31415926535ull).uint(2, 1).uint(3, 3)
                        .message(4, player).message(4, ProtoWriter().text(2, "second"))
                        .uint(5, 4).message(6, ProtoWriter().boolean(1, false).uint(2, 3).uint(3, 17))
                        .uint(7, 8).uint(8, 9).text(9, "R").text(10, "D").uint(11, 12);
  // The error rows show nested failures joined innermost first with ": ", and playback_time
  // written as a varint rejected because a ThirtyTwoBit value is expected.
  run<CDemoFileInfo>({
      {"empty", {}, [](const CDemoFileInfo& i) {
         // Empty input leaves all four optional members absent.
         EXPECT_FALSE(i.playback_time || i.playback_ticks || i.playback_frames || i.game_info);
       }},
      {"every field", ProtoWriter().f32(1, 2.3125f).uint(2, 148).uint(3, 74).message(4, ProtoWriter().message(4, dota).uint(1, 5)),
       [](const CDemoFileInfo& i) {
         // 2.3125 is exact in binary, so the float compares with EXPECT_EQ.
         EXPECT_EQ(i.playback_time, 2.3125f);
         EXPECT_EQ(i.playback_ticks, 148);
         EXPECT_EQ(i.playback_frames, 74);
         ASSERT_TRUE(i.game_info && i.game_info->dota);
         EXPECT_FALSE(i.game_info->cs);
         const auto& d = *i.game_info->dota;
         EXPECT_EQ(d.match_id, 31415926535ull);
         EXPECT_EQ(d.game_mode, 1);
         EXPECT_EQ(d.game_winner, 3);
         // Both field-4 entries are kept, in the order written.
         ASSERT_EQ(d.player_info.size(), 2u);
         EXPECT_EQ(d.player_info[0].hero_name, "hero");
         EXPECT_EQ(d.player_info[0].player_name, "name");
         EXPECT_EQ(d.player_info[0].is_fake_client, true);
         EXPECT_EQ(d.player_info[0].steamid, 76561198000000000ull);
         EXPECT_EQ(d.player_info[0].game_team, 2);
         EXPECT_EQ(d.player_info[1].player_name, "second");
         // An unset string in a nested message stays absent rather than empty.
         EXPECT_FALSE(d.player_info[1].hero_name);
         EXPECT_EQ(d.leagueid, 4);
         ASSERT_EQ(d.picks_bans.size(), 1u);
         EXPECT_EQ(d.picks_bans[0].is_pick, false);
         EXPECT_EQ(d.picks_bans[0].team, 3);
         EXPECT_EQ(d.picks_bans[0].hero_id, 17);
         EXPECT_EQ(d.radiant_team_id, 8);
         EXPECT_EQ(d.dire_team_id, 9);
         EXPECT_EQ(d.radiant_team_tag, "R");
         EXPECT_EQ(d.dire_team_tag, "D");
         EXPECT_EQ(d.end_time, 12);
       }},
      {"round_start_ticks packed and single",
       ProtoWriter().message(4, ProtoWriter().message(5, ProtoWriter().packed(1, {10, 20}).uint(1, 30).sint_plain(1, -1).packed(1, {40}))),
       [](const CDemoFileInfo& i) {
         ASSERT_TRUE(i.game_info && i.game_info->cs);
         // Packed and single encodings of field 1 append in the order written: packed 10 and 20,
         // single 30, single −1, packed 40.
         EXPECT_EQ(i.game_info->cs->round_start_ticks, (std::vector<int32_t>{10, 20, 30, -1, 40}));
       }},
      {"player name not UTF-8",
       ProtoWriter().message(4, ProtoWriter().message(4, ProtoWriter().message(4, ProtoWriter().bytes(2, {0xff})))),
       nullptr,
       kPrefix + "CPlayerInfo.player_name: CDotaGameInfo.player_info: CGameInfo.dota: "
                 "CDemoFileInfo.game_info: invalid string value: data is not UTF-8 encoded"},
      {"playback time as a varint", ProtoWriter().uint(1, 1), nullptr,
       kPrefix + "CDemoFileInfo.playback_time: invalid wire type: Varint (expected ThirtyTwoBit)"},
  });
}

TEST(CDemoPacket, Cases) {
  // Only field 3, data, is kept; a message without it leaves data absent, while a zero-length
  // field 3 gives a present empty vector.
  run<CDemoPacket>({
      {"fields 1 and 2 ignored", ProtoWriter().uint(1, 7).text(2, "x").bytes(3, {1, 2, 3}),
       [](const CDemoPacket& p) { EXPECT_EQ(p.data, (Bytes{1, 2, 3})); }},
      {"no data is absent, not empty", ProtoWriter().uint(1, 7),
       [](const CDemoPacket& p) { EXPECT_FALSE(p.data); }},
      {"empty data is present", ProtoWriter().bytes(3, {}),
       [](const CDemoPacket& p) { EXPECT_EQ(p.data, Bytes{}); }},
  });
}

TEST(CDemoFullPacket, Cases) {
  // Builds a string-table item with its key in field 1 and its data in field 2.
  const auto item = [](const char* key, Bytes data) { return ProtoWriter().text(1, key).bytes(2, data); };
  // Table a holds items k1 and k2 in field 2, clientside item c1 with empty data in field 3, and
  // flags 5 in field 4; items and clientside items stay in separate lists.
  const auto table1 = ProtoWriter().text(1, "a").message(2, item("k1", {1})).message(3, item("c1", {})).message(2, item("k2", {2})).uint(4, 5);
  const auto table2 = ProtoWriter().text(1, "b");
  // The snapshot in field 1 appears twice, around the packet in field 2; tables from both
  // occurrences are appended, giving a then b.
  run<CDemoFullPacket>({
      {"snapshot given twice merges its tables",
       ProtoWriter().message(1, ProtoWriter().message(1, table1)).message(2, ProtoWriter().bytes(3, {9})).message(1, ProtoWriter().message(1, table2)),
       [](const CDemoFullPacket& f) {
         ASSERT_TRUE(f.string_table);
         const auto& tables = f.string_table->tables;
         ASSERT_EQ(tables.size(), 2u);
         EXPECT_EQ(tables[0].table_name, "a");
         EXPECT_EQ(tables[1].table_name, "b");
         EXPECT_EQ(tables[0].table_flags, 5);
         ASSERT_EQ(tables[0].items.size(), 2u);
         EXPECT_EQ(tables[0].items[0].str, "k1");
         EXPECT_EQ(tables[0].items[1].data, Bytes{2});
         ASSERT_EQ(tables[0].items_clientside.size(), 1u);
         EXPECT_EQ(tables[0].items_clientside[0].str, "c1");
         // An item written with empty data reads back as a present empty vector.
         EXPECT_EQ(tables[0].items_clientside[0].data, Bytes{});
         ASSERT_TRUE(f.packet);
         EXPECT_EQ(f.packet->data, Bytes{9});
       }},
      {"empty", {}, [](const CDemoFullPacket& f) { EXPECT_FALSE(f.string_table || f.packet); }},
  });
}

}  // namespace
}  // namespace vesk_proto::proto
