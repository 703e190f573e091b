/*
 * Tests the demo command helpers. user_message_name and message_name turn numeric message ids into
 * names, and float_text and key_value_text render values as text. record_descriptors fills an
 * EventDescriptors map, and legacy_event, user_message_event and message_event build GameEvent
 * records. Most inputs are written as protobuf wire bytes with ProtoWriter and decoded through
 * vesk_proto::wire::decode, so field numbering and absent-field defaults are exercised as well as
 * the helpers. Every test is table-driven and streams the case name or id into each failure
 * message.
 */
#include "core/demo/command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/proto_writer.h"

namespace vesk::demo::command {
namespace {

using Bytes = std::vector<uint8_t>;
using Keys = std::vector<std::pair<std::string, std::string>>;
using vesk_proto::proto::CMsgSource1LegacyGameEvent;
using vesk_proto::proto::CMsgSource1LegacyGameEventList;
using vesk_proto::proto::CsvcMsgUserMessage;
using vesk_test::ProtoWriter;
using KeyT = vesk_proto::proto::c_msg_source1_legacy_game_event::KeyT;

// user_message_name always yields a string. A listed id gives its name. Any other id, including 0
// and negatives, falls back to "UserMessage_" plus the decimal id, so -5 gives "UserMessage_-5".
TEST(UserMessageName, Cases) {
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {
      {300, "k_EUserMsg_Damage"},     {319, "k_EUserMsg_HeroKilled"},
      {346, "k_EUserMsg_GameOver"},   {301, "UserMessage_301"},
      {150, "UserMessage_150"},       {450, "UserMessage_450"},
      {0, "UserMessage_0"},           {-5, "UserMessage_-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(user_message_name(c.id), c.name) << c.id;
}

// message_name returns an optional with no fallback text. 301 has no name here even though
// user_message_name formats one for it, and ids such as 40, 72 and 207 also return empty.
TEST(MessageName, Cases) {
  const struct {
    int32_t type;
    const char* name;  // nullptr: no name
  } cases[] = {
      {319, "k_EUserMsg_HeroKilled"}, {300, "k_EUserMsg_Damage"}, {301, nullptr},
      {450, "GE_FireBullets"},        {452, nullptr},             {466, "GE_RemoveBullet"},
      {467, nullptr},                 {150, "UM_HapticsManagerPulse"},   {40, nullptr},
      {72, nullptr},                  {207, nullptr},             {0, nullptr},
  };
  for (const auto& c : cases) {
    const auto name = message_name(c.type);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.type;
    } else {
      // ASSERT rather than EXPECT, so an empty optional ends the test before it is dereferenced on
      // the next line.
      ASSERT_TRUE(name.has_value()) << c.type;
      EXPECT_EQ(*name, c.name) << c.type;
    }
  }
}

// The expected texts show plain decimal with no exponent and the shortest digits that read back to
// the same float: 0.1f prints "0.1" and 123.456f prints "123.456", while 1e20f prints all 21
// digits. Whole values carry no fraction, so 3.0f gives "3". Negative zero keeps its sign, NaN of
// either sign prints "NaN", and the infinities print "inf" and "-inf".
TEST(FloatText, Cases) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "1"},
      {0.25f, "0.25"},
      {3.0f, "3"},
      {0.1f, "0.1"},
      {16777216.0f, "16777216"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {123.456f, "123.456"},
      {1e20f, "100000000000000000000"},
      {1e-45f, "0.000000000000000000000000000000000000000000001"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  // The failure message streams the expected text instead of the value, because NaN does not print
  // usefully.
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

// key_value_text picks the first field that is set, not the one the type tag names. The cases pin
// string over long, float over long, long over short and short over bool. A key with nothing set
// renders as an empty string, and uint64 keeps its full unsigned range.
TEST(KeyValueText, FirstPresentFieldDecides) {
  auto key = [](auto fill) {
    KeyT k;
    k.type = 99;  // never consulted
    fill(k);
    return k;
  };
  const struct {
    const char* name;
    KeyT key;
    const char* text;
  } cases[] = {
      {"string before all", key([](KeyT& k) { k.val_string = "abc", k.val_long = 4; }), "abc"},
      {"float", key([](KeyT& k) { k.val_float = 3.0f, k.val_long = 4; }), "3"},
      {"long", key([](KeyT& k) { k.val_long = -7, k.val_short = 1; }), "-7"},
      {"short before bool", key([](KeyT& k) { k.val_short = 7, k.val_bool = true; }), "7"},
      {"byte", key([](KeyT& k) { k.val_byte = 200; }), "200"},
      {"bool false", key([](KeyT& k) { k.val_bool = false; }), "false"},
      {"bool true", key([](KeyT& k) { k.val_bool = true; }), "true"},
      {"uint64", key([](KeyT& k) { k.val_uint64 = 18446744073709551615ull; }),
       "18446744073709551615"},
      {"none", key([](KeyT&) {}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key_value_text(c.key), c.text) << c.name;
}

// Decodes builder bytes as a descriptor list. A decode failure is recorded with EXPECT because the
// helper has to return a value.
CMsgSource1LegacyGameEventList descriptor_list(const ProtoWriter& body) {
  auto list = vesk_proto::wire::decode<CMsgSource1LegacyGameEventList>(body.bytes());
  EXPECT_TRUE(list.has_value());
  return *list;
}

// Writes one descriptor with the id in field 1, the name in field 2, and a field-3 message for
// each key holding type 1 and the key name in field 2.
ProtoWriter descriptor(int32_t id, const char* name, std::vector<const char*> keys) {
  ProtoWriter d;
  d.uint(1, static_cast<uint32_t>(id)).text(2, name);
  for (const char* k : keys) d.message(3, ProtoWriter().uint(1, 1).text(2, k));
  return d;
}

// Entries are keyed by id and replaced whole. The second call swaps id 5's name and key list and
// leaves id 6 alone. A descriptor with no id or name lands at id 0 with an empty name, and its key
// message that lacks field 2 becomes one empty key name, so the map ends with three entries.
TEST(RecordDescriptors, LaterIdReplacesEarlierAndAbsentFieldsAreEmpty) {
  EventDescriptors map;
  record_descriptors(descriptor_list(ProtoWriter()
                                         .message(1, descriptor(5, "first", {"a"}))
                                         .message(1, descriptor(6, "six", {}))),
                     map);
  record_descriptors(
      descriptor_list(ProtoWriter()
                          .message(1, descriptor(5, "second", {"x", "y"}))
                          .message(1, ProtoWriter().message(3, ProtoWriter().uint(1, 2)))),
      map);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(5), (EventDescriptor{"second", {"x", "y"}}));
  EXPECT_EQ(map.at(6), (EventDescriptor{"six", {}}));
  EXPECT_EQ(map.at(0), (EventDescriptor{"", {""}}));  // no id, no name, a key without a name
}

// The name comes from the descriptor when the id has one, even over the message's own field 1.
// Without one, the message's own name is used, and failing that "event_<id>", with a missing id
// read as 0. Keys pair descriptor key names with the message's values by position and stop at the
// shorter list. Descriptor 42 has three names but two values, so "weapon" is dropped; descriptor 7
// has one name, so "gun" is dropped.
TEST(LegacyEvent, NamingAndKeys) {
  EventDescriptors map;
  map[42] = EventDescriptor{"player_death", {"userid", "attacker", "weapon"}};
  map[7] = EventDescriptor{"one_key", {"only"}};
  // Each case copies two_keys and appends to it, so the keys come first on the wire. The decoded
  // result does not depend on that field order.
  const ProtoWriter two_keys = ProtoWriter()
                                   .message(3, ProtoWriter().uint(4, 3))
                                   .message(3, ProtoWriter().text(2, "gun"));
  const struct {
    const char* name;
    ProtoWriter message;
    const char* event_name;
    Keys keys;
  } cases[] = {
      {"no descriptor, no name", ProtoWriter().uint(2, 43), "event_43", {}},
      {"no descriptor, own name", ProtoWriter().text(1, "custom").uint(2, 43), "custom", {}},
      {"no id at all", ProtoWriter(), "event_0", {}},
      {"descriptor name wins", ProtoWriter(two_keys).text(1, "ignored").uint(2, 42),
       "player_death", {{"userid", "3"}, {"attacker", "gun"}}},
      {"fewer descriptor keys", ProtoWriter(two_keys).uint(2, 7), "one_key", {{"only", "3"}}},
  };
  for (const auto& c : cases) {
    const auto message = vesk_proto::wire::decode<CMsgSource1LegacyGameEvent>(c.message.bytes());
    ASSERT_TRUE(message.has_value()) << c.name;
    // The payload is expected to equal the raw bytes passed in, the tick is the one passed (12),
    // and message_type is 207 for every legacy event.
    const GameEvent event = legacy_event(*message, c.message.bytes(), map, 12);
    EXPECT_EQ(event.name, c.event_name) << c.name;
    EXPECT_EQ(event.keys, c.keys) << c.name;
    EXPECT_EQ(event.payload, c.message.bytes()) << c.name;
    EXPECT_EQ(event.tick, 12) << c.name;
    EXPECT_EQ(event.message_type, 207) << c.name;
  }
}

// The wrapper's field 1 gives the type and field 2 the payload, and the name comes from
// user_message_name. That gives "UserMessage_150" even where message_name has its own name, and
// "UserMessage_0" when the type is missing. Keys stay empty in every case.
TEST(UserMessageEvent, Cases) {
  const struct {
    const char* name;
    ProtoWriter wrapper;
    const char* event_name;
    int32_t type;
    Bytes payload;
  } cases[] = {
      {"game message", ProtoWriter().uint(1, 300).bytes(2, {1, 2}), "k_EUserMsg_Damage", 300,
       {1, 2}},
      {"unassigned id", ProtoWriter().uint(1, 301).bytes(2, {}), "UserMessage_301", 301, {}},
      {"engine base message", ProtoWriter().uint(1, 150), "UserMessage_150", 150, {}},
      {"no type", ProtoWriter().bytes(2, {9}), "UserMessage_0", 0, {9}},
  };
  for (const auto& c : cases) {
    auto wrapper = vesk_proto::wire::decode<CsvcMsgUserMessage>(c.wrapper.bytes());
    ASSERT_TRUE(wrapper.has_value()) << c.name;
    const GameEvent event = user_message_event(std::move(*wrapper), 5);
    EXPECT_EQ(event, (GameEvent{c.event_name, {}, c.payload, 5, c.type})) << c.name;
  }
}

// Name and type are taken as given and the payload is copied out of a const vector, with no keys.
TEST(MessageEvent, CopiesThePayload) {
  const Bytes payload{8, 1};
  EXPECT_EQ(message_event("GE_FireBullets", 450, payload, 3),
            (GameEvent{"GE_FireBullets", {}, {8, 1}, 3, 450}));
}

}  // namespace
}  // namespace vesk::demo::command
