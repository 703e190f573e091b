/*
 * Exercises the prepared-playback session against scripted command streams. Each test builds demo
 * bytes with DemoBuilder, opens them with DemoParser, wraps the index, a fresh ParserState, the
 * log and the demo's identity in a PreparedPlayback, and opens a session from it for the same
 * demo. The scripted adapter logs each command and adds one entity, and the visitor logs the tick
 * and its change count. One shared log therefore shows the order of commands and visits, where the
 * loop stops and whether changes are cleared between ticks. Further tests cover visitor errors,
 * the session's own copy of the state and the identity check that refuses other buffers or limits.
 */
#include "zentrel/playback/session.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "zentrel/playback/demo_parser.h"

namespace zentrel::playback::prepared {
namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;
using vesk_test::DemoBuilder;

// Extreme end ticks: the cases show that end tick kMax still lets a command at tick kMax run,
// while end tick kMin lets no command run.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// A command of this kind makes the adapter fail before it logs or creates anything.
constexpr int32_t kFailKind = 30;

// A scripted adapter: logs every command it is handed (with the tick the state holds) and records
// one entity creation per command, so that visits can tell whether the tick's changes are present.
struct ScriptedAdapter {
  using Error = error::Error;
  using Prepared = Log*;

  // Builds the adapter from the Prepared value, here the log pointer; each adapter built this way
  // starts its entity indices at 0.
  static ScriptedAdapter session_adapter(Log* const& log) { return ScriptedAdapter{log}; }

  // Returns the scripted error for kFailKind. Otherwise it logs "cmd KIND@T" with T the state's
  // tick, adding " (tick N)" only when the frame's tick differs. No expected log has that suffix,
  // so the loop has already set state.tick to the frame's tick: {7, 5} logs "cmd 7@5".
  vesk::util::Expected<void, Error> handle_command(int32_t kind, int32_t tick,
                                                   std::span<const uint8_t>, CommandContext& ctx) {
    if (kind == kFailKind) return vesk::util::unexpected(Error::parse("scripted failure"));
    log->push_back("cmd " + std::to_string(kind) + "@" + std::to_string(ctx.state.tick) +
                   (ctx.state.tick == tick ? "" : " (tick " + std::to_string(tick) + ")"));
    // One new entity per command makes a visit's change count equal the number of commands since
    // the last clear: two commands at tick 5 give "visit 5 (2 changes)".
    ctx.state.entities.put_entity(next_index++, entity::entities::Entity{});
    return {};
  }

  // Shared with the test, which appends visit lines to the same log so that commands and visits
  // interleave in order.
  Log* log;
  uint32_t next_index = 0;
};
// Fails the build if the adapter no longer satisfies the DemoAdapter concept.
static_assert(DemoAdapter<ScriptedAdapter>);

// One command to write: its kind and its tick, which may be negative.
struct Cmd {
  uint32_t kind;
  int32_t tick;
};

Bytes stream(const std::vector<Cmd>& commands) {
  DemoBuilder b;
  // Ticks are passed as uint32_t; the cases expect a written -1 to come back as tick -1.
  for (const auto& c : commands) b.command(c.kind, static_cast<uint32_t>(c.tick));
  return b.bytes();
}

// The prepared playback of a stream, with the sign-on state left fresh.
PreparedPlayback<ScriptedAdapter> prepare(const demo::stream::Demo& demo, Log* log) {
  // The session replays from the index. The default ParserState is the sign-on state, the log is
  // the adapter's Prepared value, and the identity is checked when a session is opened.
  auto index = demo.index();
  EXPECT_TRUE(index.has_value());
  return PreparedPlayback<ScriptedAdapter>{*index, ParserState{}, log, DemoIdentity::of(demo)};
}

// The tick and entity-change count at a visit, e.g. "visit 6 (2 changes)" after two commands at
// tick 6.
std::string visit_text(const ParserState& state) {
  return "visit " + std::to_string(state.tick) + " (" +
         std::to_string(state.entities.changes().size()) + " changes)";
}

// One decode_segment run. It holds the stream, the start offset, the end tick, the full expected
// log of command and visit lines, and the expected error text, which is empty when the run must
// succeed.
struct SegmentCase {
  const char* name;
  std::vector<Cmd> commands;
  std::optional<uint64_t> start;  // nullopt: the sign-on end
  int32_t end_tick;
  Log log;
  std::string error;
};

TEST(PlaybackSession, SegmentLoopVisits) {
  // Byte 16 is the first command. A one-command stream is 19 bytes, so starts 16 through 19 are
  // accepted (19 yields nothing), while 15 or 20 fail. With end tick 3, ticks 1 and 2 run and are
  // visited, but the tick-3 command never runs. A stop command at a new tick is visited with 0
  // changes, even past the end tick. It is not visited at the tick just visited or when negative.
  // Negative ticks are visited only when a later tick replaces them, never at the end.
  const SegmentCase cases[] = {
      {"repeated ticks then the end of the stream", {{7, 5}, {7, 5}, {7, 6}, {7, 6}, {7, 7}}, 16, kMax,
       {"cmd 7@5", "cmd 7@5", "visit 5 (2 changes)", "cmd 7@6", "cmd 7@6", "visit 6 (2 changes)",
        "cmd 7@7", "visit 7 (1 changes)"},
       ""},
      {"end tick 0 and a first command at tick 0", {{7, 0}, {7, 1}}, 16, 0, {}, ""},
      {"end tick max replays tick max", {{7, kMax}}, 16, kMax, {"cmd 7@2147483647", "visit 2147483647 (1 changes)"}, ""},
      {"end tick min", {{7, -5}}, 16, kMin, {}, ""},
      {"end tick bounds the segment", {{7, 1}, {8, 2}, {7, 3}, {7, 4}}, 16, 3,
       {"cmd 7@1", "visit 1 (1 changes)", "cmd 8@2", "visit 2 (1 changes)"}, ""},
      {"stop at a new tick", {{7, 8}, {0, 9}, {7, 10}}, 16, kMax,
       {"cmd 7@8", "visit 8 (1 changes)", "visit 9 (0 changes)"}, ""},
      {"stop at the same tick", {{7, 8}, {0, 8}}, 16, kMax, {"cmd 7@8", "visit 8 (1 changes)"}, ""},
      {"stop beyond the end tick is visited", {{7, 1}, {0, 10}}, 16, 5,
       {"cmd 7@1", "visit 1 (1 changes)", "visit 10 (0 changes)"}, ""},
      {"stop as the first command", {{0, 4}, {7, 5}}, 16, kMax, {"visit 4 (0 changes)"}, ""},
      {"negative stop as the first command", {{0, -1}}, 16, kMax, {}, ""},
      {"compressed-flag stop", {{7, 2}, {64, 2}}, 16, kMax, {"cmd 7@2", "visit 2 (1 changes)"}, ""},
      {"a negative previous tick is visited at a change", {{7, -1}, {7, 0}}, 16, kMax,
       {"cmd 7@-1", "visit -1 (1 changes)", "cmd 7@0", "visit 0 (1 changes)"}, ""},
      {"no final visit of a negative tick", {{7, -1}, {7, -1}}, 16, kMax, {"cmd 7@-1", "cmd 7@-1"}, ""},
      {"no final visit of a negative tick at the end tick", {{7, -3}, {7, 4}}, 16, 2, {"cmd 7@-3"}, ""},
      {"default start is the sign-on end", {{4, -1}, {3, 0}, {7, 1}, {7, 2}}, std::nullopt, kMax,
       {"cmd 7@1", "visit 1 (1 changes)", "cmd 7@2", "visit 2 (1 changes)"}, ""},
      {"no sign-on end and no start", {{7, 1}}, std::nullopt, kMax, {}, ""},
      {"start at the file length", {{7, 1}}, 19, kMax, {}, ""},
      {"start beyond the file", {{7, 1}}, 20, kMax, {},
       "parse error: command offset 20 outside valid range 16..=19"},
      {"start inside the header", {{7, 1}}, 15, kMax, {},
       "parse error: command offset 15 outside valid range 16..=19"},
      {"adapter failure stops the loop", {{7, 1}, {kFailKind, 2}, {7, 3}}, 16, kMax,
       {"cmd 7@1", "visit 1 (1 changes)"}, "parse error: scripted failure"},
  };
  // Each case gets its own stream, log and session, so no state carries from one case to the next.
  for (const auto& c : cases) {
    const Bytes file = stream(c.commands);
    auto demo = DemoParser::open(file);
    ASSERT_TRUE(demo.has_value()) << c.name;
    Log log;
    const auto prepared = prepare(*demo, &log);
    auto session = prepared.session(*demo);
    ASSERT_TRUE(session.has_value()) << c.name;
    // The visitor appends to the same log as the adapter, so the expected log fixes the order of
    // handling and visiting.
    const auto r = session->decode_segment(c.start, c.end_tick, nullptr,
                                           [&](const ParserState& s) { log.push_back(visit_text(s)); });
    EXPECT_EQ(log, c.log) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    }
  }
}

// The third visit returns an error, which try_decode_segment passes back as is: the log ends at
// the tick-3 visit and the tick-4 command never runs.
TEST(PlaybackSession, VisitorErrorEndsTheReplay) {
  const Bytes file = stream({{7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}});
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo.has_value());
  Log log;
  const auto prepared = prepare(*demo, &log);
  auto session = prepared.session(*demo);
  ASSERT_TRUE(session.has_value());
  int calls = 0;
  const auto r = session->try_decode_segment(
      16, kMax, nullptr, [&](const ParserState& s) -> vesk::util::Expected<void, error::Error> {
        log.push_back(visit_text(s));
        if (++calls == 3) return vesk::util::unexpected(error::Error::parse("visitor failure"));
        return {};
      });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "parse error: visitor failure");
  EXPECT_EQ(log, (Log{"cmd 7@1", "visit 1 (1 changes)", "cmd 7@2", "visit 2 (1 changes)", "cmd 7@3",
                      "visit 3 (1 changes)"}));
  EXPECT_EQ(session->state().tick, 3);  // the visit fails before tick 4 is set
}

// The session starts from the prepared state at tick -1 and ends at tick 2 with two live entities.
// Meanwhile prepared.state stays at tick -1 with none, so the session works on its own copy.
TEST(PlaybackSession, StateIsTheSessionsOwnCopy) {
  const Bytes file = stream({{7, 1}, {7, 2}});
  auto demo = DemoParser::open(file);
  ASSERT_TRUE(demo.has_value());
  Log log;
  const auto prepared = prepare(*demo, &log);
  auto session = prepared.session(*demo);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->state().tick, -1);
  ASSERT_TRUE(session->decode_segment(16, kMax, nullptr, [](const ParserState&) {}).has_value());
  EXPECT_EQ(session->state().tick, 2);
  EXPECT_EQ(session->state().entities.live_count(), 2u);
  EXPECT_EQ(prepared.state.tick, -1);
  EXPECT_EQ(prepared.state.entities.live_count(), 0u);
}

// Identity ties a prepared playback to one buffer and one set of limits. A byte-equal copy in
// another vector, a view one byte shorter over the same bytes, and limits with packet_message
// lowered by one all fail to match.
TEST(DemoIdentity, MatchesOnlyTheSameBufferAndLimits) {
  const Bytes file = stream({{7, 1}});
  const Bytes copy = file;
  auto demo = DemoParser::open(file);
  auto other = DemoParser::open(copy);
  auto shorter = DemoParser::open(std::span<const uint8_t>(file).first(file.size() - 1));
  ASSERT_TRUE(demo.has_value() && other.has_value() && shorter.has_value());
  DemoIdentity other_limits = DemoIdentity::of(*demo);
  other_limits.limits.packet_message -= 1;
  EXPECT_TRUE(DemoIdentity::of(*demo).matches(*demo));
  EXPECT_FALSE(DemoIdentity::of(*demo).matches(*other));
  EXPECT_FALSE(DemoIdentity::of(*demo).matches(*shorter));
  EXPECT_FALSE(other_limits.matches(*demo));

  Log log;
  auto prepared = prepare(*demo, &log);
  // session() checks the identity and refuses a demo opened on the copy with this error text.
  const auto refused = prepared.session(*other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "parse error: prepared playback belongs to a different demo buffer or decode limits");
  // Changing only the stored identity is enough for the original demo to be refused as well.
  prepared.identity = other_limits;
  EXPECT_FALSE(prepared.session(*demo).has_value());
}

}  // namespace
}  // namespace zentrel::playback::prepared
