// Every hero stat's computation on in-memory inputs with the synthetic catalog, patched per case.
#include "core/hero_stats/compute_stat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;
using vesk::hero_stats::compute_stat;

// A stat change of the generic slow modifier (5008), which the tests put on the player's pawn.
json slow_change(const std::string& stat, json value, std::string path = "p") {
  // Tests give changes of the same stat distinct paths ("a", "b", "r1", "r2") when one call
  // carries several of them, and use the default "p" for a single change.
  return {{"stat", stat}, {"value", value}, {"definition_path", path}};
}

// Fixture that rebuilds the catalog, activates the generic slow modifier on the pawn and reads one
// stat back as text. Each expectation is then one string compare, whether the stat resolved to a
// number or failed with a message.
struct Stats : ResolverFixture {
  // Each call builds a new catalog from the synthetic one, so earlier patches do not carry over.
  // After the primary weapon info is erased, the next patch gets a reload-scaling error rather
  // than a missing-weapon one. The callback receives the atlas hero definition, its weapon's
  // definition, and the whole abilities and modifiers tables.
  void patch(const std::function<void(json& hero, json& weapon, json& abilities, json& modifiers)>& change) {
    cat = catalog([&](auto& heroes, auto& abilities, auto& modifiers, auto&) {
      change(record_of(heroes, "hero_atlas")["definition"],
             record_of(abilities, "citadel_weapon_atlas")["definition"], abilities, modifiers);
    });
  }
  // The slow modifier's stat changes, active on the pawn (one entry per serial given).
  void slows(std::vector<json> changes, std::vector<uint32_t> serials = {3}) {
    // Rebuilds the catalog, running hero_patch first and then replacing the slow modifier's
    // stat_changes wholesale with the given list.
    cat = catalog([&](auto& heroes, auto& abilities, auto& modifiers, auto&) {
      // hero_patch stays set across slows calls until a test reassigns or clears it, as Lifesteal
      // and MovementStats do.
      if (hero_patch) hero_patch(record_of(heroes, "hero_atlas")["definition"], abilities);
      record_of(modifiers, "modifier_generic_slow")["stat_changes"] = changes;
    });
    // Entries go through the fixture's add on top of any from earlier calls.
    for (const uint32_t serial : serials) add(modifier_entry(serial, 5008, handle(kPawn)));
  }
  // Runs compute_stat with a resolver in the given mode and keeps that call's diagnostics. It
  // returns the error text, or the number printed with %.10g, which trims trailing zeros: 15000 ×
  // 0.0254 prints "381" and 2.5 × 0.8 prints "2".
  std::string value(HeroStat stat, StatMode mode = StatMode::current) {
    auto r = resolver(mode);
    last_unmapped.clear();
    const auto v = compute_stat(stat, r, inputs());
    // Copied after the call so each test sees the unmapped and inferred inputs of the latest
    // value() only.
    last_unmapped = r.unmapped_inputs;
    last_inferred = r.inferred_activations;
    if (!v) return v.error();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", *v);
    return buffer;
  }
  std::function<void(json&, json&)> hero_patch;
  std::set<std::string> last_unmapped, last_inferred;
};

// Base weapon stats come from the atlas weapon's primary weapon info, and each one is recorded as
// a contribution naming its definition path.
TEST_F(Stats, WeaponStats) {
  EXPECT_EQ(value(HeroStat::clip_size), "9");
  ASSERT_EQ(contributions.size(), 1u);
  EXPECT_EQ(contributions[0].kind, "base");
  EXPECT_EQ(contributions[0].definition_path, "abilities/citadel_weapon_atlas/m_mapWeaponInfos/primary/m_iClipSize");
  // contributions is a fixture member that keeps growing, so it is cleared to make at(0) below
  // refer to bullet velocity rather than clip size.
  contributions.clear();
  EXPECT_EQ(value(HeroStat::bullet_velocity), "381");
  // The bullet speed of 15000 engine units times 0.0254 gives 381 m/s.
  EXPECT_EQ(contributions.at(0).value, 15000 * 0.0254);
  EXPECT_EQ(contributions.at(0).definition_path, "abilities/citadel_weapon_atlas/m_mapWeaponInfos/primary/m_flBulletSpeed");
  EXPECT_EQ(value(HeroStat::reload_time), "1.5");
  // 590 × 0.0254 = 14.986. std::to_string gives "14.986000", and its first six characters match
  // the %.10g text.
  EXPECT_EQ(value(HeroStat::falloff_start), std::to_string(590 * 0.0254).substr(0, 6));
  EXPECT_EQ(value(HeroStat::melee_distance), "0");

  // A clip size given as text is still read as a number.
  patch([](json&, json& weapon, json&, json&) { weapon["m_mapWeaponInfos"]["primary"]["m_iClipSize"] = "28"; });
  EXPECT_EQ(value(HeroStat::clip_size), "28");
  // With no primary weapon info every weapon stat fails. falloff_end reports the missing start,
  // since it needs both ends.
  patch([](json&, json& weapon, json&, json&) { weapon["m_mapWeaponInfos"].erase("primary"); });
  EXPECT_EQ(value(HeroStat::clip_size), "weapon has no base clip size");
  EXPECT_EQ(value(HeroStat::bullet_velocity), "weapon has no base bullet speed");
  EXPECT_EQ(value(HeroStat::reload_time), "weapon has no base reload duration");
  EXPECT_EQ(value(HeroStat::falloff_start), "weapon has no base falloff start");
  EXPECT_EQ(value(HeroStat::falloff_end), "weapon has no base falloff start");
  // Even a null EReloadSpeed scaling entry counts as hero reload scaling and is refused.
  patch([](json& hero, json&, json&, json&) { hero["m_mapScalingStats"]["EReloadSpeed"] = nullptr; });
  EXPECT_EQ(value(HeroStat::reload_time), "hero reload scaling is not supported by reload_time.v1");
  patch([](json&, json& weapon, json&, json&) {
    weapon["m_mapWeaponInfos"]["primary"]["m_bReloadUseActiveWeaponInfoDuration"] = true;
  });
  EXPECT_EQ(value(HeroStat::reload_time), "dynamic weapon reload duration is not supported by reload_time.v1");
  // An end range of 100, below the 590 start, gives the generic falloff-range error.
  patch([](json&, json& weapon, json&, json&) { weapon["m_mapWeaponInfos"]["primary"]["m_flDamageFalloffEndRange"] = 100; });
  EXPECT_EQ(value(HeroStat::falloff_end), "invalid or unsupported falloff-range inputs");
}

TEST_F(Stats, WeaponStatsWithModifiers) {
  // A base reload of 2.5 s with a -20 reload-speed change yields 2 s.
  hero_patch = [](json&, json& abilities) {
    record_of(abilities, "citadel_weapon_atlas")["definition"]["m_mapWeaponInfos"]["primary"]["m_reloadDuration"] = 2.5;
  };
  slows({slow_change("MODIFIER_VALUE_RELOAD_SPEED", -20)});
  EXPECT_EQ(value(HeroStat::reload_time), "2");
  // Two reload changes are refused even though together they equal the single -20 above.
  slows({slow_change("MODIFIER_VALUE_RELOAD_SPEED", -10, "a"), slow_change("MODIFIER_VALUE_RELOAD_SPEED", -10, "b")});
  EXPECT_EQ(value(HeroStat::reload_time), "combining reload-time adjustments is not supported by reload_time.v1");
  // 9 rounds, +3 flat and +50 %: (9 + 3) × 1.5 = 18. Applying the percent first would give 16.5,
  // so this pins the order.
  slows({slow_change("MODIFIER_VALUE_AMMO_CLIP_SIZE", 3), slow_change("MODIFIER_VALUE_AMMO_CLIP_SIZE_PERCENT", 50, "q")});
  EXPECT_EQ(value(HeroStat::clip_size), "18");
  slows({slow_change("MODIFIER_VALUE_BASE_BULLET_SPEED_OVERRIDE", 5)});
  EXPECT_EQ(value(HeroStat::bullet_velocity), "base bullet-speed overrides are not supported by bullet_velocity.v1");
  // Two falloff bonuses of one stat are refused rather than summed.
  slows({slow_change("MODIFIER_VALUE_BONUS_ATTACK_RANGE_PERCENT", 5, "a"),
         slow_change("MODIFIER_VALUE_BONUS_ATTACK_RANGE_PERCENT", 5, "b")});
  EXPECT_EQ(value(HeroStat::falloff_start), "combining falloff-range bonuses is not supported by v1");
}

// Gravity scale exists only in current mode, and each failure names its cause.
TEST_F(Stats, GravityScale) {
  auto r = resolver(StatMode::baseline);
  EXPECT_EQ(error_text(r.gravity_scale()),
            "baseline gravity scale is unavailable: the replay records only the current pawn value");
  // The default fixture pawn has no m_flGravityScale field.
  EXPECT_EQ(error_text(resolver().gravity_scale()), "missing replay field m_flGravityScale");
  // Both pawn handles now point at entity 99, which does not exist, so no pawn can be found at
  // all.
  w.set(kController, "m_hHeroPawn", handle(99));
  w.set(kController, "m_hPawn", handle(99));
  EXPECT_EQ(error_text(resolver().gravity_scale()), "player has no current pawn");
}

TEST_F(Stats, FireRate) {
  struct Case {
    std::vector<json> changes;
    std::string value;
  };
  const auto rate = [](json v, std::string path) { return slow_change("MODIFIER_VALUE_FIRE_RATE", v, path); };
  const auto slow = [](json v, std::string path) { return slow_change("MODIFIER_VALUE_FIRE_RATE_SLOW", v, path); };
  // The rows pin the combining rule. Two positive rates add (10 + 15 = 25), and one 30 % slow
  // reads as -30. Slows outside 0–100 are rejected, and so is a rate below -100.
  const std::vector<Case> cases = {
      {{}, "0"},
      {{rate(10, "a"), rate(15, "b")}, "25"},
      {{rate(40, "a"), rate(-100, "b")}, "-50"},
      {{rate(70, "a"), rate(-100, "b")}, "-30"},
      {{slow(30, "a")}, "-30"},
      {{slow(30, "a"), slow(30, "b")}, "-50"},
      {{rate(30, "a"), rate(-20, "b"), rate(-25, "c")}, "-10"},
      {{slow(100.5, "a")}, "fire-rate slow must be between 0 and 100 percent"},
      {{slow(-1, "a")}, "fire-rate slow must be between 0 and 100 percent"},
      {{rate(-100.5, "a")}, "invalid fire-rate adjustment"},
  };
  for (const auto& c : cases) {
    slows(c.changes);
    // The dumped changes identify the failing row.
    EXPECT_EQ(value(HeroStat::fire_rate), c.value) << json(c.changes).dump();
  }
  // With 10 starting tech power and a scale of -2, the hero alone lowers fire rate by 20 while no
  // modifier change is active.
  hero_patch = [](json& hero, json&) {
    hero["m_mapScalingStats"]["EFireRate"] = {{"eScalingStat", "ETechPower"}, {"flScale", -2}};
    hero["m_mapStartingStats"]["ETechPower"] = 10;
    hero["m_mapLevelInfo"] = json::object();
  };
  slows({});
  EXPECT_EQ(value(HeroStat::fire_rate), "-20");  // factor 0.8
}

TEST_F(Stats, WeaponDamage) {
  // No level-up entry for weapon damage: no level needed.
  w.unset(kController, "m_PlayerDataGlobal.m_iLevel");
  // With no weapon-damage changes the stat is 0 even though the level is missing.
  EXPECT_EQ(value(HeroStat::weapon_damage), "0");
  // An item declaring 6 % without a binding: reported, not added.
  w.set_items(kController, {3001});
  // Dropping the hero's purchase bonuses leaves the item's declared bonus as the only
  // weapon-damage input. It is reported in last_unmapped while the value stays 0.
  hero_patch = [](json& hero, json& abilities) {
    hero.erase("m_mapPurchaseBonuses");
    record_of(abilities, "upgrade_headshot_booster")["definition"]["m_iItemTier"] = "EModTier_1";
  };
  slows({});
  EXPECT_EQ(value(HeroStat::weapon_damage), "0");
  EXPECT_EQ(last_unmapped,
            (std::set<std::string>{"BonusWeaponDamage in upgrade_headshot_booster has no modifier binding or recorded total"}));
  // Weapon power on an active modifier and a hero starting weapon power.
  hero_patch = [](json& hero, json&) {
    // Neither this starting weapon power nor the modifier's 3 weapon power is converted, so only
    // the 12 % increase reaches the value.
    hero["m_mapStartingStats"]["EWeaponPower"] = 5;
    hero["m_mapStartingStats"]["EWeaponPowerScale"] = 1;
  };
  // Clears the items so the booster is not reported again.
  w.set_items(kController, {});
  slows({slow_change("MODIFIER_VALUE_WEAPON_POWER", 3), slow_change("MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE", 12, "q")});
  // Cleared so the probe loop below sees only this call's contributions.
  contributions.clear();
  EXPECT_EQ(value(HeroStat::weapon_damage), "12");
  EXPECT_EQ(last_unmapped, (std::set<std::string>{"EWeaponPower has no verified weapon-damage percentage conversion",
                                                  "weapon power has no verified percentage conversion"}));
  // Unconverted weapon power still leaves an "unsupported_weapon_power" contribution behind.
  bool probed = false;
  for (const auto& c : contributions) probed = probed || c.kind == "unsupported_weapon_power";
  EXPECT_TRUE(probed);
}

TEST_F(Stats, WeaponDamageCounters) {
  struct Case {
    json counts;
    float counter;
    std::string value;
  };
  // Rows: 5 × 3 charges = 15, and with a 50 % weight 5 × 3 × 0.5 = 7.5. A fractional count, a
  // non-string field, an empty counts array and a negative weight each fail.
  const std::vector<Case> cases = {
      {json::array({{{"field", "m_nCharges"}}}), 3, "15"},
      {json::array({{{"field", "m_nCharges"}, {"percent", {{"value", 50}}}}}), 3, "7.5"},
      {json::array({{{"field", "m_nCharges"}}}), 2.5f, "invalid runtime count m_nCharges"},
      {json::array({{{"field", 4}}}), 3, "invalid counter field"},
      {json::array(), 3, "invalid catalog runtime counts"},
      {json::array({{{"field", "m_nCharges"}, {"percent", {{"value", -5}}}}}), 3, "negative runtime count weight"},
  };
  // The pawn owns ability entity 40 with ID 2001, whose record carries the counted change below.
  w.set_abilities(kPawn, {{40, 2001}});
  for (const auto& c : cases) {
    // The counter is stored as a float so that the fractional 2.5 row can be tried.
    w.set(40, "m_nCharges", c.counter);
    // The lambda reads c by reference, and slows invokes it within the same iteration while c is
    // live.
    hero_patch = [&](json&, json& abilities) {
      record_of(abilities, "ability_siphon_life")["stat_changes"] = json::array(
          {{{"stat", "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE"}, {"value", 5}, {"runtime_counts", c.counts}}});
    };
    slows({});
    EXPECT_EQ(value(HeroStat::weapon_damage), c.value) << c.counts.dump();
  }
}

TEST_F(Stats, Resistances) {
  hero_patch = [](json& hero, json&) { hero["m_mapStartingStats"]["EBulletArmorDamageReduction"] = 30; };
  // A 30 base and a 30 modifier combine as 1 − 0.7 × 0.7 = 0.51, giving 51 rather than 60.
  slows({slow_change("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", 30)});
  EXPECT_EQ(value(HeroStat::bullet_resist), "51");
  // The -20 reduction is subtracted from the combined value: 51 − 20 = 31.
  slows({slow_change("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", 30),
         slow_change("MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION", -20, "r")});
  EXPECT_EQ(value(HeroStat::bullet_resist), "31");
  // Two -10 reductions first combine as 1 − 0.9 × 0.9 = 0.19, so the result is 51 − 19 = 32 rather
  // than 31.
  slows({slow_change("MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", 30),
         slow_change("MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION", -10, "r1"),
         slow_change("MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION", -10, "r2")});
  EXPECT_EQ(value(HeroStat::bullet_resist), "32");
  slows({slow_change("MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION", 5, "r")});
  EXPECT_EQ(value(HeroStat::bullet_resist), "positive resistance-reduction values are not supported");
  // A base of 100 plus 1 tech power at scale 1 gives 101, which is outside the valid percentage
  // range.
  hero_patch = [](json& hero, json&) {
    hero["m_mapStartingStats"]["EBulletArmorDamageReduction"] = 100;
    hero["m_mapScalingStats"]["EBulletArmorDamageReduction"] = {{"eScalingStat", "ETechPower"}, {"flScale", 1}};
    hero["m_mapStartingStats"]["ETechPower"] = 1;
    hero["m_mapLevelInfo"] = json::object();
  };
  slows({});
  EXPECT_EQ(value(HeroStat::bullet_resist), "invalid resistance percentage");
  EXPECT_EQ(value(HeroStat::melee_resist), "0");  // "0" text base, no modifiers
  EXPECT_EQ(value(HeroStat::debuff_resist), "0");
  // A non-numeric starting value is reported with its stat name.
  hero_patch = [](json& hero, json&) { hero["m_mapStartingStats"]["EDebuffResist"] = "abc"; };
  slows({});
  EXPECT_EQ(value(HeroStat::debuff_resist), "invalid base EDebuffResist");
  // Without starting stats every resistance fails.
  hero_patch = [](json& hero, json&) { hero.erase("m_mapStartingStats"); };
  slows({});
  EXPECT_EQ(value(HeroStat::spirit_resist), "hero has no starting stats");
}

TEST_F(Stats, Lifesteal) {
  // Cleared so the previous test's hero changes do not apply here.
  hero_patch = {};
  // 20 and 25 combine as 1 − 0.8 × 0.75 = 0.4, giving 40 rather than 45.
  slows({slow_change("MODIFIER_VALUE_BULLET_LIFESTEAL", 20, "a"), slow_change("MODIFIER_VALUE_BULLET_LIFESTEAL", 25, "b")});
  EXPECT_EQ(value(HeroStat::bullet_lifesteal), "40");
  // 120 % exceeds the valid lifesteal range.
  slows({slow_change("MODIFIER_VALUE_TECH_LIFESTEAL", 120)});
  EXPECT_EQ(value(HeroStat::spirit_lifesteal), "invalid lifesteal percentage");

  // Melee lifesteal from owned abilities' properties.
  w.set_abilities(kPawn, {{40, 2001}, {41, 2002}});
  // Siphon becomes a passive ability with 20 melee lifesteal, and its zero TargetLifesteal does
  // not block it. Fire bomb's 10 has no passive activation, so it is left out and reported
  // instead.
  hero_patch = [](json&, json& abilities) {
    auto& siphon = record_of(abilities, "ability_siphon_life")["definition"];
    siphon["m_eAbilityActivation"] = "CITADEL_ABILITY_ACTIVATION_PASSIVE";
    siphon["m_mapAbilityProperties"]["MeleeLifesteal"] = {{"m_strValue", "20"}};
    siphon["m_mapAbilityProperties"]["TargetLifesteal"] = {{"m_strValue", "0"}};
    record_of(abilities, "ability_fire_bomb")["definition"]["m_mapAbilityProperties"]["MeleeLifesteal"] = {
        {"m_strValue", "10"}};
  };
  slows({});
  EXPECT_EQ(value(HeroStat::melee_lifesteal), "20");
  EXPECT_EQ(last_inferred, (std::set<std::string>{"MeleeLifesteal in ability_siphon_life -> owned passive ability (property rule)"}));
  EXPECT_EQ(last_unmapped, (std::set<std::string>{"MeleeLifesteal in ability_fire_bomb has no passive activation binding"}));
  // Baseline mode gives the same 20 and does not report fire bomb.
  EXPECT_EQ(value(HeroStat::melee_lifesteal, StatMode::baseline), "20");
  EXPECT_TRUE(last_unmapped.empty());
  // This patch replaces the previous one, so siphon is no longer passive. A nonzero
  // TargetLifesteal on fire bomb makes current mode fail, while baseline falls to 0.
  hero_patch = [](json&, json& abilities) {
    record_of(abilities, "ability_fire_bomb")["definition"]["m_mapAbilityProperties"]["TargetLifesteal"] = {
        {"m_strValue", "10"}};
  };
  slows({});
  EXPECT_EQ(value(HeroStat::melee_lifesteal), "TargetLifesteal in ability_fire_bomb requires target and damage-type context");
  EXPECT_EQ(value(HeroStat::melee_lifesteal, StatMode::baseline), "0");
}

TEST_F(Stats, MeleeDamage) {
  hero_patch = [](json& hero, json&) {
    // Light melee comes out at half of heavy, 60 against 120, under this base and standard
    // level-up bonus.
    hero["m_mapStartingStats"]["EHeavyMeleeDamage"] = 100;
    hero["m_mapStandardLevelUpUpgrades"]["MODIFIER_VALUE_BASE_MELEE_DAMAGE_FROM_LEVEL"] = 2;
    json info = json::object();
    for (int i = 1; i <= 5; ++i) info[std::to_string(i)] = {{"m_bUseStandardUpgrade", true}};
    hero["m_mapLevelInfo"] = info;
    hero.erase("m_mapPurchaseBonuses");
  };
  slows({});
  EXPECT_EQ(value(HeroStat::light_melee_damage), "60");
  EXPECT_EQ(value(HeroStat::heavy_melee_damage), "120");
  slows({slow_change("MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE", 20, "w"), slow_change("MODIFIER_VALUE_MELEE_DAMAGE_INCREASE", 10, "m")});
  contributions.clear();
  EXPECT_EQ(value(HeroStat::light_melee_damage), "72");  // 60 x (1 + (10 + 10) / 100)
  bool relabelled = false;
  // The weapon-percent contribution is recorded against the light_melee_damage input.
  for (const auto& c : contributions) relabelled = relabelled || (c.kind == "weapon_percent" && c.input == "light_melee_damage");
  EXPECT_TRUE(relabelled);
  slows({slow_change("MODIFIER_VALUE_ALL_DAMAGE_MULTIPLIER", 5)});
  EXPECT_EQ(value(HeroStat::heavy_melee_damage), "MODIFIER_VALUE_ALL_DAMAGE_MULTIPLIER is not supported by melee damage v1");
  // Removing the level makes melee damage fail, because it depends on level-up bonuses.
  w.unset(kController, "m_PlayerDataGlobal.m_iLevel");
  slows({});
  EXPECT_EQ(value(HeroStat::light_melee_damage), "missing replay hero level");
}

TEST_F(Stats, MovementStats) {
  hero_patch = {};
  // Two 10 % slide changes combine as 1.1 × 1.1 = 1.21, giving 21 rather than 20.
  slows({slow_change("MODIFIER_VALUE_MOVEMENT_SLIDE_DISTANCE_SCALE", 10, "a"),
         slow_change("MODIFIER_VALUE_MOVEMENT_SLIDE_DISTANCE_SCALE", 10, "b")});
  EXPECT_EQ(value(HeroStat::slide_distance), "21");
  // A zero evasion entry is ignored, while two nonzero ones are refused.
  slows({slow_change("MODIFIER_VALUE_BULLET_EVASION", 25, "a"), slow_change("MODIFIER_VALUE_BULLET_EVASION", 0, "b")});
  EXPECT_EQ(value(HeroStat::bullet_evasion), "25");
  slows({slow_change("MODIFIER_VALUE_BULLET_EVASION", 25, "a"), slow_change("MODIFIER_VALUE_BULLET_EVASION", 10, "b")});
  EXPECT_EQ(value(HeroStat::bullet_evasion), "combining bullet-evasion chances is not supported by bullet_evasion.v1");

  slows({});
  EXPECT_EQ(value(HeroStat::move_speed), "6.8");
  slows({slow_change("MODIFIER_VALUE_MOVEMENT_SPEED_MAX", -20)});
  EXPECT_EQ(value(HeroStat::move_speed), "6.292");  // -20 engine units are 0.508 m/s
  slows({});
  EXPECT_EQ(value(HeroStat::sprint_speed), "2");
  EXPECT_EQ(value(HeroStat::dash_duration), "0.3");
  EXPECT_EQ(value(HeroStat::dash_speed), "hero has no valid base EGroundDashDistanceInMeters");
  // A 6 m ground dash over 0.4 s gives 15 m/s. An air dash duration of 0 is invalid.
  hero_patch = [](json& hero, json&) {
    hero["m_mapStartingStats"]["EGroundDashDistanceInMeters"] = 6;
    hero["m_mapStartingStats"]["EGroundDashDuration"] = 0.4;
    hero["m_mapStartingStats"]["EAirDashDuration"] = 0;
  };
  slows({});
  EXPECT_EQ(value(HeroStat::dash_speed), "15");
  EXPECT_EQ(value(HeroStat::air_dash_duration), "invalid dash duration");
  // Opposite dash-distance percentages are refused even though they would cancel out.
  slows({slow_change("MODIFIER_VALUE_MOVEMENT_GROUND_DASH_INCREASE_PERCENT", 10, "a"),
         slow_change("MODIFIER_VALUE_MOVEMENT_GROUND_DASH_REDUCTION_PERCENT", -10, "b")});
  EXPECT_EQ(value(HeroStat::dash_speed), "combining dash-distance percentages is not supported by dash speed v1");
}

TEST_F(Stats, StaminaStats) {
  hero_patch = [](json& hero, json&) { hero["m_mapLevelInfo"] = json::object(); };
  slows({});
  EXPECT_EQ(value(HeroStat::stamina), "3");
  EXPECT_EQ(value(HeroStat::stamina_cooldown), "5");
  // This replaces the catalog without calling slows, so the slow modifier entry added above stays
  // active. The mask text is split on "|" with spaces trimmed, and the paused token is found among
  // the two names.
  cat = catalog([](auto&, auto&, auto& modifiers, auto&) {
    record_of(modifiers, "modifier_generic_slow")["definition"]["m_nEnabledStateMask"] =
        "MODIFIER_STATE_UNKNOWN |  MODIFIER_STATE_STAMINA_REGEN_PAUSED ";
  });
  EXPECT_EQ(value(HeroStat::stamina_cooldown), "stamina recovery is paused by modifier_generic_slow");
  // PAUSED_LONGER is a different token and does not match the paused flag, so the cooldown stays
  // 5.
  cat = catalog([](auto&, auto&, auto& modifiers, auto&) {
    record_of(modifiers, "modifier_generic_slow")["definition"]["m_nEnabledStateMask"] =
        "MODIFIER_STATE_STAMINA_REGEN_PAUSED_LONGER";
  });
  EXPECT_EQ(value(HeroStat::stamina_cooldown), "5");
  // A modifier entry with no subclass makes the whole stat fail, not just that entry.
  auto unnamed = modifier_entry(9, 5008, handle(kPawn));
  unnamed.modifier_subclass.reset();
  add(unnamed);
  EXPECT_EQ(value(HeroStat::stamina_cooldown), "modifier has no ID");
}

}  // namespace
