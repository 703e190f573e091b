/*
 * Exercises the resolver's building blocks against the catalog and world that ResolverFixture
 * provides: recording of contributions, the kind and baseline filters applied to effect entries,
 * the diagnostic collections, apply-filter lookup and corruption diagnostics. Resolvers come from
 * the fixture's resolver(), and each record they make lands in the fixture's contributions vector.
 * Catalog edits go through catalog() with a callback that patches records in place, and they are
 * made before the resolver under test is built. World changes such as upgrade state are read at
 * call time, so they can change between calls on one resolver.
 */
#include "core/hero_stats/resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/abilities/apply_filter.h"
#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;
using vesk::hero_stats::contribution_kind;
using vesk::hero_stats::includes_effect;
using vesk::hero_stats::abilities::apply_filter;

using ResolverRecords = ResolverFixture;

TEST_F(ResolverRecords, RecordOnlyWhenExplainingWithTheStatesTick) {
  // The second argument turns explaining off, so record appends nothing; the later size check of 1
  // therefore counts only the explaining resolver's record.
  auto quiet = resolver(StatMode::current, false);
  quiet.record("in", "flat", "src", "path", 3.0, 7u);
  EXPECT_TRUE(contributions.empty());

  // The tick is not passed to record but taken from the world state, so the 4321 set here must
  // come back in the contribution.
  w.state.tick = 4321;
  auto r = resolver(StatMode::baseline, true);
  r.record("in", "flat", "src", "path", 3.0, 7u);
  ASSERT_EQ(contributions.size(), 1u);
  const Contribution& c = contributions[0];
  // Steam ID, hero 6, mode and stat fire_rate come from the fixture and the resolver; the
  // remaining fields come straight from record's arguments.
  EXPECT_EQ(c.steam_id, kSteam);
  EXPECT_EQ(c.input, "in");
  EXPECT_EQ(c.kind, "flat");
  EXPECT_EQ(c.source, "src");
  EXPECT_EQ(c.definition_path, "path");
  EXPECT_EQ(c.value, 3.0);
  EXPECT_EQ(c.modifier_serial, 7u);
  EXPECT_EQ(c.hero_id, 6);
  EXPECT_EQ(c.tick, 4321);
  EXPECT_EQ(c.mode, StatMode::baseline);
  EXPECT_EQ(c.stat, HeroStat::fire_rate);
}

// The kind passed in comes back unchanged unless the stat is MODIFIER_VALUE_TECH_POWER and
// calculation_stage is post_multiplier. A missing stage, another stat or a non-object entry such
// as an array keeps "flat".
TEST(ContributionKind, OnlyPostMultiplierSpiritPowerChangesTheKind) {
  struct Case {
    json entry;
    std::string kind;
  };
  const Case cases[] = {
      {{{"stat", "MODIFIER_VALUE_TECH_POWER"}, {"calculation_stage", "post_multiplier"}}, "post_multiplier_flat"},
      {{{"stat", "MODIFIER_VALUE_TECH_POWER"}, {"calculation_stage", "pre_multiplier"}}, "flat"},
      {{{"stat", "MODIFIER_VALUE_TECH_POWER"}}, "flat"},
      {{{"stat", "MODIFIER_VALUE_FIRE_RATE"}, {"calculation_stage", "post_multiplier"}}, "flat"},
      {json::array(), "flat"},
  };
  // Dumping the entry names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(contribution_kind("flat", c.entry), c.kind) << c.entry.dump();
}

// In current mode every entry is included. Baseline drops only entries whose usage_flags string
// holds ConditionallyApplied as one whole, case-sensitive flag among " | "-joined flags, so a
// suffixed or lower-case spelling is still included, and so are non-string flags such as null or
// 7.
TEST(IncludesEffect, BaselineLeavesOutConditionallyAppliedPieces) {
  struct Case {
    json flags;
    bool baseline;
  };
  const Case cases[] = {
      {"Other | ConditionallyApplied", false},
      {"ConditionallyApplied", false},
      {"ConditionallyAppliedX", true},
      {"conditionallyapplied", true},
      {nullptr, true},
      {7, true},
  };
  for (const auto& c : cases) {
    const json entry = {{"usage_flags", c.flags}};
    EXPECT_TRUE(includes_effect(StatMode::current, entry));
    EXPECT_EQ(includes_effect(StatMode::baseline, entry), c.baseline) << c.flags.dump();
  }
}

TEST_F(ResolverRecords, DiagnosticCollectionsKeepEachTextOnceAndTheFirstLookupFailure) {
  auto r = resolver();
  // A non-string property_name is reported as an unknown property. The second, identical call adds
  // nothing, because inferred_activations is a set of texts.
  r.infer_binding({{"property_name", 12}}, ability(2001), modifier_record("modifier_siphon_life"));
  r.infer_binding({{"property_name", 12}}, ability(2001), modifier_record("modifier_siphon_life"));
  EXPECT_EQ(r.inferred_activations,
            (std::set<std::string>{"unknown property in ability_siphon_life -> modifier_siphon_life"}));

  // These two IDs come back null yet leave lookup_failures empty, unlike 4444 below.
  EXPECT_EQ(r.modifier(2693099904u, std::nullopt), nullptr);
  EXPECT_EQ(r.modifier(1215616703u, std::nullopt), nullptr);
  EXPECT_TRUE(r.lookup_failures.empty());
  EXPECT_EQ(r.modifier(4444, std::nullopt), nullptr);
  EXPECT_EQ(r.modifier(5006, std::nullopt), nullptr);  // two records: an owner is needed
  // With owner 9 the lookup still fails, but 5006 keeps its first, ambiguous text. The later
  // success with owner 3001 does not erase that text either.
  EXPECT_EQ(r.modifier(5006, 9), nullptr);
  ASSERT_NE(r.modifier(5006, 3001), nullptr);
  EXPECT_EQ(r.lookup_failures, (std::map<uint32_t, std::string>{
                                   {4444, "unresolved modifier ID 4444"},
                                   {5006, "ambiguous modifier ID 5006; an owner is required"}}));
}

// apply_filter prefers a string apply_filter on the entry, then the m_eApplyFilter string of the
// named property on the record's owner. A non-string filter on the entry falls through to the
// owner. A non-string value on the property, a missing property or a missing property_name gives
// null.
TEST_F(ResolverRecords, ApplyFilterFromTheEntryOrTheOwnersProperty) {
  cat = catalog([](auto&, auto& abilities, auto&, auto&) {
    auto& props = record_of(abilities, "ability_siphon_life")["definition"]["m_mapAbilityProperties"];
    props["TechResist"]["m_eApplyFilter"] = "EApplyFilter_OnlyIfImbued";
    props["AbilityCooldown"]["m_eApplyFilter"] = 3;
  });
  const Record& siphon = ability(2001);
  const Record& burn = modifier_record("modifier_fire_bomb_burn");  // owner 2002
  // A copy of the burn record with its owner cleared, so the entry's source_ability_id is its only
  // route to an owner.
  Record ownerless = burn;
  ownerless.ability_id.reset();
  struct Case {
    const Record* record;
    json entry;
    std::optional<std::string> filter;
  };
  // source_ability_id counts only as a whole number within uint32 range, so -1, 1.5 and 4294969297
  // (above 4294967295) all give null. For the burn record its own owner is consulted first, and
  // because that gives no filter the entry's 2001 is never tried.
  const Case cases[] = {
      {&siphon, {{"apply_filter", "EApplyFilter_X"}, {"property_name", "TechResist"}}, "EApplyFilter_X"},
      {&siphon, {{"apply_filter", 5}, {"property_name", "TechResist"}}, "EApplyFilter_OnlyIfImbued"},
      {&siphon, {{"property_name", "AbilityCooldown"}}, std::nullopt},
      {&siphon, {{"property_name", "Missing"}}, std::nullopt},
      {&siphon, {{"stat", "x"}}, std::nullopt},
      {&ownerless, {{"property_name", "TechResist"}, {"source_ability_id", 2001}}, "EApplyFilter_OnlyIfImbued"},
      {&ownerless, {{"property_name", "TechResist"}, {"source_ability_id", -1}}, std::nullopt},
      {&ownerless, {{"property_name", "TechResist"}, {"source_ability_id", 1.5}}, std::nullopt},
      {&ownerless, {{"property_name", "TechResist"}, {"source_ability_id", 4294969297ull}}, std::nullopt},
      {&burn, {{"property_name", "TechResist"}, {"source_ability_id", 2001}}, std::nullopt},  // own owner first
  };
  for (const auto& c : cases) {
    const std::string* got = apply_filter(cat, *c.record, c.entry);
    // Compared as optional strings, so a null pointer matches an expected nullopt.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.filter) << c.entry.dump();
  }

  // global_effect is true when no filter is found, or the filter is empty or EApplyFilter_None. A
  // known conditional filter gives false quietly; an unknown one gives false and adds an
  // unmapped_inputs text naming the record.
  auto r = resolver();
  EXPECT_TRUE(r.global_effect(siphon, {{"apply_filter", ""}}));
  EXPECT_TRUE(r.global_effect(siphon, {{"apply_filter", "EApplyFilter_None"}}));
  EXPECT_TRUE(r.global_effect(siphon, {{"property_name", "Missing"}}));
  EXPECT_FALSE(r.global_effect(siphon, {{"property_name", "TechResist"}}));
  EXPECT_FALSE(r.global_effect(siphon, {{"apply_filter", "EApplyFilter_OnlyIfHasCharges"}}));
  EXPECT_TRUE(r.unmapped_inputs.empty());
  EXPECT_FALSE(r.global_effect(siphon, {{"apply_filter", "EApplyFilter_Odd"}}));
  EXPECT_EQ(r.unmapped_inputs, (std::set<std::string>{"unknown apply filter EApplyFilter_Odd in ability_siphon_life"}));
}

// The corrupted section lists two property upgrades, the second without m_strPropertyName. The
// text appears only when the entry's property matches one of them and the item's upgrade state
// counts as bought.
TEST_F(ResolverRecords, CorruptionDiagnosticNeedsTheCorruptedUpgradeBought) {
  cat = catalog([](auto&, auto& abilities, auto&, auto&) {
    record_of(abilities, "upgrade_headshot_booster")["definition"]["m_CorruptedItemInfo"] = {
        {"m_Upgrade", {{"m_vecPropertyUpgrades", json::array({{{"m_strPropertyName", "BonusWeaponDamage"}}, {{"x", 1}}})}}}};
  });
  const json named = {{"property_name", "BonusWeaponDamage"}};
  const json unnamed = {{"stat", "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE"}};
  const std::string text =
      "BonusWeaponDamage in upgrade_headshot_booster has a corrupted upgrade that is not included; its exact "
      "value is not resolved";
  auto r = resolver();
  // An entry of modifier 5006 on the pawn whose ability is item; it supplies the owner when no
  // owner ID is passed.
  auto entry_of = [](uint32_t item) {
    auto e = modifier_entry(1, 5006, handle(kPawn), item);
    return e;
  };
  // Nothing bought yet.
  w.set_upgrade_state(kController, {{3001, 1u << 17}});
  EXPECT_EQ(r.corruption_diagnostic(named, 3001u, nullptr).value(), std::nullopt);
  // The same item with a different upgrade state now turns the diagnostic on.
  w.set_upgrade_state(kController, {{3001, 64u << 17}});
  EXPECT_EQ(r.corruption_diagnostic(named, 3001u, nullptr).value(), text);
  // The owner ID wins over the entry's ability; without either nothing is read.
  const auto other = entry_of(2001);
  EXPECT_EQ(r.corruption_diagnostic(named, 3001u, &other).value(), text);
  const auto via_entry = entry_of(3001);
  EXPECT_EQ(r.corruption_diagnostic(named, std::nullopt, &via_entry).value(), text);
  // A float where the upgrade-state vector is expected makes the read fail, but only when there is
  // an owner to read for. With neither owner ID nor entry, nothing is read and the result is
  // empty; with 3001 the result is an error.
  w.set(kController, "m_PlayerDataGlobal.m_vecAbilityUpgradeState", 0.5f);
  EXPECT_EQ(r.corruption_diagnostic(named, std::nullopt, nullptr).value(), std::nullopt);
  EXPECT_EQ(error_text(r.corruption_diagnostic(named, 3001u, nullptr)),
            "invalid vector length for m_PlayerDataGlobal.m_vecAbilityUpgradeState");
  // Both property names missing match as null and the text names "property".
  w.set_upgrade_state(kController, {{3001, 64u << 17}});
  // This is matched against the second upgrade, the one lacking m_strPropertyName.
  EXPECT_EQ(r.corruption_diagnostic(unnamed, 3001u, nullptr).value(),
            "property in upgrade_headshot_booster has a corrupted upgrade that is not included; its exact value "
            "is not resolved");
  // Items without the section, unknown items and unmatched properties give nothing.
  EXPECT_EQ(r.corruption_diagnostic(named, 3002u, nullptr).value(), std::nullopt);
  EXPECT_EQ(r.corruption_diagnostic(named, 99u, nullptr).value(), std::nullopt);
  // Here the item has the section and is bought, so only the property-name mismatch keeps the text
  // out.
  EXPECT_EQ(r.corruption_diagnostic({{"property_name", "Other"}}, 3001u, nullptr).value(), std::nullopt);
}

}  // namespace
