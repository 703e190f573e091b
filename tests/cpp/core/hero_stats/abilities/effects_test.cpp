// Reading imbue bindings and dynamic ability values, and gathering a player's ability effects on
// in-memory inputs with the synthetic catalog and its ability-test records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/abilities/ability_fixture.h"
#include "core/hero_stats/abilities/bindings.h"
#include "core/hero_stats/abilities/effect_construction.h"
#include "core/hero_stats/abilities/effects.h"

namespace {

using namespace vesk_test::stats;
using namespace vesk::hero_stats::abilities;
using nlohmann::json;

// These stat type numbers appear only as inputs to the DynamicValue cases below. The expected rows
// show a kDuration value replacing duration_bonus and a kRange value replacing range_bonus. A
// kFireRateType value gathers no ability effect, and a type of 99 fails because the catalog has no
// such type.
constexpr uint32_t kDuration = 50, kRange = 51, kFireRateType = 7;

// "source stat scope state value [diagnostic] {imbued} !{excluded}" of each effect.
std::vector<std::string> describe(const vesk::hero_stats::CalculationResult<std::vector<Effect>>& effects) {
  // A failed calculation becomes a one-element vector holding its error text. This lets every test
  // compare failures and successes with the same vector equality.
  if (!effects) return {effects.error().to_string()};
  std::vector<std::string> out;
  for (const Effect& e : *effects) {
    // The value is cast to int, so a fractional value prints only its whole part. An effect with
    // no value prints "none", as a timed aura does when no game time is given.
    std::string d = e.source + " " + std::string(ability_stat_name(e.stat)) + " " +
                    std::string(effect_scope_name(e.scope)) + " " + std::string(effect_state_name(e.state)) + " " +
                    (e.value ? std::to_string(static_cast<int>(*e.value)) : "none");
    if (e.diagnostic) d += " [" + *e.diagnostic + "]";
    // Imbued abilities are marked with "+" and excluded ones with "!". In DynamicValues the input
    // {9, 4, 9} prints as "+4 +9", so each set comes out ordered and without duplicates.
    for (const uint32_t a : e.imbued_abilities) d += " +" + std::to_string(a);
    for (const uint32_t a : e.excluded_abilities) d += " !" + std::to_string(a);
    out.push_back(d);
  }
  return out;
}

// The fixture adds one helper that runs the whole effect gathering for the fixture's controller.
struct Effects : AbilityFixture {
  std::vector<std::string> gathered(StatMode mode = StatMode::current) {
    auto r = resolver(mode, false);
    auto in = inputs();
    // The stat mode is applied to both the resolver and the inputs. Because of this, baseline mode
    // drops the next-cast surge change in OwnedRecordsAndActiveModifiers.
    in.select_mode(cat, mode);
    // Bindings are read from the controller's imbuement vector on each call, so set_imbuements
    // takes effect on the next gather.
    const auto pairs = bindings(w.state, w.at(kController));
    EXPECT_TRUE(pairs);
    return describe(effects(r, in, *pairs));
  }
};

TEST_F(Effects, Bindings) {
  const std::string base = "m_PlayerDataGlobal.m_vecImbuements";
  EXPECT_TRUE(bindings(w.state, w.at(kController))->empty());
  // Source 3010 appears twice, and ability 2002 is repeated. The readout is ordered by source and
  // then by ability, and it holds each pair once: {3001,2004}, {3010,2001}, {3010,2002}.
  set_imbuements({{3010, {2002, 2001, 2002}}, {3001, {2004}}, {3010, {2001}}});
  EXPECT_EQ(*bindings(w.state, w.at(kController)),
            (ImbueBindings{{3001, 2004}, {3010, 2001}, {3010, 2002}}));

  // Each case corrupts one replay field of a valid imbuement vector. A length of 65537 or a
  // fractional 1.5 is rejected as an invalid length. An ability ID of -1, or a source ID of
  // 4294967296 (2^32, one past the uint32 range), is rejected as an invalid ID that names the full
  // field path.
  struct Case {
    std::string field;
    float value;
    std::string error;
  } cases[] = {
      {base, 65537, "invalid vector length for " + base},
      {base, 1.5, "invalid vector length for " + base},
      {base + ".0.m_vecImbuedAbilities.0", -1, "invalid ID in " + base + ".0.m_vecImbuedAbilities.0"},
      {base + ".1.m_SourceItemID", 4294967296.0, "invalid ID in " + base + ".1.m_SourceItemID"},
  };
  for (const Case& c : cases) {
    // Imbuements are reset on every pass, so each case starts from the same valid two-entry vector
    // and breaks only its own field.
    set_imbuements({{3010, {2002}}, {3001, {2004}}});
    w.set(kController, c.field, c.value);
    EXPECT_EQ(error_text(bindings(w.state, w.at(kController))), c.error) << c.field;
  }
  // Dropping a single element's source field is enough to fail the whole readout, and the error
  // names the full path.
  w.unset(kController, base + ".0.m_SourceItemID");
  EXPECT_EQ(error_text(bindings(w.state, w.at(kController))), "missing replay field " + base + ".0.m_SourceItemID");
}

TEST_F(Effects, DynamicValues) {
  const std::string base = "m_PlayerDataGlobal.m_vecDynamicAbilityValues";
  // Only item 3010 is owned, and no imbuements are set. Its catalog changes are therefore duration
  // 25, range 10 and radius 12, with no "+" marks.
  w.set_items(kController, {3010});
  // In every case the runtime (dynamic) effects come first, followed by the catalog effects they
  // leave standing. A dynamic value with no imbued set replaces the owned change for that stat
  // outright, for example range 8 in place of 10. A value with an imbued set {4, 9} keeps the
  // catalog change of 25 but excludes 4 and 9 from it.
  struct Case {
    std::string name;
    std::vector<DynamicValue> values;
    std::vector<std::string> expected;
  } cases[] = {
      {"not an ability stat, unknown source", {{9999, kFireRateType, 5, {}}}, {
          "upgrade_imbued_duration duration_bonus imbued active 25",
          "upgrade_imbued_duration range_bonus imbued active 10",
          "upgrade_imbued_duration radius_bonus global active 12",
       }},
      {"unknown source", {{9999, kDuration, 5, {}}}, {"missing dynamic ability source 9999"}},
      {"unknown type", {{3010, 99, 5, {}}},
       {"catalog has no network stat type 99; install a catalog with modifier_value_types using `vesk get VERSION --force`"}},
      {"imbued set, replacing only there", {{3010, kDuration, 40, {9, 4, 9}}}, {
          "upgrade_imbued_duration duration_bonus imbued active 40 +4 +9",
          "upgrade_imbued_duration duration_bonus imbued active 25 !4 !9",
          "upgrade_imbued_duration range_bonus imbued active 10",
          "upgrade_imbued_duration radius_bonus global active 12",
       }},
      {"without imbued abilities the owned change is replaced", {{3010, kRange, 8, {}}}, {
          "upgrade_imbued_duration range_bonus imbued active 8",
          "upgrade_imbued_duration duration_bonus imbued active 25",
          "upgrade_imbued_duration radius_bonus global active 12",
       }},
      {"disjoint imbued sets", {{3010, kRange, 8, {1}}, {3010, kRange, 9, {2}}}, {
          "upgrade_imbued_duration range_bonus imbued active 8 +1",
          "upgrade_imbued_duration range_bonus imbued active 9 +2",
          "upgrade_imbued_duration duration_bonus imbued active 25",
          "upgrade_imbued_duration range_bonus imbued active 10 !1 !2",
          "upgrade_imbued_duration radius_bonus global active 12",
       }},
      {"overlapping imbued sets", {{3010, kRange, 8, {1}}, {3010, kRange, 9, {1, 3}}}, {
          "upgrade_imbued_duration range_bonus imbued unresolved 8 [overlapping dynamic values for one source and stat] +1",
          "upgrade_imbued_duration range_bonus imbued unresolved 9 [overlapping dynamic values for one source and stat] +1 +3",
          "upgrade_imbued_duration duration_bonus imbued active 25",
          "upgrade_imbued_duration range_bonus imbued active 10 !1 !3",
          "upgrade_imbued_duration radius_bonus global active 12",
       }},
  };
  // Two values for the same source and stat whose imbued sets share ability 1 are both kept but
  // marked unresolved with a diagnostic. The catalog change is still excluded from the union {1,
  // 3}. Disjoint sets {1} and {2} stay active.
  for (const Case& c : cases) {
    set_dynamic(c.values);
    EXPECT_EQ(gathered(), c.expected) << c.name;
  }
  // A broken or missing dynamic-value vector fails the whole gather instead of a single effect.
  w.set(kController, base, 65537u);
  EXPECT_EQ(gathered(), std::vector<std::string>{"invalid vector length for " + base});
  w.unset(kController, base);
  EXPECT_EQ(gathered(), std::vector<std::string>{"missing replay field " + base});
}

TEST_F(Effects, OwnedRecordsAndActiveModifiers) {
  w.set_items(kController, {3010, 3011, 3012});
  // Imbuing 2002 through 3010 tags every effect of upgrade_imbued_duration with +2002, including
  // its global radius change.
  set_imbuements({{3010, {2002}}});
  const std::vector<std::string> owned = {
      "upgrade_imbued_duration duration_bonus imbued active 25 +2002",
      "upgrade_imbued_duration range_bonus imbued active 10 +2002",
      "upgrade_imbued_duration radius_bonus global active 12 +2002",
      "upgrade_charge_booster cooldown_reduction charged active 20",
      "upgrade_charge_booster cooldown_reduction ultimate active 10",
  };
  // "{}" marks where the effect state goes. Each expectation below splices in a state word at that
  // position.
  const std::string surge = "upgrade_surge duration_bonus next_cast {} 30 [inferred next-cast activation; a dynamic "
                            "ability value is required to identify an applied bonus]";
  const std::string item_cooldown = "upgrade_surge item_cooldown_reduction global active 15";
  auto expected = owned;
  // Index 5 is the surge change, placed after the five owned rows. In current mode it is present
  // but inactive.
  expected.push_back(surge.substr(0, surge.find("{}")) + "inactive" + surge.substr(surge.find("{}") + 2));
  expected.push_back(item_cooldown);
  EXPECT_EQ(gathered(), expected);
  // Baseline leaves the next-cast change out.
  auto baseline = owned;
  baseline.push_back(item_cooldown);
  EXPECT_EQ(gathered(StatMode::baseline), baseline);

  // The surge window on the pawn makes the next-cast change ready; the watcher alone, unresolved.
  add(modifier_entry(30, 5203, handle(kPawn), 3012));
  expected[5] = surge.substr(0, surge.find("{}")) + "unresolved" + surge.substr(surge.find("{}") + 2);
  EXPECT_EQ(gathered(), expected);
  add(modifier_entry(31, 5202, handle(kPawn), 3012));
  expected[5] = surge.substr(0, surge.find("{}")) + "ready" + surge.substr(surge.find("{}") + 2);
  EXPECT_EQ(gathered(), expected);

  // An active aura adds its change; timed without a game time it cannot be valued; stacked, its
  // semantics are unknown.
  tracker.effective.clear();
  auto aura = modifier_entry(40, 5204, handle(kPawn));
  add(aura);
  // Gathering with empty bindings and with inputs that have no mode set, the aura's effect comes
  // first.
  const auto first_effect = [&] {
    auto r = resolver(StatMode::current, false);
    return describe(effects(r, inputs(), ImbueBindings{})).front();
  };
  auto with_aura = std::vector<std::string>{first_effect()};
  EXPECT_EQ(with_aura.front(), "modifier_range_aura range_bonus global active 15");
  // Re-adding the same entry with a duration turns the aura's effect unresolved with no value.
  aura.duration = 10.0f;
  add(aura);
  with_aura = {first_effect()};
  EXPECT_EQ(with_aura.front(), "modifier_range_aura range_bonus global unresolved none [cannot determine modifier expiry]");
  aura.duration.reset();
  // With no duration but three stacks, the value 15 is kept, yet the effect is marked unresolved.
  aura.stack_count = 3;
  add(aura);
  with_aura = {first_effect()};
  EXPECT_EQ(with_aura.front(),
            "modifier_range_aura range_bonus global unresolved 15 [modifier stack semantics are not defined]");
}

TEST_F(Effects, ScopesAndRuntimeReplacement) {
  struct Case {
    const char* filter;
    std::string stat;
    EffectScope scope;
  } cases[] = {
      {nullptr, "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::global},
      {"", "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::global},
      {"EApplyFilter_None", "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::global},
      {"EApplyFilter_OnlyIfImbued", "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::imbued},
      {"EApplyFilter_OnlyIfHasCharges", "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::charged},
      {"EApplyFilter_Other", "MODIFIER_VALUE_TECH_RANGE_PERCENT", EffectScope::unknown},
      {"EApplyFilter_OnlyIfImbued", "MODIFIER_VALUE_ULTIMATE_COOLDOWN_REDUCTION_PERCENTAGE", EffectScope::ultimate},
  };
  for (const Case& c : cases) {
    // The string is copied so the call can receive either a real pointer or nullptr. This
    // separates an absent filter from an empty one, though both give global scope.
    const std::string filter = c.filter ? c.filter : "";
    // OnlyIfImbued gives the imbued scope, except for the ultimate-cooldown stat, which gives the
    // ultimate scope. HasCharges gives charged, and an unrecognised filter gives unknown.
    EXPECT_EQ(scope_of(c.filter ? &filter : nullptr, c.stat), c.scope) << filter;
  }
  // Symbols must match exactly. The ultimate-cooldown symbol maps to plain cooldown_reduction,
  // while a symbol one letter short or one letter long gives nullopt.
  EXPECT_EQ(ability_stat_from_symbol("MODIFIER_VALUE_ULTIMATE_COOLDOWN_REDUCTION_PERCENTAGE"),
            AbilityStat::cooldown_reduction);
  EXPECT_EQ(ability_stat_from_symbol("MODIFIER_VALUE_TECH_RANGE_PERCEN"), std::nullopt);
  EXPECT_EQ(ability_stat_from_symbol("MODIFIER_VALUE_TECH_RANGE_PERCENTS"), std::nullopt);

  Effect c;
  c.source_ability_id = 5;
  c.stat = AbilityStat::duration_bonus;
  c.property_name = "Duration";
  Effect other_property = c;
  other_property.property_name = "Other";
  other_property.imbued_abilities.clear();
  Effect no_property = c;
  no_property.property_name.reset();
  // A runtime effect naming a different property does not replace the catalog effect. A runtime
  // effect with no property name does replace it.
  EXPECT_FALSE(replaced_by_runtime(c, {other_property}));
  EXPECT_TRUE(replaced_by_runtime(c, {no_property}));

  // A stat change of an entry whose registered source is another ability gives nothing.
  auto r = resolver(StatMode::current, false);
  const json change = {{"stat", "MODIFIER_VALUE_TECH_RANGE_PERCENT"}, {"value", 5}, {"source_ability_id", 12},
                       {"usage_flags", "IntrinsicallyProvidedInAbility"}};
  auto entry = modifier_entry(1, 5204, handle(kPawn), 13);
  const Record& aura = modifier_record("modifier_range_aura");
  // The change's source_ability_id is 12, so with this entry no effect is built.
  EXPECT_FALSE(catalog_effect(r, aura, change, &entry, {}));
  entry.ability_subclass.reset();
  // With no ability subclass on the entry and a stat that is not an ability stat (fire rate), no
  // effect is built either.
  EXPECT_FALSE(catalog_effect(r, aura, json{{"stat", "MODIFIER_VALUE_FIRE_RATE"}, {"value", 5}}, &entry, {}));
  entry.ability_subclass = 40;
  // With subclass 40, only the bindings whose source is 40 are kept, giving imbued {7, 9} and
  // dropping {41, 1}. The source ID becomes 40, and the modifier serial is copied from the entry's
  // serial, 1.
  const auto effect = catalog_effect(r, aura, json{{"stat", "MODIFIER_VALUE_TECH_RANGE_PERCENT"}, {"value", 5}},
                                     &entry, {{40, 7}, {40, 9}, {41, 1}});
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->source_ability_id, 40u);
  EXPECT_EQ(effect->imbued_abilities, (std::set<uint32_t>{7, 9}));
  EXPECT_EQ(effect->modifier_serial, 1u);

  // The surge item names both partners; the watcher carrying another ability breaks the pair.
  EXPECT_TRUE(cast_modifiers(cat.modifiers, ability(3012)));
  // The catalog is rebuilt with the watcher's ability_id changed to 3011, so the pairing check for
  // 3012 fails.
  cat = ability_catalog([](auto&, auto&, auto& modifiers, auto&) {
    record_of(modifiers, "modifier_surge_watcher")["ability_id"] = 3011;
  });
  EXPECT_FALSE(cast_modifiers(cat.modifiers, ability(3012)));
}

}  // namespace
