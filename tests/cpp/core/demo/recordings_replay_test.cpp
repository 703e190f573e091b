// The replay engine over the real recordings: a full replay reaches the end, every seek to a full
// packet's tick gives the linear replay's state at that tick, the light scan finds exactly the
// events a full replay queues, and sessions on two threads agree.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/demo/parser.h"
#include "proto/message_ids.h"
#include "support/demos.h"
#include "zentrel/playback/demo_parser.h"

namespace vesk::demo::parser {
namespace {

constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();

// A readable difference between two states' entities, empty when they agree.
std::string entity_difference(const ParserState& a, const ParserState& b) {
  const auto& sa = a.entities.slots();
  const auto& sb = b.entities.slots();
  const size_t n = std::max(sa.size(), sb.size());
  for (size_t i = 0; i < n; ++i) {
    const auto* ea = i < sa.size() && sa[i] ? &*sa[i] : nullptr;
    const auto* eb = i < sb.size() && sb[i] ? &*sb[i] : nullptr;
    if (!ea && !eb) continue;
    if (!ea || !eb) return "entity " + std::to_string(i) + " present in only one state";
    if (*ea->class_name != *eb->class_name || !(ea->id == eb->id) || ea->class_id != eb->class_id ||
        ea->active != eb->active)
      return "entity " + std::to_string(i) + " differs in identity";
    if (ea->fields.size() != eb->fields.size())
      return "entity " + std::to_string(i) + " (" + *ea->class_name + ") has " +
             std::to_string(ea->fields.size()) + " vs " + std::to_string(eb->fields.size()) + " fields";
    for (const auto& [key, value] : ea->fields) {
      const auto it = eb->fields.find(key);
      if (it == eb->fields.end() || !(it->second == value))
        return "entity " + std::to_string(i) + " (" + *ea->class_name + ") differs in a field value";
    }
  }
  if (a.entities.live_count() != b.entities.live_count()) return "live counts differ";
  return {};
}

TEST(RecordingsReplay, FullReplayReachesTheEnd) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto ticks = parser.distinct_ticks();
    ASSERT_TRUE(ticks.has_value()) << ticks.error().to_string();
    std::vector<int32_t> visited;
    const auto r = parser.decode_segment(std::nullopt, kNoEnd, nullptr,
                                         [&](const ParserState& s) { visited.push_back(s.tick); });
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_FALSE(visited.empty());
    // Every tick of the index is visited, in order, after all of its commands.
    std::vector<int32_t> distinct;
    for (int32_t t : visited)
      if (t >= 0 && (distinct.empty() || distinct.back() != t)) distinct.push_back(t);
    EXPECT_EQ(distinct, *ticks);
  }
}

TEST(RecordingsReplay, SeeksMatchTheLinearReplay) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto keyframes = parser.full_packet_offsets();
    ASSERT_TRUE(keyframes.has_value()) << keyframes.error().to_string();
    const auto ticks = parser.distinct_ticks();
    ASSERT_TRUE(ticks.has_value()) << ticks.error().to_string();
    // Every full packet's tick, and a sample of other ticks (the broadcast recordings have no
    // full packets): those seeks replay from the sign-on end.
    std::map<int32_t, ParserState> linear;
    for (const auto& [offset, tick] : *keyframes) linear.emplace(tick, ParserState{});
    for (size_t i = 0; i < ticks->size(); i += 1 + ticks->size() / 4) linear.emplace((*ticks)[i], ParserState{});
    if (!ticks->empty()) linear.emplace(ticks->back(), ParserState{});
    const auto r = parser.decode_segment(std::nullopt, kNoEnd, nullptr, [&](const ParserState& s) {
      if (const auto it = linear.find(s.tick); it != linear.end()) it->second = s.clone();
    });
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    for (const auto& [tick, expected] : linear) {
      SCOPED_TRACE("tick " + std::to_string(tick));
      const auto seek = parser.parse_to_tick(tick);
      ASSERT_TRUE(seek.has_value()) << seek.error().to_string();
      EXPECT_EQ(seek->tick, tick);
      EXPECT_EQ(expected.tick, tick);
      EXPECT_EQ(entity_difference(*seek, expected), "");
    }
    // The comparison does tell states apart: the sign-on state is not the last tick's.
    const auto init = parser.parse_init();
    ASSERT_TRUE(init.has_value());
    EXPECT_NE(entity_difference(*init, linear.rbegin()->second), "");
  }
}

// Every game user message, engine game event and base user message, and legacy game events.
EventTypes every_event_type() {
  EventTypes types{207};
  for (const auto& e : vesk_proto::proto::kCitadelUserMessageIdNames) types.insert(static_cast<int32_t>(e.id));
  for (const auto& e : vesk_proto::proto::kBaseUserMessageNames) types.insert(static_cast<int32_t>(e.id));
  for (const auto& e : vesk_proto::proto::kEngineGameEventNames) types.insert(e.id);
  return types;
}

// A whole replay from the first command with a collecting adapter, as an event pass runs it.
Result<std::vector<GameEvent>> replay_events(std::span<const uint8_t> bytes, const EventTypes& types) {
  VESK_TRY_ASSIGN(const auto demo, zentrel::playback::DemoParser::open(bytes));
  VESK_TRY_ASSIGN(auto commands, demo.commands_from(16));
  ParserState state;
  zentrel::playback::CommandContext ctx(state, demo.limits());
  adapter::CitadelAdapter adapter;
  adapter.enable_event_types(types);
  std::vector<uint8_t> body;
  std::vector<GameEvent> events;
  for (;;) {
    VESK_TRY_ASSIGN(const auto frame, commands.next());
    if (!frame || frame->kind == 0) break;
    if (frame->tick != state.tick) {
      for (auto& e : adapter.events) events.push_back(std::move(e));
      adapter.events.clear();
      state.clear_tick_changes();
    }
    state.tick = frame->tick;
    VESK_TRY(frame->decode_body(body));
    VESK_TRY(adapter.handle_command(frame->kind, frame->tick, body, ctx));
  }
  for (auto& e : adapter.events) events.push_back(std::move(e));
  return events;
}

TEST(RecordingsReplay, LightScanFindsTheEventsOfTheFullReplay) {
  VESK_REQUIRE_DEMOS();
  const EventTypes sets[] = {every_event_type(), {346, 366}, {316}, {207, 319}};
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    for (const auto& types : sets) {
      const auto scanned = parser.events_filtered(types);
      ASSERT_TRUE(scanned.has_value()) << scanned.error().to_string();
      const auto replayed = replay_events(bytes, types);
      ASSERT_TRUE(replayed.has_value()) << replayed.error().to_string();
      ASSERT_EQ(scanned->size(), replayed->size());
      EXPECT_TRUE(*scanned == *replayed);
      if (types.size() > 100) {
        EXPECT_GT(scanned->size(), 0u);
      }
    }
  }
}

// What a replay visits: per tick, the tick, the live entities and the change records.
void trace(const ParserState& s, std::vector<std::string>& out) {
  std::string line = std::to_string(s.tick) + " " + std::to_string(s.entities.live_count()) + " " +
                     std::to_string(s.entities.changes().size());
  for (const auto& c : s.entities.changes()) line += " " + std::to_string(c.id.index);
  out.push_back(std::move(line));
}

TEST(RecordingsReplay, SessionsOnTwoThreadsAgree) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto prepared = parser.prepared();
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    std::vector<std::string> traces[2];
    bool ok[2] = {false, false};
    auto run = [&](int i) {
      auto demo = zentrel::playback::DemoParser::open(bytes);
      if (!demo) return;
      auto session = (*prepared)->session(*demo);
      if (!session) return;
      ok[i] = session
                  ->decode_segment(std::nullopt, kNoEnd, nullptr,
                                   [&](const ParserState& s) { trace(s, traces[i]); })
                  .has_value();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0] && ok[1]);
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
  }
}

}  // namespace
}  // namespace vesk::demo::parser
