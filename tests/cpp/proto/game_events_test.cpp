/*
 * Tests decoding of the game-event list, single game events and the user-message wrapper from
 * bytes built field by field with ProtoWriter. Each test decodes with wire::decode into the
 * generated struct and checks which fields are present and what they hold. Repeated sub-messages
 * keep their wire order, unknown field numbers are skipped, and an absent field stays distinct
 * from one holding zero or an empty value. A failure returns an error whose text names the failing
 * field first, then each enclosing message field outward, then the cause.
 */
#include "proto/game_events.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/proto_checks.h"
#include "support/proto_writer.h"

namespace vesk_proto::proto {
namespace {

using namespace vesk_test;  // ProtoWriter and the shared message-reader checks


// The shared table check runs on each message and nested key type. The number checks then fix
// CMsgSource1LegacyGameEvent, its KeyT and CsvcMsgUserMessage to the numbers the decode tests
// below write, so KeyT numbers 9 and 10 are unknown and get skipped.
TEST(GameEventsFieldTables, NumbersAndNames) {
  expect_sound_table<CMsgSource1LegacyGameEventList>();
  expect_sound_table<c_msg_source1_legacy_game_event_list::DescriptorT>();
  expect_sound_table<c_msg_source1_legacy_game_event_list::KeyT>();
  expect_sound_table<CMsgSource1LegacyGameEvent>();
  expect_sound_table<c_msg_source1_legacy_game_event::KeyT>();
  expect_sound_table<CsvcMsgUserMessage>();
  EXPECT_EQ(field_numbers<CMsgSource1LegacyGameEvent>(), range(1, 5));
  EXPECT_EQ(field_numbers<c_msg_source1_legacy_game_event::KeyT>(), range(1, 8));
  EXPECT_EQ(field_numbers<CsvcMsgUserMessage>(), range(1, 3));
}

TEST(CMsgSource1LegacyGameEventList, DecodesDescriptorsInOrder) {
  ProtoWriter first;
  // The first descriptor carries eventid 5, a name and three keys. The last key has only a type,
  // so its name must come back absent.
  first.uint(1, 5)
      .text(2, "player_death")
      .message(3, ProtoWriter().uint(1, 4).text(2, "userid"))
      .message(3, ProtoWriter().uint(1, 1).text(2, "weapon"))
      .message(3, ProtoWriter().uint(1, 2));
  ProtoWriter w;
  // Three descriptors follow: the full one, a second that reuses eventid 5, and an empty message.
  // The empty body still yields an entry, with every field absent.
  w.message(1, first).message(1, ProtoWriter().uint(1, 5).text(2, "again")).message(1, ProtoWriter());
  auto decoded = wire::decode<CMsgSource1LegacyGameEventList>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& d = decoded->descriptors;
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].eventid, 5);
  EXPECT_EQ(d[0].name, "player_death");
  ASSERT_EQ(d[0].keys.size(), 3u);
  EXPECT_EQ(d[0].keys[0].type, 4);
  EXPECT_EQ(d[0].keys[0].name, "userid");
  EXPECT_EQ(d[0].keys[1].name, "weapon");
  EXPECT_EQ(d[0].keys[2].type, 2);
  // A string that was never written is absent, not an empty string.
  EXPECT_FALSE(d[0].keys[2].name);
  EXPECT_EQ(d[1].eventid, 5);  // same id twice: both kept, in order
  EXPECT_EQ(d[1].name, "again");
  EXPECT_TRUE(d[1].keys.empty());
  EXPECT_FALSE(d[2].eventid);
  EXPECT_FALSE(d[2].name);
}

TEST(CMsgSource1LegacyGameEvent, DecodesKeyValues) {
  ProtoWriter w;
  // Eight key messages go into field 3, and event fields 4 and 5 come after them. The last key
  // holds only numbers KeyT does not read.
  w.text(1, "player_death")
      .uint(2, 5)
      .message(3, ProtoWriter().uint(1, 1).text(2, "ak").sint_plain(4, -3))
      .message(3, ProtoWriter().f32(3, 0.25f))
      .message(3, ProtoWriter().sint_plain(4, -100000))
      .message(3, ProtoWriter().uint(5, 7).uint(6, 255))
      .message(3, ProtoWriter().uint(7, 2))
      .message(3, ProtoWriter().uint(8, 0xFFFFFFFFFFFFFFFFull))
      .message(3, ProtoWriter())
      .message(3, ProtoWriter().uint(9, 1).text(10, "skipped"))
      .uint(4, 12345)
      .uint(5, 1);
  auto decoded = wire::decode<CMsgSource1LegacyGameEvent>(w.bytes());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  const auto& e = *decoded;
  EXPECT_EQ(e.event_name, "player_death");
  EXPECT_EQ(e.eventid, 5);
  EXPECT_EQ(e.server_tick, 12345);
  EXPECT_EQ(e.passthrough, 1);
  // Each field-3 message becomes one entry, including the empty one and the one with only unknown
  // fields.
  ASSERT_EQ(e.keys.size(), 8u);
  EXPECT_EQ(e.keys[0].type, 1);
  EXPECT_EQ(e.keys[0].val_string, "ak");
  EXPECT_EQ(e.keys[0].val_long, -3);  // both values held
  EXPECT_EQ(e.keys[1].val_float, 0.25f);
  EXPECT_EQ(e.keys[2].val_long, -100000);  // ten-byte negative varint, low 32 bits
  EXPECT_EQ(e.keys[3].val_short, 7);
  EXPECT_EQ(e.keys[3].val_byte, 255);
  EXPECT_EQ(e.keys[4].val_bool, true);  // varint 2
  // The all-ones value survives in val_uint64 with all 64 bits intact.
  EXPECT_EQ(e.keys[5].val_uint64, 0xFFFFFFFFFFFFFFFFull);
  const auto& empty = e.keys[6];
  EXPECT_FALSE(empty.type || empty.val_string || empty.val_float || empty.val_long || empty.val_short ||
               empty.val_byte || empty.val_bool || empty.val_uint64);
  // Fields 9 and 10 are skipped, so this entry has even type absent.
  EXPECT_FALSE(e.keys[7].type);
}

// A name alone decodes. eventid stays absent rather than defaulting to zero, and keys stays empty.
TEST(CMsgSource1LegacyGameEvent, WithoutEventId) {
  auto decoded = wire::decode<CMsgSource1LegacyGameEvent>(ProtoWriter().text(1, "round_start").bytes());
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->eventid);
  EXPECT_EQ(decoded->event_name, "round_start");
  EXPECT_TRUE(decoded->keys.empty());
}

// msg_data is kept as raw bytes, not parsed. The three decodes tell apart a present value, an
// absent field and a present zero-length value.
TEST(CsvcMsgUserMessage, DataPresence) {
  auto with =
      wire::decode<CsvcMsgUserMessage>(ProtoWriter().uint(1, 319).bytes(2, {8, 1}).uint(3, 4).bytes());
  ASSERT_TRUE(with);
  EXPECT_EQ(with->msg_type, 319);
  EXPECT_EQ(with->msg_data, (wire::Bytes{8, 1}));
  EXPECT_EQ(with->passthrough, 4);

  auto without = wire::decode<CsvcMsgUserMessage>(ProtoWriter().uint(1, 300).bytes());
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->msg_data);  // absent, not empty

  // bytes(2, {}) writes the key and a zero length, and that alone makes msg_data present.
  auto empty = wire::decode<CsvcMsgUserMessage>(ProtoWriter().bytes(2, {}).bytes());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->msg_type);
  ASSERT_TRUE(empty->msg_data);
  EXPECT_TRUE(empty->msg_data->empty());
}

// Zero input bytes decode successfully for each type, leaving repeated fields empty and optional
// fields absent.
TEST(GameEvents, EmptyPayloadHasEveryFieldAbsent) {
  auto list = wire::decode<CMsgSource1LegacyGameEventList>({});
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->descriptors.empty());
  auto event = wire::decode<CMsgSource1LegacyGameEvent>({});
  ASSERT_TRUE(event);
  EXPECT_FALSE(event->event_name);
  EXPECT_FALSE(event->server_tick);
  auto wrapper = wire::decode<CsvcMsgUserMessage>({});
  ASSERT_TRUE(wrapper);
  EXPECT_FALSE(wrapper->msg_type);
}

TEST(CMsgSource1LegacyGameEventList, Errors) {
  // Each case pairs a label, the input and the exact error text. In "descriptor cut" the
  // descriptor key announces 4 bytes, but only the 2 bytes of uint(1, 1) follow. The underflow is
  // therefore charged to the descriptors field itself, before any inner field is read.
  expect_errors<CMsgSource1LegacyGameEventList>({
      {"key name not UTF-8",
       ProtoWriter().message(1, ProtoWriter().message(3, ProtoWriter().text(2, "\xfe"))),
       "KeyT.name: DescriptorT.keys: CMsgSource1LegacyGameEventList.descriptors: invalid string value: "
       "data is not UTF-8 encoded"},
      {"event id as fixed32", ProtoWriter().message(1, ProtoWriter().fixed32(1, 5)),
       "DescriptorT.eventid: CMsgSource1LegacyGameEventList.descriptors: invalid wire type: ThirtyTwoBit "
       "(expected Varint)"},
      {"descriptor cut", ProtoWriter().key(1, 2).varint(4).uint(1, 1),
       "CMsgSource1LegacyGameEventList.descriptors: buffer underflow"},
  });
}

TEST(CMsgSource1LegacyGameEvent, Errors) {
  // A field sent with a wire type other than its declared one fails at that field. In "server tick
  // cut" the lone byte 0x81 has its continuation bit set and nothing after it. That is reported as
  // an invalid varint, not as a buffer underflow.
  expect_errors<CMsgSource1LegacyGameEvent>({
      {"float as varint", ProtoWriter().uint(2, 1).message(3, ProtoWriter().uint(3, 1)),
       "KeyT.val_float: CMsgSource1LegacyGameEvent.keys: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"uint64 as fixed64", ProtoWriter().message(3, ProtoWriter().fixed64(8, 1)),
       "KeyT.val_uint64: CMsgSource1LegacyGameEvent.keys: invalid wire type: SixtyFourBit (expected Varint)"},
      {"string value not UTF-8", ProtoWriter().message(3, ProtoWriter().text(2, "a\xc0\xaf")),
       "KeyT.val_string: CMsgSource1LegacyGameEvent.keys: invalid string value: data is not UTF-8 encoded"},
      {"event name as varint", ProtoWriter().uint(1, 0),
       "CMsgSource1LegacyGameEvent.event_name: invalid wire type: Varint (expected LengthDelimited)"},
      {"server tick cut", ProtoWriter().key(4, 0).raw({0x81}),
       "CMsgSource1LegacyGameEvent.server_tick: invalid varint"},
  });
}

TEST(CsvcMsgUserMessage, Errors) {
  // In "data cut" the length says 2 but only one byte follows. The byte 0x0e is field 1 with wire
  // type 6 (1 << 3 | 6). Wire type 6 does not exist, so decoding stops at the tag and the error
  // names no field.
  expect_errors<CsvcMsgUserMessage>({
      {"type as text", ProtoWriter().text(1, "300"),
       "CsvcMsgUserMessage.msg_type: invalid wire type: LengthDelimited (expected Varint)"},
      {"data cut", ProtoWriter().uint(1, 300).key(2, 2).varint(2).raw({1}),
       "CsvcMsgUserMessage.msg_data: buffer underflow"},
      {"wire type 6", ProtoWriter().raw({0x0e}), "invalid wire type value: 6"},
  });
}

}  // namespace
}  // namespace vesk_proto::proto
