// The trackers and readers over the real recordings: the game user messages decode wherever they
// occur, game time is known on every tick and advances by one tick interval per tick, player
// pawns stand on the map, every player slot with a pawn has a hero and its pawn names the same
// hero, and the modifier trackers follow the table through a replay and a seek.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "core/trackers/heroes.h"
#include "core/trackers/modifier_clock.h"
#include "core/trackers/modifier_state.h"
#include "core/trackers/position.h"
#include "proto/user_messages.h"
#include "support/demos.h"

namespace {

using vesk::demo::parser::Parser;
using vesk::demo::parser::ParserState;
using vesk::modifier_state::EffectiveModifierState;
using vesk::modifier_state::ModifierClock;
using vesk::modifier_state::ModifierState;
using zentrel::entity::field_path::FieldKey;

// Passed as the end tick so decode_segment runs through the whole recording.
constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();
// The map's bounds: |x| and |y| below 16,384; z between -2,000 and 5,000.
constexpr float kMapHalfWidth = 16384.0f;
constexpr float kLowestZ = -2000.0f, kHighestZ = 5000.0f;
constexpr float kWorldLimit = 1e9f;  // start of the running minimum and maximum

// Decodes one payload with the reader of its message type; the text of a failure, or empty.
std::string decode_user_message(int32_t type, const std::vector<uint8_t>& payload) {
  namespace p = vesk_proto::proto;
  // A generic lambda with no deduced parameter, so each case names the message type through
  // template operator(); success yields an empty string, which the test compares against.
  const auto check = [&]<class M>() -> std::string {
    const auto r = vesk_proto::wire::decode<M>(payload);
    return r ? std::string() : r.error().to_string();
  };
  switch (type) {
    case 300: return check.template operator()<p::CCitadelUserMessageDamage>();
    case 309: return check.template operator()<p::CCitadelUserMsgAbilitiesChanged>();
    case 314: return check.template operator()<p::CCitadelUserMsgChatMsg>();
    case 319: return check.template operator()<p::CCitadelUserMsgHeroKilled>();
    case 346: return check.template operator()<p::CCitadelUserMessageGameOver>();
    case 347: return check.template operator()<p::CCitadelUserMsgBossKilled>();
    case 350: return check.template operator()<p::CCitadelUserMsgRejuvStatus>();
    case 356: return check.template operator()<p::CCitadelUserMsgFlexSlotUnlocked>();
    case 362: return check.template operator()<p::CCitadelUserMsgStreetBrawlScoring>();
    case 365: return check.template operator()<p::CCitadelUserMessageImportantAbilityUsed>();
    case 366: return check.template operator()<p::CCitadelUserMsgBannedHeroes>();
    // An unlisted type returns non-empty text, so any event the filter lets through without a
    // reader here fails the test.
    default: return "no reader for type " + std::to_string(type);
  }
}

TEST(RecordingsTrackers, GameUserMessagesDecode) {
  VESK_REQUIRE_DEMOS();
  // The same type numbers as the switch in decode_user_message; events_filtered leaves out events
  // of any other type.
  const vesk::demo::parser::EventTypes types{300, 309, 314, 319, 346, 347, 350, 356, 362, 365, 366};
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto events = parser.events_filtered(types);
    ASSERT_TRUE(events.has_value()) << events.error().to_string();
    std::map<int32_t, size_t> counts;
    for (const auto& e : *events) {
      ++counts[e.message_type];
      // The type is streamed as well because the scoped trace names only the file.
      EXPECT_EQ(decode_user_message(e.message_type, e.payload), "") << "type " << e.message_type;
    }
    std::string line;
    // Builds a line such as " 300x812 319x14", ordered by type because std::map keeps its keys
    // sorted.
    for (const auto& [type, n] : counts) line += " " + std::to_string(type) + "x" + std::to_string(n);
    std::printf("%s:%s\n", path.filename().c_str(), line.c_str());
    // Recordings whose names contain _match_ must carry more than 100 type-300 messages, which
    // decode as CCitadelUserMessageDamage.
    if (path.filename().string().find("_match_") != std::string::npos) {
      EXPECT_GT(counts[300], 100u);
    }
    // dl_midtown_match recordings need at least one type-319 message, the one read as
    // CCitadelUserMsgHeroKilled.
    if (path.filename().string().find("dl_midtown_match") != std::string::npos) {
      EXPECT_GE(counts[319], 1u);
    }
  }
}

// Per tick of a whole replay: game time, the player pawns' positions and the controllers' heroes.
struct TickFacts {
  // Number of callbacks from decode_segment, one per visited tick.
  size_t ticks = 0;
  size_t ticks_with_time = 0;
  std::optional<float> first_time, last_time;
  // Holds the first time fault only; later checks are skipped once it is non-empty, so the text
  // names the earliest tick.
  std::string time_problem;
  // Pawn positions summed over every tick, not a count of distinct pawns.
  size_t positions = 0;
  // Starts far outside the map so the first position replaces both bounds on each axis.
  std::array<float, 3> low{kWorldLimit, kWorldLimit, kWorldLimit};
  std::array<float, 3> high{-kWorldLimit, -kWorldLimit, -kWorldLimit};
  size_t slots_with_pawn = 0;                   // at the last tick
  std::vector<std::string> slots_without_hero;  // tick:slot, over every tick
  size_t pawn_heroes_checked = 0;               // pawn and controller pairs, over every tick
  std::vector<std::string> pawn_hero_mismatches;
  size_t wide_pawn_fields = 0;                  // at the last tick: values under wide keys
  // Largest raw and effective modifier set sizes seen, and the total number of changes update
  // reported.
  size_t max_raw = 0, max_effective = 0, effective_changes = 0;
};

TEST(RecordingsTrackers, ReplayFacts) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto init = parser.parse_init();
    ASSERT_TRUE(init.has_value()) << init.error().to_string();
    const auto clock = ModifierClock::resolve(init->serializers);
    // hero_pawn and pawn are read as handles below, and all four keys must resolve before any tick
    // is decoded.
    ASSERT_TRUE(clock.tick_base && clock.hero_pawn && clock.pawn && clock.total_paused_ticks);
    const auto* pawn_class = init->serializers.find("CCitadelPlayerPawn");
    const auto* controller_class = init->serializers.find("CCitadelPlayerController");
    ASSERT_TRUE(pawn_class && controller_class);
    vesk::position::AxisKeys cells, offsets;
    for (size_t i = 0; i < 3; ++i) {
      cells[i] = pawn_class->resolve_field_key(vesk::position::kCellFields[i]);
      offsets[i] = pawn_class->resolve_field_key(vesk::position::kOffsetFields[i]);
      ASSERT_TRUE(cells[i] && offsets[i]);
    }
    const auto hero_key = controller_class->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
    ASSERT_TRUE(hero_key);
    const auto pawn_hero_key = vesk::heroes::resolve_pawn_hero_id_key(*pawn_class);
    ASSERT_TRUE(pawn_hero_key);

    TickFacts facts;
    // Tick of the previous callback, kept across ticks to size the expected time step.
    int32_t last_tick = 0;
    EffectiveModifierState tracker;
    // std::nullopt as the start and kNoEnd as the end cover the recording from its beginning; the
    // callback runs once per visited tick with the current parser state.
    const auto r = parser.decode_segment(std::nullopt, kNoEnd, nullptr, [&](const ParserState& s) {
      ++facts.ticks;
      const auto t = clock.game_time(s);
      if (t) {
        ++facts.ticks_with_time;
        if (!facts.first_time) facts.first_time = t;
        // One tick interval per tick since the previous visited tick. The server recordings' first
        // tick holds the full packet, whose tick base lags one tick behind the packets after it.
        if (facts.last_time && facts.ticks > 2 && facts.time_problem.empty()) {
          // Elapsed ticks times the interval: a jump of 2 ticks at an interval of 0.015625 s
          // expects 0.03125 s, and the 1e-3 s tolerance absorbs float rounding.
          const float expected = static_cast<float>(s.tick - last_tick) * s.tick_interval;
          if (std::fabs((*t - *facts.last_time) - expected) > 1e-3f)
            facts.time_problem = "game time moved " + std::to_string(*t - *facts.last_time) +
                                 " s over " + std::to_string(s.tick - last_tick) + " ticks at tick " +
                                 std::to_string(s.tick);
        }
        facts.last_time = t;
      } else if (facts.time_problem.empty()) {
        facts.time_problem = "no game time at tick " + std::to_string(s.tick);
      }
      // Updated on every tick, timed or not.
      last_tick = s.tick;
      const auto& slots = s.entities.slots();
      // The tracker is fed on every tick, including ones whose time is empty; its change list only
      // feeds the running total.
      const auto changes = tracker.update(s.string_tables, t);
      facts.effective_changes += changes.size();
      facts.max_raw = std::max(facts.max_raw, tracker.state.size());
      facts.max_effective = std::max(facts.max_effective, tracker.effective.size());

      // Reset per tick, so the value left after the last callback counts the last tick only.
      facts.slots_with_pawn = 0;
      for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        const auto& e = *slots[i];
        if (*e.class_name == "CCitadelPlayerPawn") {
          const auto p = vesk::position::world_position(e, cells, offsets);
          ++facts.positions;
          for (size_t a = 0; a < 3; ++a) {
            facts.low[a] = std::min(facts.low[a], p[a]);
            facts.high[a] = std::max(facts.high[a], p[a]);
          }
        } else if (*e.class_name == "CCitadelPlayerController" && i >= 1 &&
                   clock.owns_player_pawn(e, slots)) {
          ++facts.slots_with_pawn;
          const int32_t slot = static_cast<int32_t>(i) - 1;
          const int64_t hero = vesk::heroes::hero_id_for_player_slot(slots, slot, hero_key);
          if (hero == 0)
            facts.slots_without_hero.push_back(std::to_string(s.tick) + ":" + std::to_string(slot));
          // The pawn the controller owns names the same hero under the pawn hero-id key.
          for (const auto handle_key : {clock.hero_pawn, clock.pawn}) {
            const auto handle = e.get_handle(handle_key);
            // The handle masked to its low 14 bits is used as the slot index, so a handle of
            // 0x8006 gives 6; an absent handle maps to slots.size(), which the bound test below
            // rejects.
            const size_t pawn_index = handle ? (*handle & 0x3FFF) : slots.size();
            if (pawn_index >= slots.size() || !slots[pawn_index] ||
                *slots[pawn_index]->class_name != "CCitadelPlayerPawn")
              continue;
            ++facts.pawn_heroes_checked;
            // Read with the key chosen by resolve_pawn_hero_id_key, so this also checks that
            // choice on real data.
            const int64_t pawn_hero = slots[pawn_index]->get_i64(pawn_hero_key);
            if (pawn_hero != hero)
              facts.pawn_hero_mismatches.push_back(std::to_string(s.tick) + ":" + std::to_string(slot) +
                                                   " " + std::to_string(pawn_hero) + "!=" +
                                                   std::to_string(hero));
            break;
          }
        }
      }
      facts.wide_pawn_fields = 0;
      for (const auto& slot : slots) {
        if (!slot || *slot->class_name != "CCitadelPlayerPawn") continue;
        // key >> 63 is 1 for a key with its top bit set and 0 otherwise, so this counts such
        // values on pawns at the last tick.
        for (const auto& [key, value] : slot->fields) facts.wide_pawn_fields += key >> 63;
      }
    });
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    std::string missing;
    // Joins the tick:slot entries so they appear both in the printed line and in the failure text.
    for (const auto& s : facts.slots_without_hero) missing += " " + s;
    std::printf(
        "%s: %zu ticks, %zu with game time %.3f..%.3f; %zu positions x %.1f..%.1f y %.1f..%.1f z "
        "%.1f..%.1f; %zu slots with a pawn, without hero:%s; %zu pawn heroes checked, %zu differ; "
        "%zu pawn values past a byte-wide path; modifiers raw <= %zu effective <= %zu, "
        "%zu effective changes\n",
        path.filename().c_str(), facts.ticks, facts.ticks_with_time, facts.first_time.value_or(NAN),
        facts.last_time.value_or(NAN), facts.positions, facts.low[0], facts.high[0], facts.low[1],
        facts.high[1], facts.low[2], facts.high[2], facts.slots_with_pawn, missing.c_str(),
        facts.pawn_heroes_checked, facts.pawn_hero_mismatches.size(), facts.wide_pawn_fields, facts.max_raw, facts.max_effective, facts.effective_changes);
    EXPECT_EQ(facts.time_problem, "");
    // Every visited tick must have had a game time.
    EXPECT_EQ(facts.ticks_with_time, facts.ticks);
    EXPECT_GT(facts.positions, 0u);
    // Only x and y use the half width; z has its own range, checked after the loop.
    for (size_t a = 0; a < 2; ++a) {
      EXPECT_GT(facts.low[a], -kMapHalfWidth) << "axis " << a;
      EXPECT_LT(facts.high[a], kMapHalfWidth) << "axis " << a;
    }
    EXPECT_GT(facts.low[2], kLowestZ);
    EXPECT_LT(facts.high[2], kHighestZ);
    EXPECT_GT(facts.slots_with_pawn, 0u);
    EXPECT_EQ(missing, "");
    EXPECT_GT(facts.pawn_heroes_checked, 0u);
    EXPECT_TRUE(facts.pawn_hero_mismatches.empty()) << facts.pawn_hero_mismatches.front();
    // At least one tick must have held a raw modifier entry, so the tracker was actually
    // exercised.
    EXPECT_GT(facts.max_raw, 0u);
  }
}


// A seek to a full packet rebuilds the modifier sets from the table as it stands there; they must
// be the sets a tracker fed tick by tick from the start holds at that tick.
TEST(RecordingsTrackers, RebuildAtAFullPacketMatchesTheLinearTracker) {
  VESK_REQUIRE_DEMOS();
  size_t seeks = 0;
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    // The second member of each entry is the tick of a full packet; the first is not used here.
    const auto keyframes = parser.full_packet_offsets();
    ASSERT_TRUE(keyframes.has_value()) << keyframes.error().to_string();
    const auto init = parser.parse_init();
    ASSERT_TRUE(init.has_value()) << init.error().to_string();
    const auto clock = ModifierClock::resolve(init->serializers);
    for (const auto& keyframe : *keyframes) {
      const int32_t tick = keyframe.second;
      SCOPED_TRACE("full packet at tick " + std::to_string(tick));
      // A fresh linear tracker per full packet, fed from the first tick, so the whole recording is
      // decoded once for each full packet.
      EffectiveModifierState linear;
      std::optional<EffectiveModifierState> at_tick;
      const auto r = parser.decode_segment(std::nullopt, kNoEnd, nullptr, [&](const ParserState& s) {
        (void)linear.update(s.string_tables, clock.game_time(s));
        // Copies the tracker as it stands after this tick; later ticks keep updating linear but
        // not the copy.
        if (s.tick == tick) at_tick = linear;
      });
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      ASSERT_TRUE(at_tick);
      // parse_to_tick gives the state at the full packet's tick, from which rebuild builds the
      // sets in one step instead of replaying.
      const auto seek = parser.parse_to_tick(tick);
      ASSERT_TRUE(seek.has_value()) << seek.error().to_string();
      EffectiveModifierState rebuilt;
      rebuilt.rebuild(seek->string_tables, clock.game_time(*seek));
      std::printf("%s: tick %d, %zu raw, %zu effective; rebuilt %zu raw, %zu effective\n",
                  path.filename().c_str(), tick, at_tick->state.size(), at_tick->effective.size(),
                  rebuilt.state.size(), rebuilt.effective.size());
      // Raw entries and effective sets are compared separately, so a failure shows which layer
      // differs.
      EXPECT_EQ(rebuilt.state.entries(), at_tick->state.entries());
      EXPECT_EQ(rebuilt.effective, at_tick->effective);
      ++seeks;
    }
  }
  // At least one full packet across all recordings must have been compared.
  EXPECT_GT(seeks, 0u);
}

}  // namespace
