/*
 * Checks the path from demo events to the six summary tables. decode_match_info takes the first
 * event of type 316 and unwraps its match_details and then its match_info. build_summary turns
 * that match and a roster into tables, and decode_summary does both after scanning a demo file.
 * The helpers build the nested protobuf bytes by hand with ProtoWriter, so each failure case can
 * drop or break one layer.
 */
#include "core/summary/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "support/proto_writer.h"
#include "table_access.h"
#include "zentrel/bit_writer.h"

namespace vesk::summary {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk::demo::parser::GameEvent;
using vesk_test::BitWriter;
using vesk_test::DemoBuilder;
using vesk_test::ProtoWriter;

// A match with one player (slot 1, hero 6, account 1) and one objective.
ProtoWriter match_info() {
  ProtoWriter player;
  player.uint(1, 1).uint(2, 1).uint(12, 6).uint(13, 40);
  player.message(5, ProtoWriter().uint(1, 300).uint(14, 2).message(40, ProtoWriter().uint(1, 1).uint(4, 100)));
  return ProtoWriter().uint(1, 1800).message(4, player).message(11, ProtoWriter().uint(2, 900).uint(9, 3));
}
Bytes metadata(const ProtoWriter& info) { return ProtoWriter().uint(1, 5).message(2, info); }
Bytes details(const Bytes& metadata) { return ProtoWriter().bytes(1, metadata).uint(2, 9); }

// Every event carries the same name, so only the numeric type decides whether an event is read.
GameEvent event(int32_t type, Bytes payload, int32_t tick = 10) {
  return GameEvent{"k_EUserMsg_PostMatchDetails", {}, std::move(payload), tick, type};
}

// The type-346 event is skipped, and only the first 316 event is decoded. That is why the duration
// is 1800, not 2400.
TEST(DecodeMatchInfo, FirstPostMatchMessage) {
  ProtoWriter second = ProtoWriter().uint(1, 2400);
  const std::vector<GameEvent> events = {event(346, {8, 2}), event(316, details(metadata(match_info()))),
                                         event(316, details(metadata(second)))};
  auto match = decode_match_info(events);
  ASSERT_TRUE(match) << match.error();
  EXPECT_EQ(match->duration_s, 1800u);
  ASSERT_EQ(match->players.size(), 1u);
  EXPECT_EQ(match->players[0].hero_id, 6u);
}

// A malformed field that the tables never use still fails, because the whole match_info message is
// decoded. The last case shows that a broken first message is not rescued by a valid later one.
TEST(DecodeMatchInfo, Failures) {
  const Bytes truncated_info = ProtoWriter().uint(1, 1).raw({0x22, 0x05, 0x08});  // players cut short
  const Bytes bad_unused_field = ProtoWriter().raw({0x2d, 0x01});  // start_time as fixed32
  struct Case {
    const char* name;
    std::vector<GameEvent> events;
    const char* error;
  };
  const Case cases[] = {
      {"no events", {}, "no PostMatchDetails event found in demo"},
      {"other types only", {event(346, {8, 2})}, "no PostMatchDetails event found in demo"},
      {"empty payload", {event(316, {})}, "PostMatchDetails has no match_details bytes"},
      {"payload without match_details", {event(316, ProtoWriter().uint(2, 1))},
       "PostMatchDetails has no match_details bytes"},
      {"payload does not decode", {event(316, {0x0a, 0x05, 0x01})},
       "failed to decode PostMatchDetails: failed to decode Protobuf message: "
       "CCitadelUserMsgPostMatchDetails.match_details: buffer underflow"},
      {"empty match_details", {event(316, ProtoWriter().bytes(1, {}))}, "match metadata has no match_info"},
      {"metadata without match_info", {event(316, details(ProtoWriter().uint(1, 5)))},
       "match metadata has no match_info"},
      {"metadata does not decode", {event(316, details(ProtoWriter().bytes(2, truncated_info)))},
       "failed to decode match metadata: failed to decode Protobuf message: MatchInfo.players: "
       "CMsgMatchMetaDataContents.match_info: buffer underflow"},
      {"a field the summary never reads is malformed", {event(316, details(ProtoWriter().bytes(2, bad_unused_field)))},
       "failed to decode match metadata: failed to decode Protobuf message: MatchInfo.start_time: "
       "CMsgMatchMetaDataContents.match_info: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"only the first message counts",
       {event(316, {}), event(316, details(metadata(match_info())))}, "PostMatchDetails has no match_details bytes"},
  };
  for (const Case& c : cases) {
    auto match = decode_match_info(c.events);
    ASSERT_FALSE(match) << c.name;
    EXPECT_EQ(match.error(), c.error) << c.name;
  }
}

// With no damage matrix, the damage table is empty but keeps all 11 columns, and healing keeps its
// 10. A matrix with a repeated sample time makes build_summary fail with the damage error,
// prefixed by "failed to build summary: ".
TEST(BuildSummary, SixTablesAndBuildFailures) {
  auto match = decode_match_info(std::vector<GameEvent>{event(316, details(metadata(match_info())))});
  ASSERT_TRUE(match);
  const Roster roster = build_roster(std::vector<std::optional<uint64_t>>{76561197960265729ull});  // account 1
  auto tables = build_summary(*match, roster);
  ASSERT_TRUE(tables) << tables.error();
  EXPECT_EQ(column<OptU64>(tables->last_hits, "steam_id"), (OptU64{76561197960265729ull}));
  EXPECT_EQ(column<U32>(tables->snapshots, "player_gold"), (U32{100}));
  EXPECT_EQ(column<OptI32>(tables->gold_sources, "source_id"), (OptI32{1}));
  EXPECT_EQ(column<I32>(tables->objectives, "team_objective_id"), (I32{3}));
  EXPECT_EQ(tables->damage.height(), 0u);
  EXPECT_EQ(tables->damage.columns().size(), 11u);
  EXPECT_EQ(tables->healing.columns().size(), 10u);

  match->damage_matrix.emplace().sample_time_s = {60, 60};
  auto refused = build_summary(*match, roster);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "failed to build summary: damage matrix sample times are not strictly increasing");
}

// A demo whose only packet carries `messages` (type, payload) at tick 5.
Bytes demo_with(const std::vector<std::pair<uint32_t, Bytes>>& messages) {
  // Messages are written back to back, each as a bit-varint type, a varint length and then the
  // payload bytes.
  BitWriter bits;
  for (const auto& [type, payload] : messages) {
    bits.ubitvar(type).varint(payload.size());
    for (uint8_t b : payload) bits.byte(b);
  }
  return DemoBuilder().command(7, 5, ProtoWriter().bytes(3, bits.data())).bytes();
}

// Scanning the demo finds the wrapped 316 event, and the player's last_hits of 40 comes through. A
// demo without such an event fails with a plain string. A file cut 3 bytes short fails with a
// vesk::error::Error instead, so callers can tell a missing event from a broken demo.
TEST(DecodeSummary, ScansTheDemo) {
  const Bytes payload = details(metadata(match_info()));
  const Bytes wrapped = ProtoWriter().uint(1, 316).bytes(2, payload);
  const Bytes file = demo_with({{72, wrapped}});
  vesk::demo::parser::Parser parser(file);
  auto tables = decode_summary(parser, Roster{});
  ASSERT_TRUE(tables);
  EXPECT_EQ(column<U32>(tables->last_hits, "last_hits"), (U32{40}));

  const Bytes none = demo_with({{72, ProtoWriter().uint(1, 346).bytes(2, {8, 2})}});
  vesk::demo::parser::Parser without(none);
  auto missing = decode_summary(without, Roster{});
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing.error()));
  EXPECT_EQ(std::get<std::string>(missing.error()), "no PostMatchDetails event found in demo");

  Bytes cut = file;
  cut.resize(cut.size() - 3);
  vesk::demo::parser::Parser broken(cut);
  auto failed = decode_summary(broken, Roster{});
  ASSERT_FALSE(failed);
  ASSERT_TRUE(std::holds_alternative<vesk::error::Error>(failed.error()));
}

}  // namespace
}  // namespace vesk::summary
