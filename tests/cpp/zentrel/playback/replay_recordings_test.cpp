// Every real recording replays its sign-on and all its packets without an error; the state at
// its last tick holds the expected numbers of classes, serializers and live entities, and the
// players, pawns, troopers and game rules read back plausible values through field keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>

#include "support/demos.h"
#include "zentrel/support_replay.h"

namespace {

using zentrel::entity::entities::Entity;
using zentrel::entity::entities::EntityClassSet;
using zentrel::playback::ParserState;

struct Expected {
  const char* file;
  size_t classes;
  size_t serializers;
  uint64_t live;
};

// A snapshot of the decoder's view of each recording at its last tick.
constexpr Expected kExpected[] = {
    {"deadlock_b10423_dl_midtown_hltv_148ticks.dem", 648, 676, 681},
    {"deadlock_b10524_new_player_basics_hltv_151ticks.dem", 718, 746, 171},
    {"deadlock_v5186_street_test_match_27s.from_broadcast.dem", 528, 553, 963},
    {"deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 581, 607, 1556},
};

// The sign-on's own counts, read with the message readers alone: the classes of the class
// information and the serializer names of the send tables' flattened serializer message.
struct SignonCounts {
  size_t classes = 0;
  size_t serializers = 0;
};

SignonCounts signon_counts(std::span<const uint8_t> bytes) {
  SignonCounts counts;
  auto demo = zentrel::playback::DemoParser::open(bytes);
  if (!demo) return counts;
  auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize);
  if (!commands) return counts;
  std::vector<uint8_t> body;
  for (;;) {
    auto frame = commands->next();
    if (!frame || !*frame) break;
    if (!(*frame)->decode_body(body)) continue;
    using namespace vesk_proto;
    if ((*frame)->kind == zentrel::demo::stream::kClassInfoKind) {
      if (auto info = wire::decode<proto::CDemoClassInfo>(body)) counts.classes = info->classes.size();
    } else if ((*frame)->kind == zentrel::demo::stream::kSendTablesKind) {
      auto tables = wire::decode<proto::CDemoSendTables>(body);
      if (!tables || !tables->data) continue;
      // The data starts with the flattened serializer message's length as a varint.
      size_t start = 0;
      while (start < tables->data->size() && ((*tables->data)[start] & 0x80) != 0) ++start;
      auto flattened = wire::decode<proto::CsvcMsgFlattenedSerializer>(
          std::span<const uint8_t>(*tables->data).subspan(std::min(start + 1, tables->data->size())));
      if (!flattened) continue;
      // The decoder keeps one serializer per name, whatever its versions.
      std::set<int32_t> names;
      for (const auto& serializer : flattened->serializers) names.insert(serializer.serializer_name_sym.value_or(-1));
      counts.serializers = names.size();
    }
  }
  return counts;
}

std::vector<const Entity*> of_class(const ParserState& s, std::string_view name) {
  std::vector<const Entity*> out;
  for (const auto& slot : s.entities.slots())
    if (slot && *slot->class_name == name) out.push_back(&*slot);
  return out;
}

TEST(ReplayRecordings, EveryRecordingReplaysWithPlausibleState) {
  VESK_REQUIRE_DEMOS();
  size_t checked = 0;
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    ParserState state;
    vesk_test::Replay replay(state);
    const auto r = replay.run(bytes);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_TRUE(state.serializers_installed);
    EXPECT_TRUE(state.class_info_installed);
    EXPECT_TRUE(state.tick_interval == 1.0f / 64.0f || state.tick_interval == 1.0f / 60.0f) << state.tick_interval;

    for (const auto& e : kExpected) {
      if (path.filename() != e.file) continue;
      ++checked;
      EXPECT_EQ(state.class_info.entries().size(), e.classes);
      EXPECT_EQ(state.serializers.serializers().size(), e.serializers);
      // The same counts from the sign-on messages themselves, without the decoder state.
      const SignonCounts signon = signon_counts(bytes);
      EXPECT_EQ(signon.classes, e.classes);
      EXPECT_EQ(signon.serializers, e.serializers);
      EXPECT_EQ(state.entities.live_count(), e.live);
    }
    uint64_t live = 0;
    for (const auto& slot : state.entities.slots()) live += slot.has_value();
    EXPECT_EQ(live, state.entities.live_count());

    const auto rules = of_class(state, "CCitadelGameRulesProxy");
    ASSERT_EQ(rules.size(), 1u);
    const auto rules_ser = state.serializers.get("CCitadelGameRulesProxy");
    ASSERT_TRUE(rules_ser);
    const auto paused = rules_ser->resolve_field_key("m_pGameRules.m_bGamePaused");
    ASSERT_TRUE(paused.has_value());
    EXPECT_NE(rules[0]->field_value(paused), nullptr);
    EXPECT_FALSE(rules[0]->get_bool(paused));

    const auto pawns = of_class(state, "CCitadelPlayerPawn");
    ASSERT_GE(pawns.size(), 1u);
    const auto pawn_ser = state.serializers.get("CCitadelPlayerPawn");
    const auto team = pawn_ser->resolve_field_key("m_iTeamNum");
    const auto health = pawn_ser->resolve_field_key("m_iHealth");
    const auto max_health = pawn_ser->resolve_field_key("m_iMaxHealth");
    for (const Entity* p : pawns) {
      EXPECT_TRUE(p->get_i64(team) == 2 || p->get_i64(team) == 3) << p->get_i64(team);
      EXPECT_GT(p->get_i64(max_health), 0);
      EXPECT_GE(p->get_i64(health), 0);
      EXPECT_LE(p->get_i64(health), 5000);
    }

    // Each playing controller's pawn handle names a live pawn.
    const auto controller_ser = state.serializers.get("CCitadelPlayerController");
    const auto pawn_handle = controller_ser->resolve_field_key("m_hPawn");
    const auto controller_team = controller_ser->resolve_field_key("m_iTeamNum");
    size_t playing = 0;
    for (const Entity* c : of_class(state, "CCitadelPlayerController")) {
      const int64_t t = c->get_i64(controller_team);
      if (t != 2 && t != 3) continue;
      ++playing;
      const auto handle = c->get_handle(pawn_handle);
      ASSERT_TRUE(handle.has_value());
      const Entity* pawn = state.entities.get(*handle & 16383);
      ASSERT_NE(pawn, nullptr);
      EXPECT_EQ(*pawn->class_name, "CCitadelPlayerPawn");
      EXPECT_EQ(pawn->get_i64(team), t);
    }
    EXPECT_GE(playing, 1u);

    const auto troopers = of_class(state, "CNPC_Trooper");
    EXPECT_GE(troopers.size(), 10u);
    const auto trooper_team = state.serializers.get("CNPC_Trooper")->resolve_field_key("m_iTeamNum");
    for (const Entity* t : troopers) EXPECT_TRUE(t->get_i64(trooper_team) == 2 || t->get_i64(trooper_team) == 3);
  }
  EXPECT_EQ(checked, std::size(kExpected));
}

// Restricting decoding to a few classes reads past the rest and stores exactly the same values.
TEST(ReplayRecordings, KeepSetStoresTheSameEntitiesOfKeptClasses) {
  VESK_REQUIRE_DEMOS();
  const EntityClassSet keep = {"CCitadelPlayerPawn", "CCitadelPlayerController"};
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    ParserState full, kept;
    vesk_test::Replay full_replay(full), kept_replay(kept, &keep);
    ASSERT_TRUE(full_replay.run(bytes).has_value());
    const auto r = kept_replay.run(bytes);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    uint64_t expected_live = 0;
    for (size_t i = 0; i < full.entities.slots().size(); ++i) {
      const auto& slot = full.entities.slots()[i];
      if (!slot || !keep.contains(*slot->class_name)) continue;
      ++expected_live;
      const Entity* other = kept.entities.get(static_cast<uint32_t>(i));
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(other->id, slot->id);
      EXPECT_EQ(other->fields, slot->fields);
    }
    EXPECT_EQ(kept.entities.live_count(), expected_live);
  }
}

}  // namespace
