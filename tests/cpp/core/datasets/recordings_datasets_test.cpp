// The message datasets of the real recordings hold the rows that their messages give, read
// independently with the light event scan.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/datasets/load_pass.h"
#include "support/demos.h"

namespace vesk::datasets {
namespace {

// For each recording, a load pass for kills, damage and abilities must give exactly one row per
// message of types 300, 319 and 365 found by events_filtered. Damage rows must also follow the
// same tick order as the scan.
TEST(RecordingDatasets, MessageRowsMatchTheLightScan) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const demo::parser::Parser parser(bytes);
    Needed needed;
    // The three kinds are set directly on the bitset, so needed_kinds and its coupling play no
    // part here.
    for (Dataset kind : {Dataset::kills, Dataset::damage, Dataset::abilities}) needed.set(slot(kind));
    const LoadPlan plan = plan_load(needed, false);
    CollectorState state(needed, {});
    const auto pass = run_load_pass(parser, plan, plan.entity_classes, state);
    ASSERT_TRUE(pass) << pass.error().to_string();

    // The same filtered scan feeds both the counts below and read_game_facts at the end.
    const auto scanned = parser.events_filtered({300, 319, 365, 346});
    ASSERT_TRUE(scanned) << scanned.error().to_string();
    size_t damage = 0, kills = 0, ability_uses = 0;
    std::vector<int32_t> damage_ticks;
    for (const auto& event : *scanned) {
      // Each comparison adds as 0 or 1, so all three types are counted in one loop.
      damage += event.message_type == 300;
      kills += event.message_type == 319;
      ability_uses += event.message_type == 365;
      if (event.message_type == 300) damage_ticks.push_back(event.tick);
    }
    EXPECT_EQ(state.combat.damage.size(), damage);
    EXPECT_EQ(state.combat.kills.size(), kills);
    EXPECT_EQ(state.combat.ability_tick.size(), ability_uses);
    // An ASSERT rather than an EXPECT, so that the indexed loop cannot read past either vector.
    ASSERT_EQ(state.combat.damage.size(), damage_ticks.size());
    for (size_t i = 0; i < damage_ticks.size(); ++i) {
      EXPECT_EQ(state.combat.damage[i].tick, damage_ticks[i]) << i;
      // Each damage row must keep the message it came from.
      ASSERT_TRUE(state.combat.damage[i].message.has_value()) << i;
    }
    // The game-over record of the pass equals the scan's.
    EXPECT_EQ(state.facts.game_over, read_game_facts(*scanned).game_over);
  }
}

// Every load-pass kind in one pass (the street-brawl kinds too, although these recordings are of
// another game mode): each frame's columns are of one height.
TEST(RecordingDatasets, EveryKindLoadsInOnePass) {
  VESK_REQUIRE_DEMOS();
  // The stat modifier table comes from the test data catalog and is copied into the collector
  // inputs below.
  auto types = StatModifierTypes::from_directory(std::filesystem::path(VESK_TEST_DATA) / "catalog");
  ASSERT_TRUE(types) << types.error().to_string();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    const demo::parser::Parser parser(bytes);
    Needed needed;
    for (Dataset kind : kFrameOrder) needed.set(slot(kind));
    const LoadPlan plan = plan_load(needed, false);
    auto classes = plan.entity_classes;
    // Class names from ability_class_names are merged into the planned entity classes before the
    // pass runs.
    for (auto& name : ability_class_names(parser)) classes.insert(std::move(name));
    CollectorInputs inputs;
    inputs.stat_modifier_types = *types;
    inputs.tick_rows = 16;
    CollectorState state(needed, std::move(inputs));
    const auto pass = run_load_pass(parser, plan, classes, state);
    ASSERT_TRUE(pass) << pass.error().to_string();
    // finish_pass must return an empty optional before any frame is taken.
    ASSERT_FALSE(finish_pass(state).has_value());
    for (Dataset kind : kFrameOrder) {
      SCOPED_TRACE(std::string(name(kind)));
      // take_frame yields an optional around a result. The optional must hold a value for every
      // needed kind, the result must succeed, and the frame must have at least one column.
      auto columns = take_frame(state, kind);
      ASSERT_TRUE(columns.has_value());
      ASSERT_TRUE(columns->has_value()) << columns->error().text;
      ASSERT_FALSE((*columns)->empty());
      // Every column's size is compared with the first column's size.
      for (const Column& column : **columns) EXPECT_EQ(column.size(), (*columns)->front().size()) << column.name();
    }
  }
}

}  // namespace
}  // namespace vesk::datasets
