// The walks over recorded values, owned records and active modifiers, and the totals and visitors
// built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;
using vesk::hero_stats::MovementPercent;
using vesk::hero_stats::OwnedPhase;
using vesk::hero_stats::OwnerHandling;
using vesk::hero_stats::ResistanceReduction;
using vesk::hero_stats::StatTotal;
using vesk::hero_stats::WalkLists;

// Every change built below targets this stat, and the totals are asked for it.
const std::string kFireRate = "MODIFIER_VALUE_FIRE_RATE";
constexpr uint32_t kReload = 3002;       // item whose single effect modifier is 5003
constexpr uint32_t kReloadBuff = 5003;

// A fire-rate change with no modifier_keys, so nothing binds it to a modifier; usage_flags then
// decides how the walks treat it.
json change(json value, std::string flags, std::string property = "BonusFireRate",
            std::string path = "abilities/upgrade_active_reload/m_mapAbilityProperties/BonusFireRate") {
  return {{"stat", kFireRate}, {"property_name", property}, {"value", value}, {"usage_flags", flags},
          {"definition_path", path}, {"modifier_keys", json::array()}};
}

// A fixture whose helpers rebuild the catalog around the reload item and its buff, make buff
// entries and read totals as text.
struct Totals : ResolverFixture {
  // The reload item's and its buff's stat changes replaced.
  void reload_changes(std::vector<json> item, std::vector<json> buff) {
    // This replaces cat, which resolvers made afterwards read.
    cat = catalog([&](auto&, auto& abilities, auto& modifiers, auto&) {
      record_of(abilities, "upgrade_active_reload")["stat_changes"] = item;
      record_of(modifiers, "modifier_active_reload_buff")["stat_changes"] = buff;
    });
  }
  // A buff entry, serial 20 of modifier 5003, on the pawn and from item 3002, last applied at 90.
  // The game time of 91 set by timed_resolver falls inside the default 5-second duration, so the
  // buff counts as active; a null duration makes it untimed.
  CModifierTableEntry buff(std::optional<float> duration = 5.0f) {
    auto e = modifier_entry(20, kReloadBuff, handle(kPawn), kReload);
    e.duration = duration;
    e.last_applied_time = 90.0f;
    return e;
  }
  Resolver timed_resolver(StatMode mode = StatMode::current) {
    auto r = resolver(mode);
    r.game_time = 91;
    return r;
  }
  // Formats a total as total/count with std::to_string's six decimals, such as 12.000000/1, or
  // gives the error text.
  static std::string total_text(const vesk::hero_stats::CalculationResult<StatTotal>& t) {
    return t ? std::to_string(t->total) + "/" + std::to_string(t->count) : t.error().to_string();
  }
};

TEST_F(Totals, RecordedValues) {
  // Entries are (ID, type, value). Only the first counts: the zero value is skipped and the type-9
  // entry adds nothing here. That gives 12/1 and one contribution pointing at index 0 of the
  // recorded list.
  w.set_recorded(kController, {{5008, 7u, 12.0f}, {5008, 7u, 0.0f}, {5008, 9u, 3.0f}});
  auto r = resolver();
  EXPECT_EQ(total_text(r.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "12.000000/1");
  ASSERT_EQ(contributions.size(), 1u);
  EXPECT_EQ(contributions[0].source, "modifier_generic_slow");
  EXPECT_EQ(contributions[0].definition_path, "m_PlayerDataGlobal.m_vecStatViewerModifierValues.0.m_flValue");
  EXPECT_EQ(contributions[0].kind, "flat");

  // A type the catalog does not name fails, a zero value is skipped before the name is asked.
  w.set_recorded(kController, {{5008, 99u, 0.0f}});
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "0.000000/0");
  // The same unknown type, now with a non-zero value, fails the whole total instead of being
  // skipped.
  w.set_recorded(kController, {{5008, 99u, 12.0f}});
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), kFireRate, "fire_rate", "flat")),
            "catalog has no modifier value type 99; refresh the matching vesk-data version");

  // Speed values are engine units: converted before they are summed and recorded.
  contributions.clear();
  // 100 engine units × 0.0254 = 2.54, and the source is "modifier:" followed by the ID 7.
  w.set_recorded(kController, {{7, 32u, 100.0f}});
  auto speed = resolver().total_and_count(inputs(), "MODIFIER_VALUE_MOVEMENT_SPEED_MAX", "move", "flat");
  ASSERT_TRUE(speed);
  EXPECT_DOUBLE_EQ(speed->total, 2.54);
  EXPECT_DOUBLE_EQ(contributions.at(0).value, 2.54);
  EXPECT_EQ(contributions.at(0).source, "modifier:7");
}

// Only intrinsic entries count. The 10 is summed and counted, and the zero intrinsic is recorded
// but not counted. The unflagged and non-numeric entries are reported as unmapped. The keyed
// entry, which names the buff, is neither summed nor reported.
TEST_F(Totals, OwnedIntrinsicAndUnflaggedEntries) {
  cat = catalog([](auto&, auto& abilities, auto& modifiers, auto&) {
    auto& changes = record_of(abilities, "upgrade_active_reload")["stat_changes"];
    changes = json::array({change(10, "IntrinsicallyProvidedInAbility"),
                           change(0, "IntrinsicallyProvidedInAbility", "Zero", "z"), change(4, "", "Unflagged", "u"),
                           change("bad", "", "Broken", "b"), change(4, "IntrinsicallyProvidedInAbility", "Keyed", "k")});
    changes[4]["modifier_keys"] = {"modifier_active_reload_buff"};
    record_of(modifiers, "modifier_active_reload_buff")["stat_changes"] = json::array();
  });
  w.set_items(kController, {kReload});
  auto r = resolver();
  EXPECT_EQ(total_text(r.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "10.000000/1");
  EXPECT_EQ(contributions.size(), 2u);  // the zero value is recorded too
  EXPECT_EQ(contributions.at(1).value, 0.0);
  EXPECT_EQ(contributions.at(1).definition_path, "z");
  EXPECT_EQ(r.unmapped_inputs,
            (std::set<std::string>{"Broken in upgrade_active_reload has no modifier binding or intrinsic usage flag",
                                   "Unflagged in upgrade_active_reload has no modifier binding or intrinsic usage flag"}));
  // bound_total sums the same intrinsic 10 but reports no entry for lacking a binding.
  auto bound = resolver();
  EXPECT_EQ(total_text(bound.bound_total(inputs(), kFireRate, "fire_rate", "flat")), "10.000000/1");
  EXPECT_TRUE(bound.unmapped_inputs.empty());
}

// An item change flagged ConditionallyApplied counts only while the buff is active. With no buff
// the total is 0/0, yet the inferred item-to-buff pairing is still recorded.
TEST_F(Totals, ConditionalPropertiesCountThroughTheActiveEffectModifier) {
  reload_changes({change(20, "ConditionallyApplied")}, {change(20, "ConditionallyApplied")});
  w.set_items(kController, {kReload});
  const std::string inferred = "BonusFireRate in upgrade_active_reload -> modifier_active_reload_buff";
  auto idle = resolver();
  EXPECT_EQ(total_text(idle.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "0.000000/0");
  EXPECT_EQ(idle.inferred_activations, (std::set<std::string>{inferred}));

  add(buff());
  auto active = timed_resolver();
  // The buff's own change and the item's join share one definition path: counted once.
  EXPECT_EQ(total_text(active.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "20.000000/1");
  EXPECT_EQ(active.inferred_activations, (std::set<std::string>{inferred}));

  // An active buff on a resolver with no game time cannot be timed, and that fails the total
  // instead of skipping the buff.
  auto no_clock = resolver();
  EXPECT_EQ(total_text(no_clock.total_and_count(inputs(), kFireRate, "fire_rate", "flat")),
            "cannot determine timed modifier expiry");
  // An entry with no duration cannot show whether the conditional effect is on, so the inference
  // fails.
  add(buff(std::nullopt));
  EXPECT_EQ(total_text(timed_resolver().total_and_count(inputs(), kFireRate, "fire_rate", "flat")),
            "cannot infer conditional activation from untimed modifier modifier_active_reload_buff");

  // Baseline leaves conditional properties out altogether.
  auto baseline = timed_resolver(StatMode::baseline);
  EXPECT_EQ(total_text(baseline.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "0.000000/0");
}

TEST_F(Totals, ConditionalPropertiesWithoutAUniqueEffectModifier) {
  // A second modifier record under the same item leaves no single non-intrinsic modifier to infer
  // for the conditional property, so total_and_count fails.
  cat = catalog([](auto&, auto& abilities, auto& modifiers, auto&) {
    record_of(abilities, "upgrade_active_reload")["stat_changes"] = json::array({change(20, "ConditionallyApplied")});
    auto second = record_of(modifiers, "modifier_active_reload_buff");
    second["record_key"] = "modifier_active_reload_second";
    second["definition_path"] = "abilities/upgrade_active_reload/m_SecondModifier";
    second["modifier_id"] = 5009;
    second["qualified_modifier_id"] = 5109;
    modifiers["records"].push_back(second);
  });
  w.set_items(kController, {kReload});
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), kFireRate, "fire_rate", "flat")),
            "unresolved conditional property BonusFireRate in upgrade_active_reload: catalog has no activation "
            "binding or unique non-intrinsic modifier");
  // The bound total needs no activation binding: it reports instead.
  auto bound = resolver();
  EXPECT_EQ(total_text(bound.bound_total(inputs(), kFireRate, "fire_rate", "flat")), "0.000000/0");
  EXPECT_EQ(bound.unmapped_inputs,
            (std::set<std::string>{"BonusFireRate in upgrade_active_reload has no modifier binding"}));
}

TEST_F(Totals, BothFlagsTakeTheInferredActivationInBothTotals) {
  // With both flags the conditional path wins. Each total records one inferred activation, and
  // since no buff is active nothing is summed.
  reload_changes({change(20, "IntrinsicallyProvidedInAbility | ConditionallyApplied")}, {});
  w.set_items(kController, {kReload});
  for (const bool bound : {false, true}) {
    auto r = resolver();
    const auto t = bound ? r.bound_total(inputs(), kFireRate, "fire_rate", "flat")
                         : r.total_and_count(inputs(), kFireRate, "fire_rate", "flat");
    EXPECT_EQ(total_text(t), "0.000000/0");
    EXPECT_EQ(r.inferred_activations.size(), 1u);
  }
}

TEST_F(Totals, BoundTotalReportsOwnerPropertiesWithoutARecipientBinding) {
  // set_items is not called here. The active buff alone brings in the item's conditional change,
  // giving 15/1. bound_total wants the buff's own stat change and, finding none, reports the
  // missing recipient binding.
  reload_changes({change(15, "ConditionallyApplied")}, {});
  add(buff());
  auto joined = timed_resolver();
  EXPECT_EQ(total_text(joined.total_and_count(inputs(), kFireRate, "fire_rate", "flat")), "15.000000/1");
  auto bound = timed_resolver();
  EXPECT_EQ(total_text(bound.bound_total(inputs(), kFireRate, "fire_rate", "flat")), "0.000000/0");
  EXPECT_EQ(bound.unmapped_inputs, (std::set<std::string>{"BonusFireRate in upgrade_active_reload has no binding to "
                                                          "recipient modifier modifier_active_reload_buff"}));
}

// A stacked modifier needs a runtime_count that says where its count comes from. With stack_count
// as the counter, the total is -20 engine units × 0.0254 × 3 stacks. The duplicated change shares
// its path, so it counts once, but each change records its counter: two counter contributions and
// one value.
TEST_F(Totals, StacksNeedACounter) {
  auto slow = modifier_entry(3, 5008, handle(kPawn));
  slow.stack_count = 3;
  add(slow);
  const std::string speed = "MODIFIER_VALUE_MOVEMENT_SPEED_MAX";
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), speed, "move", "flat")),
            "unresolved stacking rule for modifier_generic_slow");
  cat = catalog([](auto&, auto&, auto& modifiers, auto&) {
    auto& changes = record_of(modifiers, "modifier_generic_slow")["stat_changes"];
    changes[0]["runtime_count"] = {{"field", "stack_count"}, {"source", "modifier"}};
    changes.push_back(changes[0]);  // the same definition path again
  });
  auto r = resolver();
  auto t = r.total_and_count(inputs(), speed, "move", "flat");
  ASSERT_TRUE(t) << t.error().to_string();
  EXPECT_DOUBLE_EQ(t->total, -20 * 0.0254 * 3);
  EXPECT_EQ(t->count, 1u);
  ASSERT_EQ(contributions.size(), 3u);  // the counter of both changes, one value
  EXPECT_EQ(contributions[0].kind, "runtime_count");
  EXPECT_EQ(contributions[0].value, 3.0);
  EXPECT_EQ(contributions[0].definition_path, "stack_count");
  EXPECT_EQ(contributions[0].modifier_serial, 3u);
}

TEST_F(Totals, ModifierWalkSkips) {
  // A modifier tied to a misc record marked as a permanent pickup is skipped, giving 0/0. An entry
  // without a modifier_subclass instead fails the walk.
  cat = catalog([](auto&, auto&, auto& modifiers, auto& misc) {
    record_of(modifiers, "modifier_generic_slow")["misc_id"] = 7003;
    record_of(misc, "citadel_item_pickup_rejuv")["definition"]["m_bIsPermanentPickup"] = true;
  });
  add(modifier_entry(3, 5008, handle(kPawn)));
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), "MODIFIER_VALUE_MOVEMENT_SPEED_MAX", "m", "flat")),
            "0.000000/0");
  auto unnamed = modifier_entry(4, 5008, handle(kPawn));
  unnamed.modifier_subclass.reset();
  add(unnamed);
  EXPECT_EQ(total_text(resolver().total_and_count(inputs(), "MODIFIER_VALUE_MOVEMENT_SPEED_MAX", "m", "flat")),
            "modifier has no ID");
}

// Reductions compound on what is left: 20, then 10 × 0.8 = 8 more, gives 28. Slide bonuses
// compound as factors, 1.1 × 1.1 = 1.21, hence 21. Evasion sums the values but counts only
// non-zero ones, 30 + 40 = 70 over 2, and accepts only 0 to 100.
TEST(Visitors, ResistanceReductionsAndMovementPercentages) {
  ResistanceReduction reduction;
  ASSERT_TRUE(reduction(-20));
  ASSERT_TRUE(reduction(-10));
  EXPECT_DOUBLE_EQ(reduction.reduction, 28);
  EXPECT_EQ(reduction(5).error().to_string(), "positive resistance-reduction values are not supported");
  EXPECT_EQ(reduction(-101).error().to_string(), "invalid resistance percentage");
  EXPECT_EQ(reduction(-std::numeric_limits<double>::infinity()).error().to_string(), "invalid resistance percentage");

  MovementPercent slide{HeroStat::slide_distance};
  ASSERT_TRUE(slide(10));
  ASSERT_TRUE(slide(10));
  EXPECT_DOUBLE_EQ(slide.compounded, 21);
  EXPECT_EQ(slide(-100.5).error().to_string(), "invalid slide-distance bonus");
  MovementPercent evasion{HeroStat::bullet_evasion};
  for (const double x : {0.0, 30.0, 40.0}) ASSERT_TRUE(evasion(x));
  EXPECT_EQ(evasion.sum, 70);
  EXPECT_EQ(evasion.count, 2u);
  EXPECT_EQ(evasion(101).error().to_string(), "invalid bullet_evasion inputs");
  EXPECT_EQ(evasion(-1).error().to_string(), "invalid bullet_evasion inputs");
}

// The walk records the catalog's own signed values, -20 and -10, and the visitor turns them into a
// reduction of 28.
TEST_F(Totals, ReductionWalkRecordsTheCatalogValueAndChecksUpgradeCasters) {
  cat = catalog([](auto&, auto&, auto& modifiers, auto&) {
    record_of(modifiers, "modifier_siphon_life")["definition"].erase("m_nEnabledStateMask");
    record_of(modifiers, "modifier_siphon_life")["stat_changes"] =
        json::array({{{"stat", "MODIFIER_VALUE_TECH_RESIST_REDUCTION"}, {"property_name", "TechResist"}, {"value", -20}},
                     {{"stat", "MODIFIER_VALUE_TECH_RESIST_REDUCTION"}, {"property_name", "Other"}, {"value", -10},
                      {"definition_path", "other"}}});
  });
  auto e = modifier_entry(5, 5001, handle(kPawn), 2001);
  add(e);
  ResistanceReduction reduction;
  // One ResistanceReduction serves both walks, so the final 28 also shows that the failed first
  // walk handed it no value.
  auto visit = [&](Resolver& r) {
    return r.visit_values(inputs(), "MODIFIER_VALUE_TECH_RESIST_REDUCTION", "reduction_in", "reduction",
                          WalkLists{false, false, true}, OwnedPhase::none, OwnerHandling::report_unless_intrinsic,
                          [&](double v, const json*) { return reduction(v); });
  };
  auto r = resolver();
  // TechResist is upgraded by the owning ability: the caster must be known.
  EXPECT_EQ(error_text(visit(r)), "cannot resolve resistance-reduction caster upgrades");
  // Giving the entry a caster lets the upgrade lookup run; the entry is added again before a new
  // resolver reads it.
  e.caster = static_cast<int32_t>(handle(kPawn));
  add(e);
  auto ok = resolver();
  ASSERT_TRUE(visit(ok));
  EXPECT_DOUBLE_EQ(reduction.reduction, 28);
  ASSERT_EQ(contributions.size(), 2u);
  EXPECT_EQ(contributions[0].value, -20);
  EXPECT_EQ(contributions[0].kind, "reduction");
}

}  // namespace
