/*
 * Tests PlayerStateVisitor. For each parser state it is called with, the visitor walks controller
 * entities, reads the Steam ID, hero id and pawn through a Reader, and appends one PlayerStateRow
 * to a sink. World sets up a pawn class with one-word masks, a controller class and an unrelated
 * ability class, along with a catalog that names bit 0.
 */
#include "core/player_states/pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/player_states/state_fixture.h"

namespace {

using namespace vesk_test::state_fixture;
using vesk::player_states::PlayerStateRow;
using vesk::player_states::PlayerStateSink;
using vesk::player_states::PlayerStateVisitor;
using vesk::player_states::Reader;
using vesk::player_states::StateCatalog;

// Sink that keeps a copy of every row in arrival order.
struct Rows final : PlayerStateSink {
  std::vector<PlayerStateRow> rows;
  void append(const PlayerStateRow& row) override { rows.push_back(row); }
};

// Puts the entity index in the low 14 bits with 7 above it; handle(20) is 114688 + 20 = 114708.
uint32_t handle(uint32_t index) { return (7u << 14) | index; }

struct World {
  std::shared_ptr<const Serializer> pawn = pawn_with_masks(1, 1, 1);
  std::shared_ptr<const Serializer> controller = state_controller();
  zentrel::playback::ParserState state;
  StateCatalog catalog;

  World() {
    state.serializers = container({pawn, controller, serializer("CCitadel_Ability_Dash", {plain("m_x")})});
    catalog.states.emplace(0, std::make_shared<const std::string>("STUNNED"));
  }
  void add_controller(uint32_t index, std::vector<std::pair<std::string, FieldValue>> fields) {
    auto e = make_entity("CCitadelPlayerController", index);
    // Each name is resolved to its key in the controller class before the value is stored.
    for (auto& [name, value] : fields) e.fields[*controller->resolve_field_key(name)] = value;
    state.entities.put_entity(index, std::move(e));
  }
  // Sets only the enabled mask to `enabled` and zeroes the other two, so masks 0 and 2 decode with
  // no names and no bits.
  void add_pawn(uint32_t index, uint32_t enabled) {
    auto e = make_entity("CCitadelPlayerPawn", index);
    set_words(e, *pawn, "m_bvEnabledPredictedStateMask", {0});
    set_words(e, *pawn, "m_bvEnabledStateMask", {enabled});
    set_words(e, *pawn, "m_bvDisabledStateMask", {0});
    state.entities.put_entity(index, std::move(e));
  }
};

const char* kHero = "m_PlayerDataGlobal.m_nHeroID";

// Traced: controllers 2 (hero 0) and 6 (float hero) give no row. The remaining five rows are 1, 3,
// 4, 5 and 7 in that order, and only 1 and 3 reach a pawn. Controller 7 sets only m_hPawn, and
// that field is not followed while the class has m_hHeroPawn.
TEST(PlayerStateVisitor, TakesControllersWithAHero) {
  World w;
  w.add_pawn(20, 1);
  w.add_pawn(21, 2);
  w.state.entities.put_entity(22, make_entity("CCitadel_Ability_Dash", 22));
  w.add_controller(1, {{"m_steamID", FieldValue(uint64_t{76561198000000001})}, {kHero, FieldValue(uint32_t{6})},
                       {"m_hHeroPawn", FieldValue(handle(20))}});
  w.add_controller(2, {{"m_steamID", FieldValue(uint64_t{5})}, {kHero, FieldValue(uint32_t{0})},
                       {"m_hHeroPawn", FieldValue(handle(21))}});                       // hero 0: no row
  w.add_controller(3, {{"m_steamID", FieldValue(uint64_t{0})}, {kHero, FieldValue(int32_t{7})},
                       {"m_hHeroPawn", FieldValue(handle(21))}});                       // Steam ID 0: null
  w.add_controller(4, {{"m_steamID", FieldValue(int64_t{-3})}, {kHero, FieldValue(int64_t{8})},
                       {"m_hHeroPawn", FieldValue(handle(30))}});                       // empty slot
  w.add_controller(5, {{kHero, FieldValue(uint64_t{9})}, {"m_hHeroPawn", FieldValue(handle(22))}});  // not a pawn
  w.add_controller(6, {{kHero, FieldValue(10.0f)}});                                    // not an integer
  w.add_controller(7, {{kHero, FieldValue(int32_t{11})}, {"m_hPawn", FieldValue(handle(20))}});  // hero pawn empty
  w.state.tick = 42;

  Reader reader(w.state.serializers, w.catalog);
  Rows sink;
  // The two null pointers mean no tick filter and no Steam ID filter.
  PlayerStateVisitor visit(reader, nullptr, nullptr, sink);
  visit(w.state);

  ASSERT_EQ(sink.rows.size(), 5u);
  const std::vector<int64_t> heroes{6, 7, 8, 9, 11};
  const std::vector<std::optional<uint64_t>> steam_ids{76561198000000001u, std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt};
  for (size_t i = 0; i < sink.rows.size(); ++i) {
    const auto& row = sink.rows[i];
    EXPECT_EQ(row.tick, 42);
    EXPECT_EQ(row.hero_id, heroes[i]);
    EXPECT_EQ(row.steam_id, steam_ids[i]) << i;
    const bool has_pawn = i < 2;
    for (const auto& mask : row.masks) EXPECT_EQ(static_cast<bool>(mask), has_pawn) << i;
  }
  ASSERT_EQ(sink.rows[0].masks[1]->names.size(), 1u);
  EXPECT_EQ(*sink.rows[0].masks[1]->names[0], "STUNNED");
  // Pawn 21 has enabled word 2, so bit 1 is set; the catalog names only bit 0, so bit 1 lands in
  // unknown.
  EXPECT_EQ(sink.rows[1].masks[1]->unknown, std::vector<uint32_t>{1});
  EXPECT_TRUE(sink.rows[0].masks[0]->names.empty() && sink.rows[0].masks[0]->unknown.empty());
}

// When the controller class has no m_hHeroPawn field, the pawn is found through m_hPawn instead.
TEST(PlayerStateVisitor, WithoutAHeroPawnFieldReadsThePawnField) {
  World w;
  w.controller = serializer("CCitadelPlayerController",
                            {plain("m_steamID"), plain("m_hPawn"),
                             plain("m_PlayerDataGlobal", serializer("PlayerDataGlobal_t", {plain("m_nHeroID")}))});
  w.state.serializers = container({w.pawn, w.controller});
  w.add_pawn(20, 1);
  w.add_controller(1, {{kHero, FieldValue(uint32_t{6})}, {"m_hPawn", FieldValue(handle(20))}});
  Reader reader(w.state.serializers, w.catalog);
  Rows sink;
  PlayerStateVisitor visit(reader, nullptr, nullptr, sink);
  visit(w.state);
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_TRUE(sink.rows[0].masks[1]);
}

// Only ticks 3 and 5 are kept, and tick 3 is counted once although it is visited twice. Only
// controller 2 matches the Steam ID set; controller 3 has no Steam ID and is dropped.
TEST(PlayerStateVisitor, SelectsTicksOnceAndSteamIds) {
  World w;
  w.add_controller(1, {{"m_steamID", FieldValue(uint64_t{100})}, {kHero, FieldValue(uint32_t{6})}});
  w.add_controller(2, {{"m_steamID", FieldValue(uint64_t{200})}, {kHero, FieldValue(uint32_t{7})}});
  w.add_controller(3, {{kHero, FieldValue(uint32_t{8})}});
  Reader reader(w.state.serializers, w.catalog);
  const std::vector<int32_t> ticks{3, 5};
  const absl::flat_hash_set<uint64_t> steam_ids{200, 300};
  Rows sink;
  PlayerStateVisitor visit(reader, &ticks, &steam_ids, sink);
  for (const int32_t tick : {1, 3, 3, 4, 5, 6}) {
    w.state.tick = tick;
    visit(w.state);
  }
  EXPECT_EQ(visit.visited_ticks(), 2u);
  ASSERT_EQ(sink.rows.size(), 2u);
  EXPECT_EQ(sink.rows[0].tick, 3);
  EXPECT_EQ(sink.rows[1].tick, 5);
  for (const auto& row : sink.rows) EXPECT_EQ(row.steam_id, 200u);
}

}  // namespace
