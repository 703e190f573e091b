// The player-state pass over the real recordings with the hand-written catalog: the masks of
// every recording's pawn resolve (6, 7, 7 and 8 words in the four builds), every controller with
// a hero gives one row per decoded tick, and a run over chosen ticks gives the rows that the run
// over every tick gives at those ticks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/catalog/catalog_dir.h"
#include "core/demo/parser.h"
#include "core/player_states/pass.h"
#include "support/demos.h"

namespace recordings_player_states_test {
namespace {

using vesk::demo::parser::Parser;
using vesk::player_states::MaskKeys;
using vesk::player_states::PlayerStateQuery;
using vesk::player_states::PlayerStateRow;
using vesk::player_states::PlayerStateSink;

// A row as comparable values: tick, Steam ID (0 for none), hero id, each mask's names and bits.
using FlatRow = std::tuple<int32_t, uint64_t, int64_t, std::vector<std::string>>;

struct Rows final : PlayerStateSink {
  std::vector<FlatRow> rows;
  void append(const PlayerStateRow& row) override {
    std::vector<std::string> masks;
    for (const auto& mask : row.masks) {
      std::string text = mask ? "" : "null";
      if (mask) {
        for (const auto& name : mask->names) text += *name + ",";
        for (const uint32_t bit : mask->unknown) text += std::to_string(bit) + ",";
      }
      masks.push_back(text);
    }
    rows.emplace_back(row.tick, row.steam_id.value_or(0), row.hero_id, masks);
  }
};

int expected_players(const std::string& file) {
  if (file.find("b10423") != std::string::npos) return 1;
  if (file.find("b10524") != std::string::npos) return 5;
  return 12;
}

int expected_words(const std::string& file) {
  if (file.find("v5186") != std::string::npos) return 6;
  if (file.find("v5506") != std::string::npos) return 7;
  if (file.find("b10423") != std::string::npos) return 7;
  if (file.find("b10524") != std::string::npos) return 8;
  return -1;
}

TEST(PlayerStatesRecordings, MasksResolveAndEveryTickHasOneRowPerPlayer) {
  VESK_REQUIRE_DEMOS();
  const auto catalog = vesk_test::synthetic_catalog_dir();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    Parser parser(bytes);
    auto state = parser.parse_init();
    ASSERT_TRUE(state) << state.error().to_string();
    const auto* pawn = state->serializers.find("CCitadelPlayerPawn");
    ASSERT_NE(pawn, nullptr);
    for (const auto field : vesk::player_states::kMaskFields) {
      const auto keys = MaskKeys::resolve(*pawn, field);
      ASSERT_TRUE(keys) << field;
      EXPECT_EQ(static_cast<int>(keys->keys().size()), expected_words(path.filename().string())) << field;
    }

    Rows all;
    auto done = vesk::player_states::collect_player_states(parser, catalog, PlayerStateQuery{}, all);
    ASSERT_TRUE(done) << done.error().to_string();
    ASSERT_FALSE(all.rows.empty());
    std::map<int32_t, std::vector<int64_t>> heroes_by_tick;
    size_t with_masks = 0;
    for (const auto& row : all.rows) {
      heroes_by_tick[std::get<0>(row)].push_back(std::get<2>(row));
      if (std::get<3>(row)[1] != "null") ++with_masks;
    }
    EXPECT_GT(with_masks, 0u) << "some pawn shows its masks";
    // Each player once per tick: the players are there from the first tick with rows on (one
    // player; one player and four bots sharing a hero; two matches of twelve).
    const int players = expected_players(path.filename().string());
    std::map<int32_t, std::set<uint64_t>> steam_ids;
    for (const auto& row : all.rows) {
      if (std::get<1>(row) != 0) {
        EXPECT_TRUE(steam_ids[std::get<0>(row)].insert(std::get<1>(row)).second);
      }
    }
    for (const auto& [tick, heroes] : heroes_by_tick)
      EXPECT_EQ(static_cast<int>(heroes.size()), players) << "tick " << tick;

    // Chosen ticks: the first, a middle and the last tick with rows, asked out of order and twice.
    std::vector<int32_t> row_ticks;
    for (const auto& [tick, heroes] : heroes_by_tick)
      if (tick >= 0) row_ticks.push_back(tick);
    ASSERT_FALSE(row_ticks.empty());
    const std::vector<int32_t> chosen{row_ticks.back(), row_ticks[row_ticks.size() / 2], row_ticks.front(),
                                      row_ticks.back()};
    PlayerStateQuery query;
    query.ticks = chosen;
    Rows some;
    done = vesk::player_states::collect_player_states(parser, catalog, query, some);
    ASSERT_TRUE(done) << done.error().to_string();
    std::vector<FlatRow> expected;
    for (const auto& row : all.rows) {
      const int32_t tick = std::get<0>(row);
      if (tick == row_ticks.front() || tick == row_ticks[row_ticks.size() / 2] || tick == row_ticks.back())
        expected.push_back(row);
    }
    EXPECT_EQ(some.rows, expected);
  }
}

}  // namespace
}  // namespace recordings_player_states_test
