/*
 * Tests Parser::events_filtered, which walks a demo's commands, splits packet bodies into
 * bit-packed net messages and returns GameEvents whose type is in the requested set. Helpers build
 * the file with DemoBuilder, packet bodies with ProtoWriter and message streams with BitWriter.
 * The main table covers header checks, stop commands, compressed and full packets, user-message
 * wrappers (type 72) matched by their inner type, and legacy events (207) named from descriptor
 * lists (205) read earlier in the same scan. It also fixes the exact error text for cut or
 * malformed input. The last test calls process_packet_events directly to pin how a failing message
 * is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "support/demo_builder.h"
#include "support/proto_writer.h"
#include "zentrel/bit_writer.h"

namespace vesk::demo::parser {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::BitWriter;
using vesk_test::DemoBuilder;
using vesk_test::snappy_compressed;
using vesk_test::ProtoWriter;

// One net message before packing: its type and its payload bytes.
struct Msg {
  uint32_t type;
  Bytes payload;
};

// Net messages as a packet's bit stream: ubitvar type, varint size, payload bytes.
BitWriter messages(const std::vector<Msg>& msgs) {
  BitWriter w;
  for (const auto& m : msgs) {
    // The size is the payload's byte count. The payload bytes follow a bit-level header, so they
    // need not start on a byte boundary.
    w.ubitvar(m.type).varint(m.payload.size());
    for (uint8_t b : m.payload) w.byte(b);
  }
  return w;
}
Bytes packet(const std::vector<Msg>& msgs) { return messages(msgs).data(); }

// Puts the message stream into field 3, which the "packet that does not decode" error names
// CDemoPacket.data.
Bytes packet_body(const Bytes& data) { return ProtoWriter().bytes(3, data); }
Bytes full_packet_body(const Bytes& data) {
  // Nests a packet body in field 2, the form the full-packet command (kind 13) carries.
  return ProtoWriter().message(2, ProtoWriter().bytes(3, data));
}

// Fixed payloads for type 346 and type 314. Events are expected to carry them byte for byte.
const Bytes kGameOver = ProtoWriter().uint(1, 2);
const Bytes kChat = ProtoWriter().text(3, "gg");
// A user-message wrapper with the inner type in field 1 and the inner data in field 2, sent as net
// message 72.
Bytes wrapper(uint32_t type, const Bytes& data) { return ProtoWriter().uint(1, type).bytes(2, data); }
Bytes descriptors(int32_t id, const char* name, std::vector<const char*> keys) {
  ProtoWriter d;
  d.uint(1, static_cast<uint32_t>(id)).text(2, name);
  // Key messages here carry only a name in field 2, with no key type.
  for (const char* k : keys) d.message(3, ProtoWriter().text(2, k));
  return ProtoWriter().message(1, d);
}
// A legacy event with an optional own name, the id in field 2 and one key whose field 4 holds
// value. The same call builds the expected payload, since legacy events keep their raw bytes.
Bytes legacy(int32_t id, const char* own_name, int32_t value) {
  ProtoWriter e;
  if (own_name) e.text(1, own_name);
  return e.uint(2, static_cast<uint32_t>(id)).message(3, ProtoWriter().uint(4, static_cast<uint32_t>(value)));
}

// Builds an expected event in GameEvent's field order: name, keys, payload, tick, type. Keys
// default to none.
GameEvent event(const char* name, int32_t type, int32_t tick, Bytes payload,
                std::vector<std::pair<std::string, std::string>> keys = {}) {
  return GameEvent{name, std::move(keys), std::move(payload), tick, type};
}

struct ScanCase {
  const char* name;
  Bytes file;
  EventTypes types;
  std::vector<GameEvent> events;
  std::string error;  // non-empty: the scan fails with this text
};

Bytes bytes_of(const DemoBuilder& b) { return b.bytes(); }

// Requested types are matched after unwrapping, so asking for 72 returns nothing and asking for
// 314 returns the chat message. Type 40 is never returned. An empty set still decodes descriptor
// lists and wrappers, so malformed ones fail, while an unrequested 207 with a 0xff body is not
// decoded and does not fail.
TEST(EventsFiltered, Cases) {
  const Bytes over = packet({{346, kGameOver}});
  // A skipped type-40 header (18 bits) puts the next header's payload on a byte boundary.
  const Bytes aligned = packet({{40, {}}, {346, kGameOver}});
  // A size varint cut after a complete command ends the scan without error, but a body cut short
  // fails. Nothing after a stop (0) or a compressed stop (64) is read. Kind 71 is a compressed
  // packet, kind 8 is read like kind 7, a full packet takes its command's tick, and a compressed
  // body announcing 268435457 bytes fails against the 268435456 limit.
  const ScanCase cases[] = {
      {"15 bytes", Bytes(15, 0), {346}, {}, "parse error: file too small for demo header"},
      {"bad magic", Bytes(16, 1), {346}, {},
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [1, 1, 1, 1, 1, 1, 1, 1])"},
      {"header only", DemoBuilder().bytes(), {346}, {}, ""},
      {"direct and wrapped game over",
       bytes_of(DemoBuilder()
                    .command(7, 10, packet_body(over))
                    .command(7, 11, packet_body(packet({{72, wrapper(346, kGameOver)}})))),
       {346, 366},
       {event("k_EUserMsg_GameOver", 346, 10, kGameOver),
        event("k_EUserMsg_GameOver", 346, 11, kGameOver)},
       ""},
      {"byte-aligned payload", bytes_of(DemoBuilder().command(7, 3, packet_body(aligned))), {346},
       {event("k_EUserMsg_GameOver", 346, 3, kGameOver)}, ""},
      {"last command cut inside its size varint",
       bytes_of(DemoBuilder().command(7, 10, packet_body(over)).varint(7).varint(11).raw({0x80})),
       {346}, {event("k_EUserMsg_GameOver", 346, 10, kGameOver)}, ""},
      {"last packet body cut short",
       bytes_of(DemoBuilder().command(7, 10, packet_body(over)).varint(7).varint(11).varint(9).raw({1})),
       {346}, {}, "unexpected end of data: needed 72 bits, have 8"},
      {"nothing after a stop is read",
       bytes_of(DemoBuilder().command(7, 1, packet_body(over)).command(0, 1).command(7, 2, {0xff})),
       {346}, {event("k_EUserMsg_GameOver", 346, 1, kGameOver)}, ""},
      {"compressed stop", bytes_of(DemoBuilder().command(64, 1).command(7, 2, {0xff})), {346}, {}, ""},
      {"compressed packet", bytes_of(DemoBuilder().command(71, 4, snappy_compressed(packet_body(over)))), {346},
       {event("k_EUserMsg_GameOver", 346, 4, kGameOver)}, ""},
      {"signon packet", bytes_of(DemoBuilder().command(8, 4, packet_body(over))), {346},
       {event("k_EUserMsg_GameOver", 346, 4, kGameOver)}, ""},
      {"full packet carries its tick",
       bytes_of(DemoBuilder().command(13, 3000, full_packet_body(over))), {346},
       {event("k_EUserMsg_GameOver", 346, 3000, kGameOver)}, ""},
      {"full packet without a packet", bytes_of(DemoBuilder().command(13, 5, {})), {346}, {}, ""},
      {"wrapper type not requested",
       bytes_of(DemoBuilder().command(7, 1, packet_body(packet({{72, wrapper(314, kChat)}})))), {72},
       {}, ""},
      {"wrapper type requested",
       bytes_of(DemoBuilder().command(7, 1, packet_body(packet({{72, wrapper(314, kChat)}})))), {314},
       {event("k_EUserMsg_ChatMsg", 314, 1, kChat)}, ""},
      {"engine base user message and game event",
       bytes_of(DemoBuilder().command(7, 2, packet_body(packet({{150, {1}}, {450, {2}}, {452, {3}}})))),
       {150, 450, 452}, {event("UM_HapticsManagerPulse", 150, 2, {1}), event("GE_FireBullets", 450, 2, {2})},
       ""},
      {"net message type never returned",
       bytes_of(DemoBuilder().command(7, 2, packet_body(packet({{40, {8, 1}}})))), {40}, {}, ""},
      {"empty set fails on a malformed descriptor list",
       bytes_of(DemoBuilder().command(7, 2, packet_body(packet({{205, {0x0a, 0x05}}})))), {}, {},
       "protobuf decode error: failed to decode Protobuf message: "
       "CMsgSource1LegacyGameEventList.descriptors: buffer underflow"},
      {"empty set fails on a malformed wrapper",
       bytes_of(DemoBuilder().command(7, 2, packet_body(packet({{72, {0x12, 0x05}}})))), {}, {},
       "protobuf decode error: failed to decode Protobuf message: CsvcMsgUserMessage.msg_data: "
       "buffer underflow"},
      {"legacy events not requested are not decoded",
       bytes_of(DemoBuilder().command(7, 2, packet_body(packet({{207, {0xff}}})))), {346}, {}, ""},
      {"legacy events named before and after their descriptor",
       bytes_of(DemoBuilder()
                    .command(7, 2, packet_body(packet({{207, legacy(9, "own", 1)}, {207, legacy(9, nullptr, 2)}})))
                    .command(7, 3, packet_body(packet({{205, descriptors(9, "named", {"k"})},
                                                       {207, legacy(9, "own", 3)}})))),
       {207},
       {event("own", 207, 2, legacy(9, "own", 1)), event("event_9", 207, 2, legacy(9, nullptr, 2)),
        event("named", 207, 3, legacy(9, "own", 3), {{"k", "3"}})},
       ""},
      {"one-byte packet", bytes_of(DemoBuilder().command(7, 2, packet_body({0xff}))), {346}, {}, ""},
      {"eight trailing bits",
       bytes_of(DemoBuilder().command(7, 2, packet_body(messages({{40, {}}, {346, kGameOver}}).bits(0xff, 8).data()))),
       {346}, {event("k_EUserMsg_GameOver", 346, 2, kGameOver)}, ""},
      {"message runs past the packet",
       bytes_of(DemoBuilder().command(7, 2, packet_body(BitWriter().ubitvar(346).varint(4).byte(1).data()))),
       {346}, {}, "packet message at bit 0 (type Some(346)): unexpected end of data: needed 32 bits, have 10"},
      {"skipped message runs past the packet",
       bytes_of(DemoBuilder().command(7, 2, packet_body(BitWriter().ubitvar(40).varint(4).byte(1).data()))),
       {346}, {}, "packet message at bit 0 (type Some(40)): unexpected end of data: needed 32 bits, have 14"},
      {"cut type", bytes_of(DemoBuilder().command(7, 2, packet_body(BitWriter().bits(0x30, 6).bits(0, 4).data()))),
       {346}, {}, "packet message at bit 0 (type None): unexpected end of data: needed 28 bits, have 10"},
      {"skipped body longer than the file",
       bytes_of(DemoBuilder().varint(2).varint(0).varint(10).raw({1, 2})), {346}, {},
       "unexpected end of data: needed 80 bits, have 16"},
      {"packet that does not decode", bytes_of(DemoBuilder().command(7, 2, {0x1a, 0x05})), {346}, {},
       "protobuf decode error: failed to decode Protobuf message: CDemoPacket.data: buffer underflow"},
      {"corrupt compressed body", bytes_of(DemoBuilder().command(71, 2, {0x05, 0x10, 0x61})), {346}, {},
       "decompression error: corrupt input"},
      {"compressed body claiming more than the limit",
       bytes_of(DemoBuilder().command(71, 2, {0x81, 0x80, 0x80, 0x80, 0x01, 0x00})), {346}, {},
       "decompressed command body exceeds decode limit: 268435457 > 268435456"},
  };
  // Each case builds a fresh Parser over the file. On an unexpected failure the error text is
  // shown next to the case name.
  for (const auto& c : cases) {
    const Parser parser(c.file);
    const auto result = parser.events_filtered(c.types);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().to_string();
      EXPECT_EQ(*result, c.events) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().to_string(), c.error) << c.name;
    }
  }
}

// The second scan must see the same result, including key "x" from the descriptor in command 1.
// That shows a scan rebuilds its descriptor map rather than relying on state left by an earlier
// call.
TEST(EventsFiltered, TwoScansAreEqual) {
  const Bytes file = DemoBuilder()
                         .command(7, 1, packet_body(packet({{205, descriptors(1, "a", {"x"})}})))
                         .command(7, 2, packet_body(packet({{207, legacy(1, nullptr, 5)}})))
                         .bytes();
  const Parser parser(file);
  const auto first = parser.events_filtered({207});
  const auto second = parser.events_filtered({207});
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].keys, (std::vector<std::pair<std::string, std::string>>{{"x", "5"}}));
}

// The scan frames a packet's messages exactly as the adapter does: same limit, same context.
TEST(EventsFiltered, PacketFramingMatchesTheAdapter) {
  // The limit per message is 67108864 bytes, and one byte over fails before any payload is read.
  // Errors give the bit where the failing message began and its type, or None when the type itself
  // was cut. In the last case the type-1 message with size 0 ends at bit 14, which is where the
  // error places the second message.
  const struct {
    const char* name;
    Bytes data;
    std::string outcome;
  } cases[] = {
      {"cut type", BitWriter().bits(0x30, 6).bits(0, 4).data(),
       "packet message at bit 0 (type None): unexpected end of data: needed 28 bits, have 10"},
      {"size over the limit", BitWriter().ubitvar(346).varint(67108865).bits(0, 8).data(),
       "packet message at bit 0 (type Some(346)): inner packet message exceeds decode limit: 67108865 > 67108864"},
      {"payload past the packet", BitWriter().ubitvar(1).varint(0).ubitvar(346).varint(4).byte(1).data(),
       "packet message at bit 14 (type Some(346)): unexpected end of data: needed 32 bits, have 12"},
  };
  for (const auto& c : cases) {
    EventDescriptors descriptors;
    std::vector<GameEvent> events;
    std::vector<uint8_t> payload;
    // Called as a static with a fresh descriptor map, an event list and a scratch payload buffer,
    // tick 1 and only 346 requested.
    const auto r = Parser::process_packet_events(c.data, 1, descriptors, events, payload, {346});
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace vesk::demo::parser
