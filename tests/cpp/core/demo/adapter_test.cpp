/*
 * Tests CitadelAdapter, which handles demo commands and the bit-packed messages inside packets. It
 * installs serializers, class info, string tables and the tick interval into a ParserState, and it
 * queues selected game events. The helpers build packets with BitWriter and protobuf bodies with
 * ProtoWriter. Each case uses a fresh Fixture, so no state carries over between cases, and results
 * are compared as error text, with "ok" for success. Event collection stays off until
 * enable_event_types is called, and descriptor lists seen earlier in a packet name later legacy
 * events.
 */
#include "core/demo/adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/proto_writer.h"
#include "zentrel/bit_writer.h"

namespace vesk::demo::adapter {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::BitWriter;
using vesk_test::ProtoWriter;
using zentrel::playback::CommandContext;
using zentrel::playback::ParserState;

struct Msg {
  uint32_t type;
  Bytes payload;
};

// Writes one packet message as a ubitvar type, a varint payload length, then the payload bytes. No
// padding is added between messages, so later payloads can start mid-byte.
BitWriter& put(BitWriter& w, const Msg& m) {
  w.ubitvar(m.type).varint(m.payload.size());
  for (uint8_t b : m.payload) w.byte(b);
  return w;
}
Bytes packet(const std::vector<Msg>& msgs) {
  BitWriter w;
  for (const auto& m : msgs) put(w, m);
  return w.data();
}
// Wraps packet data in field 3 of a protobuf body, the form that command kind 8 takes in the
// QueuedEvents test.
Bytes packet_body(const Bytes& data) { return ProtoWriter().bytes(3, data); }

// A minimal kill message body with field 1 set to 4.
const Bytes kKill = ProtoWriter().uint(1, 4);
const Bytes kBad = {0x0a, 0x05};  // a length running past the end: fails in any message
// A user-message wrapper with an optional type in field 1 and the inner bytes in field 2. Leaving
// the type out exercises the case with no type.
Bytes wrapper(std::optional<uint32_t> type, const Bytes& data) {
  ProtoWriter w;
  if (type) w.uint(1, *type);
  return w.bytes(2, data);
}
// One descriptor with id 3, name dota_round and a single key named k.
const Bytes kDescriptors =
    ProtoWriter().message(1, ProtoWriter().uint(1, 3).text(2, "dota_round").message(3, ProtoWriter().text(2, "k")));
// A legacy event that refers to descriptor 3 with one key value of 9. It decodes to {k: "9"} once
// kDescriptors has been seen in the same adapter.
const Bytes kLegacy = ProtoWriter().uint(2, 3).message(3, ProtoWriter().uint(4, 9));

// An adapter and a fresh state with a context over it.
struct Fixture {
  ParserState state;
  // ctx is built from state, and members initialise in declaration order, so state must stay
  // declared first.
  CommandContext ctx{state, zentrel::DecodeLimits{}};
  CitadelAdapter adapter;

  // The default tick is 7. The event tests pass 42 to check the tick stamped on queued events.
  Result<void> packet(const Bytes& data, int32_t tick = 7) { return adapter.handle_packet(data, tick, ctx); }
};

// Maps success to "ok", so outcomes compare as plain strings.
std::string outcome(const Result<void>& r) { return r ? "ok" : r.error().to_string(); }

// These command kinds must return ok for a junk 0xff 0xff body and leave the state as it was:
// nothing installed, no string tables and a tick still at -1.
TEST(CitadelAdapter, CommandsWithoutActionTouchNothing) {
  for (int32_t kind : {0, 1, 2, 3, 6, 9, 10, 11, 12, 14, 20, 63}) {
    Fixture f;
    EXPECT_EQ(outcome(f.adapter.handle_command(kind, 3, Bytes{0xff, 0xff}, f.ctx)), "ok") << kind;
    EXPECT_FALSE(f.state.serializers_installed || f.state.class_info_installed) << kind;
    EXPECT_TRUE(f.state.string_tables.tables().empty()) << kind;
    EXPECT_EQ(f.state.tick, -1) << kind;
  }
}

// Send tables (kind 4) install serializers only when their data field yields a varint prefix. Ten
// 0xff bytes are accepted, while a lone 0x80 or empty data fails for want of another byte. Kind 5
// with an empty body still marks class info as installed, and kind 13 without a packet returns ok
// and installs nothing.
TEST(CitadelAdapter, SignOnCommands) {
  const Bytes ten_ff(10, 0xff);
  Bytes long_prefix = ten_ff;
  const struct {
    const char* name;
    int32_t kind;
    Bytes body;
    std::string outcome;
    bool serializers;
    bool classes;
  } cases[] = {
      {"send tables, data a lone continuation byte", 4, ProtoWriter().bytes(1, {0x80}), 
       "unexpected end of data: needed 8 bits, have 0", false, false},
      {"send tables, empty body", 4, {}, "unexpected end of data: needed 8 bits, have 0", false, false},
      {"send tables, empty data", 4, ProtoWriter().bytes(1, {}), "unexpected end of data: needed 8 bits, have 0",
       false, false},
      {"send tables after a ten-byte varint", 4, ProtoWriter().bytes(1, ten_ff), "ok", true, false},
      {"send tables after a one-byte varint", 4, ProtoWriter().bytes(1, {0x00}), "ok", true, false},
      {"send tables that do not decode", 4, {0x0a, 0x05},
       "protobuf decode error: failed to decode Protobuf message: CDemoSendTables.data: buffer underflow",
       false, false},
      {"class information without classes", 5, {}, "ok", false, true},
      {"packet that does not decode", 7, {0x1a, 0x05},
       "protobuf decode error: failed to decode Protobuf message: CDemoPacket.data: buffer underflow", false,
       false},
      {"full packet without a packet", 13, {}, "ok", false, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    EXPECT_EQ(outcome(f.adapter.handle_command(c.kind, 0, c.body, f.ctx)), c.outcome) << c.name;
    EXPECT_EQ(f.state.serializers_installed, c.serializers) << c.name;
    EXPECT_EQ(f.state.class_info_installed, c.classes) << c.name;
  }
}

// The config is one static object, shown by the same address coming back on a second call.
TEST(CitadelAdapter, FieldDecoderConfigIsConstant) {
  const auto& c = CitadelAdapter::field_decoder_config();
  EXPECT_FALSE(c.ammo_field.has_value());
  EXPECT_EQ(c.array_length_constants,
            (std::vector<std::pair<std::string, size_t>>{{"MAX_ABILITY_DRAFT_ABILITIES", 48},
                                                         {"DOTA_ABILITY_DRAFT_HEROES_PER_GAME", 10}}));
  EXPECT_EQ(c.pointer_types, (std::vector<std::string>{"CBodyComponentDCGBaseAnimating"}));
  EXPECT_EQ(c.serializer_vector_types,
            (std::vector<std::string>{"m_SpeechBubbles", "DOTA_CombatLogQueryProgress"}));
  EXPECT_TRUE(c.char_as_integer && c.pitch_yaw_angles && c.raw_precise_angles);
  EXPECT_EQ(&c, &CitadelAdapter::field_decoder_config());
}

// A remainder of at most eight bits is ignored. A longer one starts a message, so a 10-bit
// remainder fails needing 28 bits. Errors name the bit where the failing message began, and its
// type, None if the type itself was cut. The size limit is 67108864 bytes, so 67108865 fails. In
// the past-the-end case the first message takes 14 bits, so the second starts at bit 14 and needs
// 32 payload bits with only 12 left.
TEST(CitadelAdapter, PacketFraming) {
  const struct {
    const char* name;
    Bytes data;
    std::string outcome;
  } cases[] = {
      {"one byte is no message", {0xff}, "ok"},
      {"nine bytes: one message", packet({{40, ProtoWriter().uint(1, 5).uint(1, 6).uint(1, 7)}}), "ok"},
      {"eight trailing bits ignored", BitWriter().ubitvar(1).varint(0).ubitvar(16).varint(0).bits(0xff, 8).data(),
       "ok"},
      {"cut type", BitWriter().bits(0x30, 6).bits(0, 4).data(),
       "packet message at bit 0 (type None): unexpected end of data: needed 28 bits, have 10"},
      {"cut size", BitWriter().ubitvar(346).bits(0x80, 8).data(),
       "packet message at bit 0 (type Some(346)): unexpected end of data: needed 8 bits, have 2"},
      {"size over the limit", BitWriter().ubitvar(346).varint(67108865).bits(0, 8).data(),
       "packet message at bit 0 (type Some(346)): inner packet message exceeds decode limit: 67108865 > 67108864"},
      {"payload past the packet", BitWriter().ubitvar(1).varint(0).ubitvar(346).varint(4).byte(1).data(),
       "packet message at bit 14 (type Some(346)): unexpected end of data: needed 32 bits, have 12"},
      {"server info that does not decode", packet({{40, kBad}}),
       "protobuf decode error: failed to decode Protobuf message: CsvcMsgServerInfo.protocol: invalid wire "
       "type: LengthDelimited (expected Varint)"},
      {"zero tick interval", packet({{40, ProtoWriter().f32(13, 0.0f)}}), "parse error: invalid tick interval 0"},
  };
  for (const auto& c : cases) {
    Fixture f;
    EXPECT_EQ(outcome(f.packet(c.data)), c.outcome) << c.name;
  }
}

// A valid interval is stored both in the state and in the decode limits of the context.
TEST(CitadelAdapter, ServerInfoSetsTheTickInterval) {
  Fixture f;
  ASSERT_EQ(outcome(f.packet(packet({{40, ProtoWriter().f32(13, 0.015625f)}}))), "ok");
  EXPECT_EQ(f.state.tick_interval, 0.015625f);
  EXPECT_EQ(f.ctx.decode.tick_interval, 0.015625f);
}

// Both layouts must yield the same single userinfo table, so payload reading cannot rely on byte
// alignment.
TEST(CitadelAdapter, UnalignedPayloadReadsLikeAnAlignedOne) {
  const Bytes table = ProtoWriter().text(1, "userinfo").uint(2, 0).bytes(7, {});
  // Type 44 has a 10-bit type and an 8-bit size: alone its payload starts at bit 18; after a
  // skipped type-0 message (14 bits) at bit 32.
  const Bytes unaligned = packet({{44, table}});
  const Bytes aligned = packet({{0, {}}, {44, table}});
  for (const Bytes* data : {&unaligned, &aligned}) {
    Fixture f;
    ASSERT_EQ(outcome(f.packet(*data)), "ok");
    ASSERT_EQ(f.state.string_tables.tables().size(), 1u);
    EXPECT_EQ(f.state.string_tables.tables()[0].name, "userinfo");
  }
}

struct EventCase {
  const char* name;
  std::optional<EventTypes> enable;  // nullopt: collection stays off
  std::vector<Msg> messages;
  std::vector<std::pair<std::string, int32_t>> events;  // (name, message type)
  std::string outcome;
};

// With collection off, game messages are skipped without decoding, but descriptor lists (205) are
// still parsed and can fail. An empty set still decodes type-72 wrappers but queues nothing. A
// wrapper is queued under its inner type, and a wrapper without a type uses 0. Types with no name
// are skipped even when their bodies are bad, and events queued before a failure are kept.
TEST(CitadelAdapter, EventQueue) {
  const EventCase cases[] = {
      {"collection off: game messages are not decoded", std::nullopt,
       {{319, kBad}, {72, kBad}, {207, kBad}}, {}, "ok"},
      {"collection off: descriptor lists are read", std::nullopt, {{205, kBad}}, {},
       "protobuf decode error: failed to decode Protobuf message: CMsgSource1LegacyGameEventList.descriptors: "
       "buffer underflow"},
      {"empty set: nothing queued", EventTypes{}, {{319, kKill}, {72, wrapper(319, kKill)}, {207, kLegacy}}, {},
       "ok"},
      {"empty set: wrappers are still decoded", EventTypes{}, {{72, kBad}}, {},
       "protobuf decode error: failed to decode Protobuf message: CsvcMsgUserMessage.msg_type: invalid wire "
       "type: LengthDelimited (expected Varint)"},
      {"set {319}", EventTypes{319},
       {{72, wrapper(319, kKill)}, {319, kKill}, {207, kLegacy}, {72, wrapper(300, kKill)}},
       {{"k_EUserMsg_HeroKilled", 319}, {"k_EUserMsg_HeroKilled", 319}}, "ok"},
      {"set {0}: wrapper without a type", EventTypes{0}, {{72, wrapper(std::nullopt, kKill)}},
       {{"UserMessage_0", 0}}, "ok"},
      {"unnamed types are passed over", EventTypes{452, 40, 1}, {{452, kBad}, {1, kBad}}, {}, "ok"},
      {"named engine and base messages", EventTypes{450, 150}, {{450, {}}, {150, {}}},
       {{"GE_FireBullets", 450}, {"UM_HapticsManagerPulse", 150}}, "ok"},
      {"legacy events named through descriptors", EventTypes{207}, {{205, kDescriptors}, {207, kLegacy}},
       {{"dota_round", 207}}, "ok"},
      {"events before a failure stay queued", EventTypes{319}, {{319, kKill}, {72, kBad}},
       {{"k_EUserMsg_HeroKilled", 319}},
       "protobuf decode error: failed to decode Protobuf message: CsvcMsgUserMessage.msg_type: invalid wire "
       "type: LengthDelimited (expected Varint)"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Without this call collection stays off, which is the nullopt case.
    if (c.enable) f.adapter.enable_event_types(*c.enable);
    EXPECT_EQ(outcome(f.packet(packet(c.messages), 42)), c.outcome) << c.name;
    std::vector<std::pair<std::string, int32_t>> got;
    for (const auto& e : f.adapter.events) {
      got.emplace_back(e.name, e.message_type);
      EXPECT_EQ(e.tick, 42) << c.name;
    }
    EXPECT_EQ(got, c.events) << c.name;
  }
}

// Through command kind 8 the packet body is unwrapped, and the command's tick 11 is stamped on
// each event. Each event compares its name, decoded key map (legacy values as text), raw payload,
// tick and message type.
TEST(CitadelAdapter, QueuedEventsCarryTheirPayloadAndKeys) {
  Fixture f;
  f.adapter.enable_event_types({207, 319});
  ASSERT_EQ(outcome(f.adapter.handle_command(
                8, 11, packet_body(packet({{205, kDescriptors}, {207, kLegacy}, {72, wrapper(319, kKill)}})),
                f.ctx)),
            "ok");
  ASSERT_EQ(f.adapter.events.size(), 2u);
  EXPECT_EQ(f.adapter.events[0],
            (GameEvent{"dota_round", {{"k", "9"}}, kLegacy, 11, 207}));
  EXPECT_EQ(f.adapter.events[1], (GameEvent{"k_EUserMsg_HeroKilled", {}, kKill, 11, 319}));
}

// session_adapter carries over only the descriptor map. Queued events, the payload buffer, the
// event type set, the collection flag and skip_active_modifiers all come back empty or off, even
// though the source adapter had them set.
TEST(CitadelAdapter, SessionAdapterKeepsOnlyTheDescriptors) {
  Fixture f;
  f.adapter.enable_event_types({319});
  f.adapter.skip_active_modifiers = true;
  ASSERT_EQ(outcome(f.packet(packet({{205, kDescriptors}, {319, kKill}}))), "ok");
  const CitadelAdapter session = CitadelAdapter::session_adapter(f.adapter.descriptors);
  EXPECT_EQ(session.descriptors, f.adapter.descriptors);
  EXPECT_EQ(session.descriptors.at(3), (EventDescriptor{"dota_round", {"k"}}));
  EXPECT_TRUE(session.events.empty());
  EXPECT_TRUE(session.payload_buffer.empty());
  EXPECT_FALSE(session.event_types.has_value());
  EXPECT_FALSE(session.collect_events);
  EXPECT_FALSE(session.skip_active_modifiers);
}

}  // namespace
}  // namespace vesk::demo::adapter
