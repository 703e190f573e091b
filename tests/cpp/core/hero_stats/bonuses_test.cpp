// Purchase bonus, hero base and level bonuses, spirit power and spirit scaling.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/hero_stats/resolver_fixture.h"

namespace {

using namespace vesk_test::stats;
using nlohmann::json;

// Stat symbols shared by the purchase, level and spirit cases.
const std::string kWeapon = "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE";
const std::string kTech = "MODIFIER_VALUE_TECH_POWER";

struct Bonuses : ResolverFixture {
  // The hero record's definition and the items' tiers patched.
  void patch(const std::function<void(json& hero, json& abilities, json& misc)>& change) {
    cat = catalog([&](auto& heroes, auto& abilities, auto&, auto& misc) {
      record_of(abilities, "upgrade_headshot_booster")["definition"]["m_iItemTier"] = "EModTier_1";
      record_of(abilities, "upgrade_active_reload")["definition"]["m_iItemTier"] = "EModTier_+2";
      record_of(abilities, "upgrade_extra_spirit")["definition"]["m_iItemTier"] = "EModTier_1";
      change(record_of(heroes, "hero_atlas")["definition"], abilities, misc);
    });
  }
  std::string bonus_text(const std::string& stat) {
    auto r = resolver();
    // "in" and "purchase_flat" label the contributions that the call records in the fixture's
    // list.
    const auto b = r.purchase_bonus(inputs(), stat, "in", "purchase_flat");
    return b ? std::to_string(*b) : b.error().to_string();
  }
};

// The 800 threshold appears twice, once as a number with bonus 8 and once as text with bonus 9.
// GoldThresholdLayout expects 8 at 1600 spent.
const json kThresholds = json::array({{{"nGoldThreshold", 0}, {"flBonus", 4}},
                                      {{"nGoldThreshold", 800}, {"flBonus", 8}},
                                      {{"nGoldThreshold", "800"}, {"flBonus", 9}},
                                      {{"nGoldThreshold", 3200}, {"flBonus", 12}}});

// The tiered table replaces the per-tier one for the weapon slot. With items 3001 and 3002, 1600
// is spent, so the 800 threshold is reached but 3200 is not.
TEST_F(Bonuses, GoldThresholdLayout) {
  patch([](json& hero, json&, json&) {
    hero.erase("m_mapPurchaseBonuses");
    hero["m_MapModCostBonuses"] = {{"EItemSlotType_WeaponMod", kThresholds}};
  });
  w.set_items(kController, {3001, 3002});
  EXPECT_EQ(bonus_text(kWeapon), "8.000000");
  // The three contributions are purchase costs followed by the flat bonus, with a cost path
  // pointing into the price-per-tier list.
  ASSERT_EQ(contributions.size(), 3u);
  EXPECT_EQ(contributions[0].kind, "purchase_cost");
  EXPECT_EQ(contributions[0].definition_path, "generic_data.vdata#/m_nItemPricePerTier/1");
  EXPECT_EQ(contributions[1].value, 1600);
  EXPECT_EQ(contributions[2].kind, "purchase_flat");
  EXPECT_EQ(contributions[2].source, "hero_atlas");
  EXPECT_EQ(contributions[2].definition_path, "heroes/hero_atlas/m_MapModCostBonuses/EItemSlotType_WeaponMod");
  contributions.clear();
  // The table covers only the weapon slot, so spirit power gets neither a bonus nor cost
  // contributions.
  EXPECT_EQ(bonus_text(kTech), "0.000000");  // the weapon slot does not raise spirit power
  EXPECT_TRUE(contributions.empty());

  // With nothing bought, 0 is spent, and the 0 threshold alone gives 4 with one contribution.
  w.set_items(kController, {});
  EXPECT_EQ(bonus_text(kWeapon), "4.000000");
  EXPECT_EQ(contributions.size(), 1u);
}

TEST_F(Bonuses, GoldThresholdFaults) {
  // Tiers past the price list, negative prices and a missing generic_data all give this same text.
  const std::string prices =
      "missing catalog item prices in misc.json; rebuild vesk-data with generic_data.vdata, then run `vesk get "
      "VERSION --force`";
  struct Case {
    std::string name;
    std::function<void(json& hero, json& abilities, json& misc)> change;
    std::string text;
  };
  // The table helper replaces the per-tier map with a weapon-slot threshold table.
  const auto table = [](json hero_table) {
    return [hero_table](json& hero, json&, json&) {
      hero.erase("m_mapPurchaseBonuses");
      hero["m_MapModCostBonuses"] = {{"EItemSlotType_WeaponMod", hero_table}};
    };
  };
  // The with helper applies two changes to the same records in order.
  const auto with = [&](auto first, auto second) {
    return [=](json& hero, json& abilities, json& misc) {
      first(hero, abilities, misc);
      second(hero, abilities, misc);
    };
  };
  const auto tier = [](json value) {
    return [value](json&, json& abilities, json&) {
      record_of(abilities, "upgrade_headshot_booster")["definition"]["m_iItemTier"] = value;
    };
  };
  // Tiers that are not "EModTier_" followed by a nonnegative number are reported as missing.
  // Declaring the weapon slot in m_mapPurchaseBonuses without the stat gives 0. Declaring it with
  // the stat applies the threshold table, giving 2.
  const std::vector<Case> cases = {
      {"tier without number", with(table(kThresholds), tier("EModTier_")), "missing item tier for upgrade_headshot_booster"},
      {"negative tier", with(table(kThresholds), tier("EModTier_-1")), "missing item tier for upgrade_headshot_booster"},
      {"tier without prefix", with(table(kThresholds), tier("1")), "missing item tier for upgrade_headshot_booster"},
      {"tier number", with(table(kThresholds), tier(1)), "missing item tier for upgrade_headshot_booster"},
      {"tier beyond prices", with(table(kThresholds), tier("EModTier_5")), prices},
      {"negative price", with(table(kThresholds), [](json&, json&, json& misc) { misc["generic_data"]["m_nItemPricePerTier"][1] = -1; }), prices},
      {"no prices", with(table(kThresholds), [](json&, json&, json& misc) { misc.erase("generic_data"); }), prices},
      {"negative threshold", table(json::array({{{"nGoldThreshold", 0}, {"flBonus", 4}}, {{"nGoldThreshold", -1}, {"flBonus", 1}}})),
       "invalid purchase-bonus threshold"},
      {"bonus not a number", table(json::array({{{"nGoldThreshold", 9000}, {"flBonus", "x"}}})), "invalid purchase bonus"},
      {"table not a list", table(json::object()), "invalid purchase-bonus table"},
      {"slot type declared without the stat", with(table(kThresholds), [](json& hero, json&, json&) {
         hero["m_mapPurchaseBonuses"] = {{"EItemSlotType_WeaponMod", json::array()}};
       }), "0.000000"},
      {"slot type declared with the stat", with(table(json::array({{{"nGoldThreshold", 0}, {"flBonus", 2}}})),
                                                [](json& hero, json&, json&) {
                                                  hero["m_mapPurchaseBonuses"] = {{"EItemSlotType_WeaponMod",
                                                                                  {{{"m_ValueType", kWeapon}}}}};
                                                }),
       "2.000000"},
  };
  for (const auto& c : cases) {
    patch(c.change);
    // Only item 3001, tier 1, is owned in every case.
    w.set_items(kController, {3001});
    EXPECT_EQ(bonus_text(kWeapon), c.text) << c.name;
  }
}

TEST_F(Bonuses, OlderPerTierLayout) {
  patch([](json& hero, json&, json&) {
    hero["m_mapPurchaseBonuses"]["EItemSlotType_WeaponMod"] = json::array(
        {{{"m_ValueType", kWeapon}, {"m_nTier", 1}, {"m_strValue", "7"}},
         {{"m_ValueType", kWeapon}, {"m_nTier", 1}, {"m_strValue", 1.5}},
         {{"m_ValueType", kWeapon}, {"m_nTier", 2}, {"m_strValue", "100"}},
         {{"m_ValueType", kTech}, {"m_nTier", 1}, {"m_strValue", "50"}}});
  });
  w.set_items(kController, {3001});
  // Both tier-1 weapon entries add up: text "7" plus number 1.5 gives 8.5. The tier-2 entry of 100
  // and the tech entry of 50 are left out.
  EXPECT_EQ(bonus_text(kWeapon), "8.500000");
  EXPECT_EQ(contributions.at(0).definition_path, "heroes/hero_atlas/m_mapPurchaseBonuses/EItemSlotType_WeaponMod");
  EXPECT_EQ(contributions.at(0).source, "upgrade_headshot_booster");

  // An unparsable tier fails only where an entry for the stat exists; items without a slot type add nothing.
  patch([](json& hero, json& abilities, json&) {
    record_of(abilities, "upgrade_extra_spirit")["definition"]["m_iItemTier"] = "T1";
    record_of(abilities, "upgrade_headshot_booster")["definition"].erase("m_eItemSlotType");
    // Renaming the tech entry's stat leaves spirit power with no entry. The broken tier "T1" is
    // therefore never parsed, and the result is 0.
    hero["m_mapPurchaseBonuses"]["EItemSlotType_Tech"][0]["m_ValueType"] = "MODIFIER_VALUE_OTHER";
  });
  w.set_items(kController, {3003, 3001});
  EXPECT_EQ(bonus_text(kTech), "0.000000");
  patch([](json&, json& abilities, json&) {
    record_of(abilities, "upgrade_extra_spirit")["definition"]["m_iItemTier"] = "T1";
  });
  // Once the tech entry exists again, the same tier fails.
  EXPECT_EQ(bonus_text(kTech), "missing item tier for upgrade_extra_spirit");
  // Since the rebuild restores valid tiers, the failure comes from the value "x".
  patch([](json& hero, json&, json&) { hero["m_mapPurchaseBonuses"]["EItemSlotType_Tech"][0]["m_strValue"] = "x"; });
  EXPECT_EQ(bonus_text(kTech), "invalid purchase bonus");
}

TEST_F(Bonuses, HeroBase) {
  struct Case {
    json value;
    std::string text;
  };
  // Text and numbers parse. Plain text, booleans, null, "nan" and the overflowing "1e999" are all
  // rejected as invalid bases.
  const std::vector<Case> cases = {
      {"abc", "hero has no valid base EFireRate"},   {true, "hero has no valid base EFireRate"},
      {"1e999", "hero has no valid base EFireRate"}, {"nan", "hero has no valid base EFireRate"},
      {nullptr, "hero has no valid base EFireRate"}, {"7.5", "7.500000"}, {7, "7.000000"},
  };
  for (const auto& c : cases) {
    patch([&](json& hero, json&, json&) { hero["m_mapStartingStats"]["EFireRate"] = c.value; });
    contributions.clear();
    auto r = resolver();
    const auto base = r.hero_base(inputs(), "EFireRate", "fire_rate", "base");
    EXPECT_EQ(base ? std::to_string(*base) : base.error().to_string(), c.text) << c.value.dump();
    // A contribution is recorded only on success.
    EXPECT_EQ(contributions.size(), base ? 1u : 0u);
  }
  // The list was cleared on every pass, so the one left belongs to the last case, 7.
  EXPECT_EQ(contributions.at(0).definition_path, "heroes/hero_atlas/m_mapStartingStats/EFireRate");
}

TEST_F(Bonuses, LevelBonus) {
  // Builds levels 1 to top, with the standard upgrade enabled only for the listed levels.
  const auto levels = [](std::vector<int> standard, int top = 36) {
    json info = json::object();
    for (int i = 1; i <= top; ++i) info[std::to_string(i)] = {{"m_bUseStandardUpgrade", false}};
    for (int i : standard) info[std::to_string(i)]["m_bUseStandardUpgrade"] = true;
    return info;
  };
  struct Case {
    std::string name;
    std::optional<float> level;
    json info;
    json amount;
    std::string text;
  };
  // The bonus is amount × count of enabled levels at or below the hero level. Level 5 with {2, 4,
  // 6} gives 2 × 2 = 4. Keys "10" and "2" at level 12 count both, so keys are compared as numbers.
  // A boolean amount fails even at level 0.
  const std::vector<Case> cases = {
      {"level 0", 0.0f, levels({1, 2, 3}), 2, "0.000000"},
      {"level 5", 5.0f, levels({2, 4, 6}), 2, "4.000000"},
      {"numeric keys", 12.0f, {{"10", {{"m_bUseStandardUpgrade", true}}}, {"2", {{"m_bUseStandardUpgrade", true}}}}, 1,
       "2.000000"},
      {"key above level", 1.0f, {{"2", {{"m_bUseStandardUpgrade", true}}}}, 1, "0.000000"},
      {"non-finite and odd keys",
       12.0f,
       {{"inf", {{"m_bUseStandardUpgrade", true}}},
        {"-inf", {{"m_bUseStandardUpgrade", true}}},
        {"nan", {{"m_bUseStandardUpgrade", true}}},
        {"1e999", {{"m_bUseStandardUpgrade", true}}},
        {"x", {{"m_bUseStandardUpgrade", true}}},
        {"1.5", {{"m_bUseStandardUpgrade", true}}},
        {"3", {{"m_bUseStandardUpgrade", 1}}}},
       1, "1.000000"},
      {"amount text", 5.0f, levels({2, 4}), "1.5", "3.000000"},
      {"no amount", 5.0f, levels({2, 4}), nullptr, "0.000000"},
      {"amount boolean", 0.0f, levels({2, 4}), true, "invalid hero vesk bonus"},
      {"fractional level", 3.5f, levels({2}), 1, "invalid replay hero level"},
      {"negative level", -1.0f, levels({2}), 1, "invalid replay hero level"},
      {"infinite level", std::numeric_limits<float>::infinity(), levels({2}), 1, "invalid replay hero level"},
      {"NaN level", std::numeric_limits<float>::quiet_NaN(), levels({2}), 1, "invalid replay hero level"},
      {"no level", std::nullopt, levels({2}), 1, "missing replay hero level"},
      {"no level definitions", 5.0f, nullptr, 1, "missing hero level definitions"},
      {"empty level definitions", 5.0f, json::object(), 1, "0.000000"},
  };
  for (const auto& c : cases) {
    patch([&](json& hero, json&, json&) {
      if (c.info.is_null()) {
        hero.erase("m_mapLevelInfo");
      } else {
        hero["m_mapLevelInfo"] = c.info;
      }
      if (c.amount.is_null()) {
        hero["m_mapStandardLevelUpUpgrades"].erase("MODIFIER_VALUE_FIRE_RATE");
      } else {
        hero["m_mapStandardLevelUpUpgrades"]["MODIFIER_VALUE_FIRE_RATE"] = c.amount;
      }
    });
    if (c.level) {
      // The level is written as a float, so fractional, negative and non-finite values can reach
      // the check.
      w.set(kController, "m_PlayerDataGlobal.m_iLevel", *c.level);
    } else {
      w.unset(kController, "m_PlayerDataGlobal.m_iLevel");
    }
    contributions.clear();
    auto r = resolver();
    const auto bonus = r.level_bonus(inputs(), "MODIFIER_VALUE_FIRE_RATE", "fire_rate", "vesk_flat");
    EXPECT_EQ(bonus ? std::to_string(*bonus) : bonus.error().to_string(), c.text) << c.name;
    EXPECT_EQ(contributions.size(), bonus ? 1u : 0u) << c.name;
  }
}

TEST_F(Bonuses, SpiritScaledBonus) {
  struct Case {
    json entry;
    std::string text;
    size_t contributions;
  };
  // A missing entry adds 0 with no contribution, and a scale of 0 adds 0 with one contribution. A
  // scaling stat other than ETechPower, or a plain-string entry, is unsupported. A scale that is
  // not a number is reported as a missing coefficient.
  const std::vector<Case> cases = {
      {nullptr, "0.000000", 0},
      {{{"eScalingStat", "ETechPower"}, {"flScale", 0}}, "0.000000", 1},
      {{{"eScalingStat", "EMaxHealth"}, {"flScale", 1}}, "unsupported hero fire_rate scaling stat", 0},
      {"ETechPower", "unsupported hero fire_rate scaling stat", 0},
      {{{"eScalingStat", "ETechPower"}, {"flScale", "x"}}, "missing fire_rate scaling coefficient", 0},
  };
  for (const auto& c : cases) {
    patch([&](json& hero, json&, json&) {
      hero.erase("m_mapLevelInfo");  // spirit power would fail: it must not be asked for
      if (!c.entry.is_null()) hero["m_mapScalingStats"]["EFireRate"] = c.entry;
    });
    contributions.clear();
    auto r = resolver();
    const auto bonus = r.spirit_scaled_bonus(inputs(), "EFireRate", "fire_rate", "spirit_flat");
    EXPECT_EQ(bonus ? std::to_string(*bonus) : bonus.error().to_string(), c.text) << c.entry.dump();
    EXPECT_EQ(contributions.size(), c.contributions);
  }
}

TEST_F(Bonuses, SpiritPower) {
  // Base 20, level bonus 10 (5 standard upgrades of 2), purchase 0, one pre- and one
  // post-multiplier value (5 and 8) and percents 10 and 20.
  patch([](json& hero, json& abilities, json&) {
    hero["m_mapStartingStats"]["ETechPower"] = 20;
    hero["m_mapStandardLevelUpUpgrades"][kTech] = 2;
    json info = json::object();
    for (int i = 1; i <= 5; ++i) info[std::to_string(i)] = {{"m_bUseStandardUpgrade", true}};
    hero["m_mapLevelInfo"] = info;
    hero["m_mapScalingStats"]["EFireRate"] = {{"eScalingStat", "ETechPower"}, {"flScale", 0.5}};
    hero.erase("m_mapPurchaseBonuses");
    auto& changes = record_of(abilities, "upgrade_extra_spirit")["stat_changes"];
    changes = json::array();
    // Changes with no stage count before the multiplier. post_multiplier changes are added after
    // it.
    for (const auto& [stat, value, stage] : std::vector<std::tuple<std::string, double, json>>{
             {kTech, 5, nullptr}, {kTech, 8, "post_multiplier"},
             {"MODIFIER_VALUE_TECH_POWER_PERCENT", 10, nullptr}, {"MODIFIER_VALUE_TECH_POWER_PERCENT", 20, nullptr}}) {
      json c = {{"stat", stat}, {"value", value}, {"usage_flags", "IntrinsicallyProvidedInAbility"},
                {"definition_path", "p" + std::to_string(changes.size())}};
      if (!stage.is_null()) c["calculation_stage"] = stage;
      changes.push_back(c);
    }
  });
  w.set_items(kController, {3003});
  auto r = resolver();
  const auto power = r.spirit(inputs());
  ASSERT_TRUE(power) << power.error().to_string();
  // 1.1 × 1.2 = 1.32, and 1.32 × (20 + 10 + 0 + 5) = 46.2. Adding the post-multiplier 8 gives
  // 54.2.
  EXPECT_DOUBLE_EQ(*power, 54.2);
  const double multiplier = (1 + 10.0 / 100) * (1 + 20.0 / 100);
  EXPECT_EQ(*power, multiplier * (((20.0 + 10.0) + 0.0) + 5.0) + 8.0);
  std::vector<std::string> kinds;
  for (const auto& c : contributions) {
    EXPECT_EQ(c.input, "spirit_power");
    kinds.emplace_back(c.kind);
  }
  // The contributions are recorded in the order base, the two pre-multiplier flats, the
  // post-multiplier flat, then the percents.
  EXPECT_EQ(kinds, (std::vector<std::string>{"base", "flat", "flat", "post_multiplier_flat", "percent", "percent"}));

  contributions.clear();
  auto scaled = resolver();
  const auto base = scaled.hero_base(inputs(), "EFireRate", "fire_rate", "base");
  ASSERT_TRUE(base);
  // The starting EFireRate is 0, so the base is 0.5 × 54.2 = 27.1. The scaling contribution is
  // recorded last.
  EXPECT_EQ(*base, 0 + 0.5 * *power);
  EXPECT_EQ(contributions.front().kind, "base");
  EXPECT_EQ(contributions.back().kind, "spirit_flat");
  EXPECT_EQ(contributions.back().definition_path, "heroes/hero_atlas/m_mapScalingStats/EFireRate");
}

TEST_F(Bonuses, SpiritPowerFaults) {
  struct Case {
    json stage;
    double percent;
    std::string text;
  };
  // Two -100 percents make the multiplier 0, leaving only the post-multiplier 8. A percent below
  // -100 is invalid. Two values of 1e308 overflow the product.
  const std::vector<Case> cases = {
      {"middle", 0, "unsupported spirit-power stage \"middle\""},
      {3, 0, "unsupported spirit-power stage 3"},
      {"pre_multiplier", -100, "8.000000"},  // multiplier 0: the post-multiplier sum alone
      {"pre_multiplier", -100.5, "invalid spirit-power percentage"},
      {"pre_multiplier", 1e308, "spirit-power multiplier overflow"},
  };
  for (const auto& c : cases) {
    patch([&](json& hero, json& abilities, json&) {
      hero.erase("m_mapPurchaseBonuses");
      // Empty level definitions make the level bonus 0, as in LevelBonus, so only the stat changes
      // shape the result.
      hero["m_mapLevelInfo"] = json::object();
      auto& changes = record_of(abilities, "upgrade_extra_spirit")["stat_changes"];
      changes = json::array({{{"stat", kTech}, {"value", 5}, {"usage_flags", "IntrinsicallyProvidedInAbility"},
                              {"calculation_stage", c.stage}, {"definition_path", "a"}},
                             {{"stat", kTech}, {"value", 8}, {"usage_flags", "IntrinsicallyProvidedInAbility"},
                              {"calculation_stage", "post_multiplier"}, {"definition_path", "b"}},
                             {{"stat", "MODIFIER_VALUE_TECH_POWER_PERCENT"}, {"value", c.percent},
                              {"usage_flags", "IntrinsicallyProvidedInAbility"}, {"definition_path", "c"}},
                             {{"stat", "MODIFIER_VALUE_TECH_POWER_PERCENT"}, {"value", c.percent},
                              {"usage_flags", "IntrinsicallyProvidedInAbility"}, {"definition_path", "d"}}});
    });
    w.set_items(kController, {3003});
    auto r = resolver();
    const auto power = r.spirit(inputs());
    EXPECT_EQ(power ? std::to_string(*power) : power.error().to_string(), c.text) << c.stage.dump();
  }
  // Without a level the spirit power cannot be computed.
  patch([](json&, json&, json&) {});
  w.unset(kController, "m_PlayerDataGlobal.m_iLevel");
  EXPECT_EQ(error_text(resolver().spirit(inputs())), "missing replay hero level");
}

}  // namespace
