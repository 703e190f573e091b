// The snapshot pass over the real recordings: it runs on every one (none has more than one full
// packet, so one segment), and at the 18 s match's last tick every player row pairs a controller
// with its own pawn: same hero, same team, health within the maximum.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/demo/parser.h"
#include "core/snapshots/snapshot_pass.h"
#include "support/demos.h"

namespace vesk::snapshots {
namespace {

using demo::parser::Parser;

constexpr const char* kMatch18s = "deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem";

TEST(RecordingsSnapshots, EveryRecordingGivesRows) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    const auto bytes = vesk_test::read_file(path);
    const Parser parser(bytes);
    const auto timeline = build_barrier_timeline(parser);
    ASSERT_TRUE(timeline) << path << ": " << timeline.error().to_string();
    const SnapshotKinds all{true, true, true};
    auto segments = collect_snapshots(parser, all, TickPredicate::all_ticks(), &*timeline);
    ASSERT_TRUE(segments) << path;
    EXPECT_EQ(segments->size(), 1u) << path;
    EXPECT_GT(segments->front().player_rows(), 0u) << path;
  }
}

TEST(RecordingsSnapshots, PlayersAtTheLastTickPairControllersWithTheirPawns) {
  VESK_REQUIRE_DEMOS();
  const auto path = vesk_test::demos_dir() / kMatch18s;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << kMatch18s << " not found";
  const auto bytes = vesk_test::read_file(path);
  const Parser parser(bytes);
  const auto ticks = parser.distinct_ticks();
  ASSERT_TRUE(ticks && !ticks->empty());
  const int32_t last = ticks->back();

  const auto state = parser.parse_to_tick(last);
  ASSERT_TRUE(state);
  const auto keys = SnapshotKeys::resolve(*state, {true, false, false});
  const auto* controller_class = state->serializers.find(kControllerClass);
  const auto* pawn_class = state->serializers.find(kPawnClass);
  ASSERT_TRUE(controller_class && pawn_class);
  const auto controller_hero = controller_class->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
  const auto controller_team = controller_class->resolve_field_key("m_iTeamNum");
  const auto pawn_team = pawn_class->resolve_field_key("m_iTeamNum");
  ASSERT_TRUE(controller_hero && controller_team && pawn_team);

  size_t players = 0;
  for_each_player(*state, keys.player, [&](const PlayerPair& p) {
    ++players;
    const int64_t hero = p.pawn->get_i64(keys.player[PtKey::HeroId]);
    EXPECT_EQ(hero, p.controller->get_i64(controller_hero));
    EXPECT_EQ(p.pawn->get_i64(pawn_team), p.controller->get_i64(controller_team)) << hero;
    EXPECT_GT(max_health({p.controller, p.pawn, p.pawn_handle}, keys.player), 0) << hero;
    EXPECT_LE(p.pawn->get_i64(keys.player[PtKey::Health]), max_health(p, keys.player)) << hero;
    EXPECT_TRUE(steam_id(*p.controller, keys.player[PtKey::SteamId])) << hero;
  });
  EXPECT_EQ(players, 12u);

  // The pass collects the same twelve rows at that tick.
  const auto timeline = build_barrier_timeline(parser);
  ASSERT_TRUE(timeline);
  const auto only_last = TickPredicate::tick_set(last, last, {last});
  auto segments = collect_snapshots(parser, {true, false, false}, only_last, &*timeline);
  ASSERT_TRUE(segments);
  EXPECT_EQ(segments->front().player_rows(), 12u);
}

}  // namespace
}  // namespace vesk::snapshots
