/*
 * Tests the Parser's one-time prepared sign-on pass and the replay entry points built on it, using
 * synthetic demos from DemoBuilder. The helpers write a sign-on (kind-4 send tables, kind-5 class
 * info), optional sync and stop commands, and kind-7 packets whose only effect is to create a
 * named empty string table, so the tables present in a state show which packets were replayed.
 * keyframed() adds kind-13 full packets and records where each one starts. That lets the tests
 * check seeking, the tick index, keyframe offsets and the segment and stat-tick drivers against
 * known ticks. Further tests cover how a failed sign-on propagates, sharing the prepared result
 * across threads and tying sessions to one buffer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/demo/parser.h"
#include "support/demo_builder.h"
#include "support/proto_writer.h"
#include "zentrel/bit_writer.h"
#include "zentrel/playback/demo_parser.h"

namespace vesk::demo::parser {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::BitWriter;
using vesk_test::DemoBuilder;
using vesk_test::ProtoWriter;

// Used as an end tick meaning "replay to the end"; the whole-stream cases run through the stop at
// tick 6002.
constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();

const Bytes kSendTables = ProtoWriter().bytes(1, {0x00});  // no serializers
const Bytes kClassInfo = {};                                 // no classes

// A packet command body creating an empty string table: its presence shows the packet was replayed.
Bytes table_packet(const char* name) {
  const Bytes msg = ProtoWriter().text(1, name).uint(2, 0).bytes(7, {});
  // The message is framed in the packet's bit stream as a variable-width id, a varint byte length
  // and then its bytes one at a time; the packet body carries that stream as field 3.
  BitWriter w;
  w.ubitvar(44).varint(msg.size());
  for (uint8_t b : msg) w.byte(b);
  return ProtoWriter().bytes(3, w.data());
}

// Kind 4 then kind 5, both at tick 0; the failure cases below drop or reorder this pair to reach
// each sign-on check.
DemoBuilder& signon(DemoBuilder& b) { return b.command(4, 0, kSendTables).command(5, 0, kClassInfo); }

std::vector<std::string> table_names(const ParserState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.string_tables.tables()) out.push_back(t.name);
  return out;
}

// Each malformed file must give the same text from every entry point, and asking for the prepared
// result twice must fail twice, so a failed sign-on is rebuilt on each call rather than
// remembered.
TEST(ParserPrepared, SignOnFailuresAreNotCached) {
  const struct {
    const char* name;
    Bytes file;
    std::string error;
  } cases[] = {
      {"no send tables", DemoBuilder().command(5, 0, kClassInfo).command(3, 0).command(7, 1).bytes(),
       "parse error: flattened serializers were not installed before DEM_SyncTick"},
      {"no class information", DemoBuilder().command(4, 0, kSendTables).command(3, 0).bytes(),
       "parse error: class information was not installed before DEM_SyncTick"},
      {"send tables after the stop", DemoBuilder().command(5, 0, kClassInfo).command(0, 0).command(4, 0, kSendTables).bytes(),
       "parse error: flattened serializers were not installed before DEM_SyncTick"},
      {"bad send tables", DemoBuilder().command(4, 0, {0x0a, 0x01}).bytes(),
       "protobuf decode error: failed to decode Protobuf message: CDemoSendTables.data: buffer underflow"},
      {"bad framing during sign-on", DemoBuilder().command(4, 0, kSendTables).varint(5).varint(0).varint(9).bytes(),
       "command at byte 22 (command Some(5), tick Some(0)): unexpected end of data: needed 72 bits, have 0"},
      {"bad magic", Bytes(20, 0),
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [0, 0, 0, 0, 0, 0, 0, 0])"},
  };
  // The send-tables check fires at a stop as well as at a sync tick: in the third case the stop
  // comes first, so the later kind 4 is never read. In the framing case the third command
  // announces a 9-byte body with nothing after it, hence 72 bits needed and 0 available.
  for (const auto& c : cases) {
    const Parser parser(c.file);
    const std::string texts[] = {
        parser.prepared().error().to_string(),
        parser.prepared().error().to_string(),  // built again, failing the same way
        parser.parse_init().error().to_string(),
        parser.parse_to_tick(5).error().to_string(),
        parser.distinct_ticks().error().to_string(),
        parser.full_packet_offsets().error().to_string(),
        parser.decode_segment(std::nullopt, kNoEnd, nullptr, [](const ParserState&) {}).error().to_string(),
        parser.decode_stat_ticks(kNoEnd, nullptr, [](const ParserState&) -> Result<void> { return {}; })
            .error()
            .to_string(),
    };
    // All eight results are compared, so any entry point that swallowed or rewrote the sign-on
    // error fails its case.
    for (const auto& text : texts) EXPECT_EQ(text, c.error) << c.name;
  }
}

// One file never has a sync tick; the other has one only after the stop, where the sign-on pass
// does not look. Both prepare with no sync end, so the tick index and keyframe list are empty, a
// seek stays at the sign-on tick of -1, and the stat driver calls its visitor zero times.
TEST(ParserPrepared, StreamsWithoutASyncTick) {
  const Bytes without = [] {
    DemoBuilder b;
    return signon(b).command(7, 1, table_packet("t1")).command(7, 2).bytes();
  }();
  const Bytes stopped = [] {
    DemoBuilder b;
    return signon(b).command(0, 0).command(3, 0).command(7, 1, table_packet("t1")).bytes();
  }();
  for (const Bytes* file : {&without, &stopped}) {
    const Parser parser(*file);
    const auto prepared = parser.prepared();
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    EXPECT_FALSE((*prepared)->index.sync_end.has_value());
    EXPECT_EQ(*parser.distinct_ticks(), std::vector<int32_t>{});
    EXPECT_TRUE(parser.full_packet_offsets()->empty());
    const auto state = parser.parse_to_tick(5);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->tick, -1);
    int visits = 0;
    EXPECT_TRUE(parser.decode_stat_ticks(kNoEnd, nullptr, [&](const ParserState&) -> Result<void> {
      ++visits;
      return {};
    }));
    EXPECT_EQ(visits, 0);
  }
  // Without a stop, the sign-on pass covered the packets too.
  EXPECT_EQ(table_names(*Parser(without).parse_init()), std::vector<std::string>{"t1"});
}

// Sign-on, then tables created at ticks 1000 and 3000 around full packets at 0, 3000 and 6000.
struct Keyframed {
  Bytes file;
  std::vector<uint32_t> full_packet_offsets;
};
// The stop at 6002 ends the stream, and each offset is captured just before its kind-13 command is
// written.
Keyframed keyframed() {
  DemoBuilder b;
  signon(b).command(3, 0);
  Keyframed k;
  // b.offset() is read before the full packet is added, so it is that command's absolute position
  // in the file.
  k.full_packet_offsets.push_back(b.offset());
  b.command(13, 0).command(7, 0).command(7, 1000, table_packet("t1000"));
  k.full_packet_offsets.push_back(b.offset());
  b.command(13, 3000).command(7, 3000, table_packet("t3000")).command(7, 4000);
  k.full_packet_offsets.push_back(b.offset());
  b.command(13, 6000).command(7, 6001).command(0, 6002);
  k.file = b.bytes();
  return k;
}

// A seek restarts from the prepared sign-on state at the last full packet whose tick is at or
// below the target, then replays up to the last command at or below it. Tables made before that
// full packet are absent (target 3000 has only t3000) because the empty synthetic full packets
// restore none.
TEST(ParserSeek, StartsAtTheLastFullPacketNotAfterTheTarget) {
  const Keyframed k = keyframed();
  const Parser parser(k.file);
  const struct {
    int32_t target;
    int32_t tick;
    std::vector<std::string> tables;
  } cases[] = {
      {-1, -1, {}},                // nothing at or before -1: the state after sign-on
      {0, 0, {}},                  // from the full packet of tick 0
      {2999, 1000, {"t1000"}},     // from tick 0, through tick 1000
      {3000, 3000, {"t3000"}},     // from the full packet of 3000, every command of 3000
      {5999, 4000, {"t3000"}},     // from 3000
      {6000, 6000, {}},            // from 6000
      {kNoEnd, 6002, {}},          // to the stop command
  };
  for (const auto& c : cases) {
    const auto state = parser.parse_to_tick(c.target);
    ASSERT_TRUE(state.has_value()) << c.target << ": " << state.error().to_string();
    EXPECT_EQ(state->tick, c.tick) << c.target;
    EXPECT_EQ(table_names(*state), c.tables) << c.target;
  }
}

TEST(ParserSeek, TickIndexAndKeyframes) {
  const Keyframed k = keyframed();
  const Parser parser(k.file);
  // Each tick appears once and in order; tick 0 is listed once although several commands share it.
  EXPECT_EQ(*parser.distinct_ticks(), (std::vector<int32_t>{0, 1000, 3000, 4000, 6000, 6001}));  // the stop is not indexed
  const auto keyframes = parser.full_packet_offsets();
  ASSERT_TRUE(keyframes.has_value());
  ASSERT_EQ(keyframes->size(), 3u);
  const int32_t ticks[] = {0, 3000, 6000};
  for (size_t i = 0; i < 3; ++i) {
    // Reported offsets are relative to byte 16, so each equals the builder's absolute position
    // minus 16.
    EXPECT_EQ((*keyframes)[i].first, k.full_packet_offsets[i] - 16u);
    EXPECT_EQ((*keyframes)[i].second, ticks[i]);
  }
}

// decode_segment takes a start offset relative to byte 16 (none means the stream start) and an
// exclusive end tick, calling the visitor once per tick reached; unlike the tick index, it also
// visits the stop's tick 6002. Starting at the second keyframe with end 6000 visits 3000 and 4000,
// and starting at the last keyframe with its own tick as the end visits nothing.
TEST(ParserDrivers, SegmentVisits) {
  const Keyframed k = keyframed();
  const Parser parser(k.file);
  const auto keyframes = *parser.full_packet_offsets();
  // The largest valid start: it maps to absolute offset file.size(), the top of the accepted
  // 16..=size range, and gives no visits and no error. One more maps to size+1 and is refused; the
  // maximum uint64 start appears unchanged in the message.
  const uint64_t stream_length = k.file.size() - 16;
  const struct {
    const char* name;
    std::optional<uint64_t> start;
    int32_t end_tick;
    std::vector<int32_t> visits;
    std::string error;
  } cases[] = {
      {"whole stream", std::nullopt, kNoEnd, {0, 1000, 3000, 4000, 6000, 6001, 6002}, ""},
      {"from the second keyframe to 6000", keyframes[1].first, 6000, {3000, 4000}, ""},
      {"last keyframe with its own tick as the end", keyframes[2].first, 6000, {}, ""},
      {"at the end of the stream", stream_length, kNoEnd, {}, ""},
      {"beyond the end of the stream", stream_length + 1, kNoEnd, {},
       "parse error: command offset " + std::to_string(k.file.size() + 1) + " outside valid range 16..=" +
           std::to_string(k.file.size())},
      {"offset at the top", std::numeric_limits<uint64_t>::max(), kNoEnd, {},
       "parse error: command offset 18446744073709551615 outside valid range 16..=" +
           std::to_string(k.file.size())},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> visits;
    const auto r = parser.decode_segment(c.start, c.end_tick, nullptr,
                                         [&](const ParserState& s) { visits.push_back(s.tick); });
    EXPECT_EQ(visits, c.visits) << c.name;
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.error) << c.name;
  }
}

// decode_stat_ticks replays linearly from the stream start and visits each tick below the end tick
// after all of its commands, so end 3001 stops after 3000. Nothing restarts at a full packet, so
// the last state holds both tables, unlike a seek to 3000.
TEST(ParserDrivers, StatTicks) {
  const Keyframed k = keyframed();
  const Parser parser(k.file);
  std::vector<int32_t> visits;
  std::vector<std::vector<std::string>> tables;
  ASSERT_TRUE(parser.decode_stat_ticks(3001, nullptr, [&](const ParserState& s) -> Result<void> {
    visits.push_back(s.tick);
    tables.push_back(table_names(s));
    return {};
  }));
  EXPECT_EQ(visits, (std::vector<int32_t>{0, 1000, 3000}));
  EXPECT_EQ(tables.back(), (std::vector<std::string>{"t1000", "t3000"}));  // after every command of 3000

  visits.clear();
  const auto r = parser.decode_stat_ticks(kNoEnd, nullptr, [&](const ParserState& s) -> Result<void> {
    visits.push_back(s.tick);
    // The visitor fails on its third call; the driver stops there and returns that error, so tick
    // 4000 and later are never visited.
    if (visits.size() == 3) return vesk::util::unexpected(error::Error::parse("visitor failed"));
    return {};
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "parse error: visitor failed");
  EXPECT_EQ(visits, (std::vector<int32_t>{0, 1000, 3000}));
}

// Two threads ask at once and must get the same object, and a later call returns it again. Its
// state is the sign-on state (tick -1), and its identity accepts a DemoParser opened on the same
// buffer.
TEST(ParserPrepared, BuiltOnceForConcurrentCallers) {
  const Keyframed k = keyframed();
  const Parser parser(k.file);
  const Prepared* seen[2] = {nullptr, nullptr};
  auto take = [&](int i) {
    auto p = parser.prepared();
    if (p) seen[i] = *p;
  };
  std::thread a(take, 0), b(take, 1);
  a.join();
  b.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(*parser.prepared(), seen[0]);
  EXPECT_EQ(seen[0]->state.tick, -1);
  EXPECT_TRUE(seen[0]->identity.matches(*zentrel::playback::DemoParser::open(k.file)));
}

// The copy holds the same bytes at another address, and the prepared result still refuses a
// session on it, so a session is bound to the Parser's own buffer rather than to equal content.
TEST(ParserPrepared, SessionsRefuseAnotherBuffer) {
  const Keyframed k = keyframed();
  const Bytes copy = k.file;
  const Parser parser(k.file);
  const auto demo = zentrel::playback::DemoParser::open(copy);
  ASSERT_TRUE(demo.has_value());
  const auto session = (*parser.prepared())->session(*demo);
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().to_string(),
            "parse error: prepared playback belongs to a different demo buffer or decode limits");
}

}  // namespace
}  // namespace vesk::demo::parser
