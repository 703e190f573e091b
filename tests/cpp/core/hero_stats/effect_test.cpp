// The value of one catalog stat change for a player: every path of the resolver's effect, with its
// failure texts, and the two diagnostics built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;
using vesk::hero_stats::empty_declaration;
using vesk::hero_stats::speed_property_number;

constexpr uint32_t kSiphon = 2001;  // upgrades: tier 0 AbilityCooldown -10, tier 2 TechResist +5

// One effect call and its outcome. A successful case keeps error empty, which error_text gives for
// a value.
struct EffectCase {
  std::string name;
  json entry;
  std::optional<double> value;  // none: fails with `error`
  std::string error = {};
};

using Effect = ResolverFixture;

TEST_F(Effect, BaseValuesAndScaling) {
  // Disables single-stat scaling through the class defaults, which the "disabled by class
  // defaults" row relies on.
  cat = catalog([](auto&, auto& abilities, auto&, auto&) {
    abilities["scaling_class_defaults"]["scale_function_single_stat"]["defaults"]["m_bFunctionDisabled"] = true;
  });
  const json tech = {{"_class", "scale_function_tech_damage"}, {"m_flStatScale", 2}};
  // Scaling is refused when it would change the value, and the message lists path, class, stat and
  // coefficient, or null where absent. A coefficient of 0, a disabled function or an empty object
  // leaves the base value. A speed of 100 engine units × 0.0254 gives 2.54, while " 3.5 m" is
  // turned into engine units and back.
  const std::vector<EffectCase> cases = {
      {"number", {{"value", 5}}, 5.0},
      {"numeric text", {{"value", "5.5"}}, 5.5},
      {"scaled", {{"value", 5}, {"definition_path", "p/q"}, {"scaling", {{"$value", tech}}}}, std::nullopt,
       "unsupported property scaling at \"p/q\" (class=scale_function_tech_damage, stat=\"ETechPower\", "
       "coefficient=2)"},
      {"scaled, no path, unknown class", {{"value", 5}, {"scaling", {{"$value", {{"_class", "odd"}}}}}}, std::nullopt,
       "unsupported property scaling at null (class=odd, stat=null, coefficient=1)"},
      {"coefficient 0", {{"value", 5}, {"scaling", {{"$value", {{"_class", "scale_function_tech_damage"}, {"m_flStatScale", 0}}}}}},
       5.0},
      {"disabled by class defaults",
       {{"value", 5}, {"scaling", {{"$value", {{"_class", "scale_function_single_stat"}, {"m_flStatScale", 3}}}}}}, 5.0},
      {"disabled flag not a boolean",
       {{"value", 5},
        {"scaling", {{"$value", {{"_class", "scale_function_single_stat"}, {"m_bFunctionDisabled", 1}}}}}},
       std::nullopt, "invalid scaling disabled flag"},
      {"healing output",
       {{"value", 5},
        {"stat", "MODIFIER_VALUE_BULLET_LIFESTEAL"},
        {"scaling", {{"$value", {{"_class", "scale_function_single_stat"}, {"m_bFunctionDisabled", false},
                                 {"m_flStatScale", 1}, {"m_eSpecificStatScaleType", "EHealingOutput"}}}}}},
       5.0},
      {"empty scaling object", {{"value", 5}, {"scaling", {{"$value", json::object()}}}}, 5.0},
      {"speed value in engine units", {{"value", 100}, {"stat", "MODIFIER_VALUE_MOVEMENT_SPEED_MAX"}}, 2.54},
      {"speed raw value in metres", {{"raw_value", " 3.5 m"}, {"stat", "MODIFIER_VALUE_SPRINT_SPEED_BONUS"}},
       3.5 / 0.0254 * 0.0254},
      {"metres on another stat", {{"raw_value", "3.5m"}, {"stat", "MODIFIER_VALUE_FIRE_RATE"}}, std::nullopt,
       "unresolved stat value in ability_siphon_life"},
      {"registered source without modifier", {{"value", 5}, {"source_ability_id", 7}}, std::nullopt,
       "cannot resolve registered property's source ability"},
      {"registered source ignored when negative", {{"value", 5}, {"source_ability_id", -7}}, 5.0},
  };
  // One resolver serves every row, and each entry is resolved against the siphon record with no
  // modifier entry.
  auto r = resolver();
  const Record& record = ability(kSiphon);
  for (const auto& c : cases) {
    const auto got = r.effect(c.entry, record, nullptr);
    EXPECT_EQ(error_text(got), c.error) << c.name;
    // The number is checked only when the row expects one and the call succeeded.
    if (c.value && got) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << c.name;
    }
  }
  // With a modifier entry that names ability 7, the same registered property now resolves.
  auto registered = modifier_entry(1, 5001, handle(kPawn), 7);
  EXPECT_EQ(r.effect({{"value", 5}, {"source_ability_id", 7}}, record, &registered).value(), 5.0);
}

TEST_F(Effect, TimedPowerUpsGrowWithTheMinuteOfPickUp) {
  // A power-up record with no ability ID, scaling from 5 to 15 minutes; the maximum is given as
  // text.
  Record powerup = modifier_record("modifier_generic_slow");
  powerup.ability_id.reset();
  powerup.definition = {{"m_flTimeMin", 5}, {"m_flTimeMax", "15"}};
  const json entry = {{"value_min", 10}, {"value_max", 20}};
  // The application time is game start (100) plus the minute in seconds.
  auto at_minute = [](double minute) {
    auto e = modifier_entry(1, 5008, handle(kPawn));
    e.last_applied_time = static_cast<float>(100 + minute * 60);
    return e;
  };
  auto r = resolver();
  r.game_start_time = 100;
  // The value grows linearly between the bounds: minute 10 sits midway, giving 15. Minute 2 and
  // minute 5 clamp to 10, and minute 30 clamps to 20.
  for (const auto& [minute, expected] : std::vector<std::pair<double, double>>{{10, 15}, {2, 10}, {30, 20}, {5, 10}}) {
    const auto e = at_minute(minute);
    EXPECT_EQ(r.effect(entry, powerup, &e).value(), expected) << minute;
  }
  const auto e = at_minute(10);
  auto no_time = e;
  no_time.last_applied_time.reset();
  EXPECT_EQ(error_text(r.effect(entry, powerup, &no_time)), "powerup application time is missing");
  // Both a missing timestamp and a missing entry fail.
  EXPECT_EQ(error_text(r.effect(entry, powerup, nullptr)), "powerup application time is missing");
  // Without value_max the range cannot be resolved.
  EXPECT_EQ(error_text(r.effect({{"value_min", 10}}, powerup, &e)), "unresolved stat value in modifier_generic_slow");
  r.game_start_time.reset();
  EXPECT_EQ(error_text(r.effect(entry, powerup, &e)), "match start time is missing");
  r.game_start_time = 100;
  // A maximum equal to the minimum leaves no range to interpolate over.
  powerup.definition["m_flTimeMax"] = 5;
  EXPECT_EQ(error_text(r.effect(entry, powerup, &e)), "invalid powerup time range");
}

TEST_F(Effect, BoughtUpgradesAddToTheBase) {
  const json tech_resist = {{"value", 10}, {"property_name", "TechResist"}, {"definition_path", "d"}};
  auto r = resolver();
  const Record& siphon = ability(kSiphon);
  struct Case {
    uint32_t tiers;
    std::optional<double> value;
  };
  // Bits of the upgrade state above bit 17 mark bought tiers. 1 is tier 0 (cooldown only, so 10),
  // while 4 and 7 include tier 2 (+5, giving 15). 1u << 31 shifted by 17 overflows to 0, giving
  // 10. Item 3001's full mask does not touch siphon.
  for (const auto& c : std::vector<Case>{{0, 10}, {1, 10}, {4, 15}, {7, 15}, {1u << 31, 10}}) {
    w.set_upgrade_state(kController, {{3001, 0xFFFFFFFFu}, {kSiphon, c.tiers << 17}});
    EXPECT_EQ(r.effect(tech_resist, siphon, nullptr).value(), *c.value) << c.tiers;
  }
  // A modifier record without an ability takes the owner from the entry.
  w.set_upgrade_state(kController, {{kSiphon, 4u << 17}});
  // A modifier record with no ability of its own takes the owning ability from the entry. Without
  // an entry, it gets no bonus.
  Record loose = modifier_record("modifier_generic_slow");
  const auto on_siphon = modifier_entry(1, 5008, handle(kPawn), kSiphon);
  EXPECT_EQ(r.effect(tech_resist, loose, &on_siphon).value(), 15.0);
  EXPECT_EQ(r.effect(tech_resist, loose, nullptr).value(), 10.0);

  // Replaces the tier-2 property upgrade and resolves with a fresh resolver over the new catalog.
  const auto with_upgrade = [&](json upgrade) {
    cat = catalog([&](auto&, auto& abilities, auto&, auto&) {
      record_of(abilities, "ability_siphon_life")["definition"]["m_vecAbilityUpgrades"][2]["m_vecPropertyUpgrades"][0] =
          upgrade;
    });
    auto fresh = resolver();
    return fresh.effect(tech_resist, cat.abilities.at(kSiphon), nullptr);
  };
  // A text bonus of "-2" is added: 10 − 2 = 8. A numeric bonus with type 4 is added the same way.
  EXPECT_EQ(with_upgrade({{"m_strPropertyName", "TechResist"}, {"m_strBonus", "-2"}}).value(), 8.0);
  EXPECT_EQ(with_upgrade({{"m_strPropertyName", "TechResist"}, {"m_strBonus", -2}, {"m_eUpgradeType", 4}}).value(), 8.0);
  EXPECT_EQ(error_text(with_upgrade({{"m_strPropertyName", "TechResist"}, {"m_strBonus", "5%"}})),
            "unsupported ability upgrade expression");
  EXPECT_EQ(error_text(with_upgrade(
                {{"m_strPropertyName", "TechResist"}, {"m_strBonus", "5"}, {"m_eUpgradeType", "EMultiplyBase"}})),
            "unsupported ability upgrade type at \"d\"");
  // A huge but finite bonus still sums normally.
  EXPECT_EQ(with_upgrade({{"m_strPropertyName", "TechResist"}, {"m_strBonus", "1e300"}}).value(), 10 + 1e300);
  (void)with_upgrade({{"m_strPropertyName", "TechResist"}, {"m_strBonus", "1.7976931348623157e308"}});
  auto huge = resolver();
  EXPECT_EQ(error_text(huge.effect({{"value", "1.7976931348623157e308"}, {"property_name", "TechResist"}},
                                   cat.abilities.at(kSiphon), nullptr)),
            "nonfinite stat contribution");
}

TEST_F(Effect, ModifierCountersOfUpgradedPropertiesNeedALiveCaster) {
  // A counted property whose counter comes from the modifier, so the caster's upgrades decide the
  // bonus.
  const json counted = {{"value", 10},
                        {"property_name", "TechResist"},
                        {"runtime_count", {{"field", "stack_count"}, {"source", "modifier"}}}};
  auto r = resolver();
  const Record& siphon = ability(kSiphon);
  auto e = modifier_entry(1, 5001, handle(kPawn), kSiphon);
  // The entry names no caster yet.
  EXPECT_EQ(error_text(r.effect(counted, siphon, &e)), "cannot resolve modifier counter caster upgrades");
  // With the pawn as caster and tier 2 bought, the result is 10 + 5 = 15.
  e.caster = static_cast<int32_t>(handle(kPawn));
  w.set_upgrade_state(kController, {{kSiphon, 4u << 17}});
  EXPECT_EQ(r.effect(counted, siphon, &e).value(), 15.0);
  // A caster pawn that no controller owns.
  w.put("CCitadelPlayerPawn", 12);
  e.caster = static_cast<int32_t>(handle(12));
  EXPECT_EQ(error_text(r.effect(counted, siphon, &e)), "cannot resolve modifier caster upgrades");
}

TEST(SpeedPropertyNumber, NumbersAndMetreTexts) {
  const std::string speed = "MODIFIER_VALUE_MOVEMENT_SPEED_MAX";
  struct Case {
    json value;
    std::string stat;
    std::optional<double> expected;
  };
  // Plain numbers pass for any stat. Metre texts are accepted only for a speed stat and become
  // engine units by dividing by 0.0254. A bare "m", "mm", a boolean and "inf" are rejected.
  const Case cases[] = {
      {2, speed, 2.0},        {"2", "x", 2.0},          {"2m", "x", std::nullopt},
      {"2m", speed, 2 / 0.0254}, {" 2 m ", speed, 2 / 0.0254}, {"m", speed, std::nullopt},
      {"2 mm", speed, std::nullopt}, {true, speed, std::nullopt}, {"inf", speed, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(speed_property_number(c.value, c.stat), c.expected) << c.value.dump();
}

TEST_F(Effect, EmptyDeclarationsAndUnboundProperties) {
  const Record& siphon = ability(kSiphon);
  // A property with whitespace-only text and no binding counts as an empty declaration.
  const json bare = {{"kind", "ability_property"}, {"property_name", "Cooldown2"}, {"value", " "}};
  EXPECT_TRUE(empty_declaration(siphon, bare));
  // AbilityCooldown is named by siphon's tier-0 upgrade, so it is not empty.
  EXPECT_FALSE(empty_declaration(siphon, {{"kind", "ability_property"}, {"property_name", "AbilityCooldown"}}));
  EXPECT_FALSE(empty_declaration(siphon, {{"kind", "ability_property"}, {"property_name", "X"}, {"value", 0}}));
  EXPECT_FALSE(empty_declaration(siphon, {{"kind", "inferred_property"}, {"property_name", "X"}}));
  EXPECT_FALSE(empty_declaration(siphon, {{"kind", "ability_property"}, {"property_name", "X"}, {"usage_flags", "A"}}));
  // An empty modifier_keys array counts the same as having none.
  EXPECT_TRUE(empty_declaration(siphon, {{"kind", "ability_property"}, {"property_name", "X"}, {"modifier_keys", json::array()}}));

  Record record = siphon;
  const std::string stat = "MODIFIER_VALUE_FIRE_RATE";
  // Only unbound, nonzero entries without the intrinsic flag and of the asked stat should be
  // reported. An entry with no property name is reported by its stat name.
  record.stat_changes = {
      {{"stat", stat}, {"property_name", "A"}, {"value", 4}},
      {{"stat", stat}, {"value", 3}},
      {{"stat", stat}, {"property_name", "Zero"}, {"value", 0}},
      {{"stat", stat}, {"property_name", "Bound"}, {"value", 4}, {"modifier_keys", {"m"}}},
      {{"stat", stat}, {"property_name", "Intrinsic"}, {"value", 4}, {"usage_flags", "IntrinsicallyProvidedInAbility"}},
      {{"stat", stat}, {"property_name", "Cond"}, {"value", 4}, {"usage_flags", "ConditionallyApplied"}},
      {{"stat", "OTHER"}, {"property_name", "Other"}, {"value", 4}},
  };
  auto current = resolver(StatMode::current);
  ASSERT_TRUE(current.unbound_property(record, stat, nullptr));
  EXPECT_EQ(current.unmapped_inputs,
            (std::set<std::string>{"A in ability_siphon_life has no modifier binding",
                                   "Cond in ability_siphon_life has no modifier binding",
                                   "MODIFIER_VALUE_FIRE_RATE in ability_siphon_life has no modifier binding"}));
  auto baseline = resolver(StatMode::baseline);
  ASSERT_TRUE(baseline.unbound_property(record, stat, nullptr));
  // Baseline mode reports two of the three entries that current mode reports.
  EXPECT_EQ(baseline.unmapped_inputs.size(), 2u);
  // One unresolvable value fails the whole call.
  record.stat_changes.push_back({{"stat", stat}, {"value", "bad"}});
  EXPECT_EQ(error_text(current.unbound_property(record, stat, nullptr)), "unresolved stat value in ability_siphon_life");
}

TEST_F(Effect, MissingIntrinsicsReportsPropertiesWhoseIntrinsicModifierIsInactive) {
  cat = catalog([](auto&, auto& abilities, auto&, auto&) {
    auto& changes = record_of(abilities, "ability_siphon_life")["stat_changes"];
    // Only the keys under m_AutoIntrinsicModifiers appear in the report, so "other" is left out.
    changes.push_back({{"stat", "MODIFIER_VALUE_HEALTH_MAX"},
                       {"property_name", "BonusHealth"},
                       {"value", 50},
                       {"modifier_keys",
                        {"ability_siphon_life/m_AutoIntrinsicModifiers/0", "other", "ability_siphon_life/m_AutoIntrinsicModifiers/+1"}}});
    // Zero-valued and non-intrinsic bindings are not reported.
    changes.push_back({{"stat", "MODIFIER_VALUE_HEALTH_MAX"},
                       {"property_name", "Zero"},
                       {"value", 0},
                       {"modifier_keys", {"ability_siphon_life/m_AutoIntrinsicModifiers/2"}}});
    changes.push_back({{"stat", "MODIFIER_VALUE_HEALTH_MAX"},
                       {"property_name", "NotIntrinsic"},
                       {"value", 5},
                       {"modifier_keys", {"ability_siphon_life/m_Other/0"}}});
  });
  w.set_abilities(kPawn, {{40, kSiphon}});
  auto r = resolver();
  ASSERT_TRUE(r.missing_intrinsics(inputs(), "MODIFIER_VALUE_HEALTH_MAX"));
  EXPECT_EQ(r.unmapped_inputs,
            (std::set<std::string>{"BonusHealth in ability_siphon_life has no effective intrinsic modifier "
                                   "(ability_siphon_life/m_AutoIntrinsicModifiers/0, "
                                   "ability_siphon_life/m_AutoIntrinsicModifiers/+1)"}));
  // With the intrinsic modifier active (record key of 5002 is the first intrinsic key), nothing.
  cat = catalog([](auto&, auto& abilities, auto& modifiers, auto&) {
    // Gives modifier 5002 the first intrinsic key. The fresh catalog holds only this one
    // BonusHealth change.
    record_of(modifiers, "modifier_atlas_intrinsic")["record_key"] = "ability_siphon_life/m_AutoIntrinsicModifiers/0";
    record_of(abilities, "ability_siphon_life")["stat_changes"].push_back(
        {{"stat", "MODIFIER_VALUE_HEALTH_MAX"},
         {"property_name", "BonusHealth"},
         {"value", 50},
         {"modifier_keys", {"ability_siphon_life/m_AutoIntrinsicModifiers/0"}}});
  });
  // Activating 5002 for siphon leaves nothing to report.
  add(modifier_entry(1, 5002, handle(kPawn), kSiphon));
  auto active = resolver();
  ASSERT_TRUE(active.missing_intrinsics(inputs(), "MODIFIER_VALUE_HEALTH_MAX"));
  EXPECT_TRUE(active.unmapped_inputs.empty());
}

}  // namespace
