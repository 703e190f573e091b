// Replay values the resolver reads: counters, bought upgrade tiers, ability entities and the names
// of recorded stat-viewer values.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;
using vesk::hero_stats::checked_runtime_count;
using vesk::hero_stats::RecordedStat;

using ReplayValues = ResolverFixture;

TEST_F(ReplayValues, RuntimeCounts) {
  w.set_abilities(kPawn, {{40, 2001}});
  w.set(40, "m_nCharges", uint32_t{4});
  // Parented on the pawn, with ability subclass 2001 and stack count 3. Its ability handle points
  // at entity 40, which set_abilities created with subclass 2001 and charges 4.
  auto stacked = modifier_entry(1, 5001, handle(kPawn), 2001);
  stacked.stack_count = 3;
  stacked.ability = static_cast<int32_t>(handle(40));
  // Variants of the same entry: a negative stack count, no stack count, and an ability handle to
  // index 77, where no entity exists.
  auto negative = stacked;
  negative.stack_count = -1;
  auto unstacked = stacked;
  unstacked.stack_count.reset();
  auto foreign = stacked;
  foreign.ability = static_cast<int32_t>(handle(77));
  const json modifier_count = {{"field", "stack_count"}, {"source", "modifier"}};
  // An empty error means the case must succeed, and its value is then compared.
  struct Case {
    std::string name;
    std::optional<uint32_t> owner;
    const CModifierTableEntry* entry;
    json declaration;
    std::optional<double> value;
    std::string error = {};
  };
  // Worked numbers: stack 3 with divisor 2 gives 1.5, and the text divisor "4" is accepted and
  // gives 0.75. Dividing 3 by the smallest subnormal overflows to infinity, which is reported as
  // nonfinite. Field declarations read the ability entity, whose subclass 2001 must equal the
  // owner, so owner 2002 fails.
  const std::vector<Case> cases = {
      {"ability field", 2001u, &stacked, "m_nCharges", 4.0},
      {"ability field, no owner", std::nullopt, &stacked, "m_nCharges", std::nullopt, "counter has no owning ability"},
      {"ability field, entity gone", 2001u, &foreign, "m_nCharges", std::nullopt, "counter has no owning ability entity"},
      {"ability field, no entry", 2001u, nullptr, "m_nCharges", std::nullopt, "counter has no owning ability entity"},
      {"ability field, other owner", 2002u, &stacked, "m_nCharges", std::nullopt,
       "counter ability does not match the catalog owner"},
      {"ability field missing", 2001u, &stacked, "m_nMissing", std::nullopt, "missing replay field m_nMissing"},
      {"stack count halved", std::nullopt, &stacked, {{"field", "stack_count"}, {"source", "modifier"}, {"divisor", 2}}, 1.5},
      {"stack count", std::nullopt, &stacked, modifier_count, 3.0},
      {"negative stack count", std::nullopt, &negative, modifier_count, std::nullopt, "invalid runtime count stack_count"},
      {"no stack count", std::nullopt, &unstacked, modifier_count, std::nullopt, "modifier counter is missing"},
      {"no entry", std::nullopt, nullptr, modifier_count, std::nullopt, "modifier counter is missing"},
      {"other modifier field", std::nullopt, &stacked, {{"field", "duration"}, {"source", "modifier"}}, std::nullopt,
       "unsupported modifier counter field"},
      {"divisor 0", std::nullopt, &stacked, {{"field", "stack_count"}, {"source", "modifier"}, {"divisor", 0}},
       std::nullopt, "invalid catalog runtime count divisor"},
      {"divisor text", std::nullopt, &stacked, {{"field", "stack_count"}, {"source", "modifier"}, {"divisor", "4"}}, 0.75},
      {"tiny divisor", std::nullopt, &stacked,
       {{"field", "stack_count"}, {"source", "modifier"}, {"divisor", 4.9406564584124654e-324}}, std::nullopt,
       "nonfinite normalized runtime count"},
      {"unknown source", std::nullopt, &stacked, {{"field", "x"}, {"source", "hero"}}, std::nullopt,
       "unsupported catalog runtime count source"},
      {"source not text", std::nullopt, &stacked, {{"field", "x"}, {"source", 1}}, std::nullopt,
       "unsupported catalog runtime count source"},
      {"empty field", std::nullopt, &stacked, {{"field", ""}, {"source", "modifier"}}, std::nullopt,
       "invalid catalog runtime count field"},
      {"empty text", std::nullopt, &stacked, "", std::nullopt, "invalid catalog runtime count field"},
      {"number", std::nullopt, &stacked, 3, std::nullopt, "invalid catalog runtime count field"},
  };
  // One resolver serves every case, since the world does not change inside the loop.
  auto r = resolver();
  for (const auto& c : cases) {
    const auto got = r.runtime_count(c.owner, c.entry, c.declaration);
    EXPECT_EQ(error_text(got), c.error) << c.name;
    if (got && c.value) {
      EXPECT_EQ(*got, *c.value) << c.name;
    }
  }
}

// -0.0 passes as whole and nonnegative. 2.5 fails as fractional, and infinity and NaN fail as
// nonfinite; the field name "f" appears in the message.
TEST(CheckedRuntimeCount, WholeNonNegativeFiniteOnly) {
  for (const double ok : {0.0, -0.0, 3.0, 1e15}) EXPECT_TRUE(checked_runtime_count("f", ok)) << ok;
  for (const double bad : {-1.0, 2.5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(error_text(checked_runtime_count("f", bad)), "invalid runtime count f") << bad;
  }
}

TEST_F(ReplayValues, UpgradeTiersOfTheMatchingItem) {
  auto r = resolver();
  // The tier is read from bit 17 and above: (6 << 17) | 0x1FFFF gives 6, so the low 17 bits do not
  // count. An unlisted item, or no ability ID, gives tier 0.
  w.set_upgrade_state(kController, {{3001, 5u << 17}, {2001, (6u << 17) | 0x1FFFF}});
  EXPECT_EQ(r.upgrades(w.at(kController), nullptr, 2001u).value(), 6u);
  EXPECT_EQ(r.upgrades(w.at(kController), nullptr, 3001u).value(), 5u);
  EXPECT_EQ(r.upgrades(w.at(kController), nullptr, 9u).value(), 0u);
  EXPECT_EQ(r.upgrades(w.at(kController), nullptr, std::nullopt).value(), 0u);
  // Every ID is checked when none matches, and without an ability ID.
  w.set(kController, "m_PlayerDataGlobal.m_vecAbilityUpgradeState.1.m_ItemID", 2.5f);
  EXPECT_EQ(r.upgrades(w.at(kController), nullptr, 3001u).value(), 5u);  // matched before the bad one
  EXPECT_EQ(error_text(r.upgrades(w.at(kController), nullptr, 9u)),
            "invalid ID in m_PlayerDataGlobal.m_vecAbilityUpgradeState.1.m_ItemID");
  EXPECT_EQ(error_text(r.upgrades(w.at(kController), nullptr, std::nullopt)),
            "invalid ID in m_PlayerDataGlobal.m_vecAbilityUpgradeState.1.m_ItemID");
  // A negative float in the info is reported with the same "invalid ID" text, naming
  // m_nUpgradeInfo.
  w.set(kController, "m_PlayerDataGlobal.m_vecAbilityUpgradeState.0.m_nUpgradeInfo", -1.0f);
  EXPECT_EQ(error_text(r.upgrades(w.at(kController), nullptr, 3001u)),
            "invalid ID in m_PlayerDataGlobal.m_vecAbilityUpgradeState.0.m_nUpgradeInfo");
  // With a length of 65537 the whole vector is rejected, even though slot 0 would match 3001.
  w.set(kController, "m_PlayerDataGlobal.m_vecAbilityUpgradeState", uint32_t{65537});
  EXPECT_EQ(error_text(r.upgrades(w.at(kController), nullptr, 3001u)),
            "invalid vector length for m_PlayerDataGlobal.m_vecAbilityUpgradeState");

  // The caster's controller is read instead of the player's.
  w.add_player(2, 11, 6, 2);
  w.set_upgrade_state(2, {{2001, 1u << 17}});
  auto cast = modifier_entry(1, 5001, handle(kPawn), 2001);
  // The caster handle is pawn 11, so the controller whose hero pawn is 11 is read, giving 1.
  cast.caster = static_cast<int32_t>(handle(11));
  EXPECT_EQ(r.upgrades(w.at(kController), &cast, 2001u).value(), 1u);
  cast.caster = static_cast<int32_t>(handle(99));  // not live: the player's own controller
  // The error comes from kController's length of 65537 set above, which shows that the player's
  // own controller was read.
  EXPECT_EQ(error_text(r.upgrades(w.at(kController), &cast, 2001u)),
            "invalid vector length for m_PlayerDataGlobal.m_vecAbilityUpgradeState");
}

TEST_F(ReplayValues, OwnedAbilityEntities) {
  auto r = resolver();
  // Before any abilities are set the pawn's list has length 0, so 2001 finds no entity.
  EXPECT_EQ(error_text(r.owned_ability(std::nullopt)), "counter has no owning ability");
  EXPECT_EQ(error_text(r.owned_ability(2001u)), "counter has no owned ability entity");
  w.set_abilities(kPawn, {{40, 2002}, {41, 2001}});
  w.set(kPawn, "m_CCitadelAbilityComponent.m_vecAbilities", uint32_t{3});  // slot 2 unset: skipped
  // A pointer to the store's own entity 41 is returned, not a copy.
  EXPECT_EQ(r.owned_ability(2001u).value(), &w.at(41));
  // Entity 40 is checked before 41, so its non-integral subclass fails the lookup even though 41
  // would match.
  w.set(40, "m_nSubclassID", 1.5f);
  EXPECT_EQ(error_text(r.owned_ability(2001u)), "invalid ID in m_nSubclassID");
  // Index 99 holds no entity, so the hero pawn cannot be found.
  w.set(kController, "m_hHeroPawn", handle(99));
  EXPECT_EQ(error_text(r.owned_ability(2001u)), "counter has no owning pawn");
}

TEST_F(ReplayValues, RecordedStatNames) {
  auto r = resolver();
  const auto named = [&](RecordedStat v) { return r.recorded_stat(v); };
  // Fields are type, value, source. A known value type is named from the catalog's
  // modifier_value_types, and an unknown one (77) is an error.
  EXPECT_EQ(named({22u, 1.0, 1}).value(), "MODIFIER_VALUE_TECH_RESIST");
  EXPECT_EQ(error_text(named({77u, 1.0, 1})),
            "catalog has no modifier value type 77; refresh the matching vesk-data version");
  // Without a type, the source modifier's stat changes decide. An unknown source gives no name and
  // records a lookup failure instead of an error.
  EXPECT_EQ(named({std::nullopt, 1.0, 5008}).value(), "MODIFIER_VALUE_MOVEMENT_SPEED_MAX");
  EXPECT_EQ(named({std::nullopt, 1.0, 4444}).value(), std::nullopt);
  EXPECT_EQ(r.lookup_failures.at(4444), "unresolved modifier ID 4444");
  EXPECT_EQ(error_text(named({std::nullopt, 1.0, 5004})), "ambiguous permanent stat source 5004");  // no stat changes

  // Removes the value-type names, adds a duplicate movement-speed change and a stat-less change to
  // modifier_generic_slow, and adds a fire-rate change to modifier_atlas_intrinsic.
  cat = catalog([](auto&, auto& abilities, auto& modifiers, auto&) {
    abilities.erase("modifier_value_types");
    auto& changes = record_of(modifiers, "modifier_generic_slow")["stat_changes"];
    changes.push_back({{"stat", "MODIFIER_VALUE_MOVEMENT_SPEED_MAX"}, {"value", 1}});
    changes.push_back({{"value", 1}});
    auto& two = record_of(modifiers, "modifier_atlas_intrinsic")["stat_changes"];
    two.push_back({{"stat", "MODIFIER_VALUE_FIRE_RATE"}});
  });
  // A fresh resolver is built after the catalog is replaced.
  auto fallback = resolver();
  // Without value-type names the source modifier decides.
  EXPECT_EQ(fallback.recorded_stat({22u, 1.0, 5008}).value(), "MODIFIER_VALUE_MOVEMENT_SPEED_MAX");
  EXPECT_EQ(error_text(fallback.recorded_stat({std::nullopt, 1.0, 5002})), "ambiguous permanent stat source 5002");

  // A known source gives its record key. An unknown one falls back to "modifier:<id>" and, unlike
  // recorded_stat, records no lookup failure.
  EXPECT_EQ(r.recorded_source(5008), "modifier_generic_slow");
  EXPECT_EQ(r.recorded_source(7), "modifier:7");
  EXPECT_FALSE(r.lookup_failures.contains(7));
}

}  // namespace
