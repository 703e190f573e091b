/*
 * Tests StatCatalog lookups over the shared catalog and small hand-built catalogs. They cover
 * modifier resolution by id and optional owner ability, an ability's single conditional modifier,
 * the path rules that split intrinsic from effect modifiers, upgraded property names, and the
 * number reader for JSON numbers and numeric text.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/catalog/catalog_dir.h"
#include "core/hero_stats/catalog.h"

namespace vesk::hero_stats {
namespace {

using nlohmann::json;

// Loads the shared catalog for each test; a failed load shows up as a failed EXPECT_TRUE.
StatCatalog test_catalog() {
  auto loaded = StatCatalog::from_directory(vesk_test::synthetic_catalog_dir());
  EXPECT_TRUE(loaded);
  return std::move(loaded).value();
}

// The result string holds either outcome, so one comparison checks found records and error texts
// alike.
struct ModifierCase {
  const char* name;
  uint32_t id;
  std::optional<uint32_t> owner;
  std::string result;  // the record_key found, or the error text
};

TEST(StatCatalogModifier, Lookups) {
  const StatCatalog catalog = test_catalog();
  // An id with two records needs an owner, and owner 0 counts as none. A record without an owner
  // matches any owner. Engine modifiers are named in their error even when an owner is given.
  const ModifierCase cases[] = {
      {"by modifier id", 5001, std::nullopt, "modifier_siphon_life"},
      {"by qualified id", 5101, std::nullopt, "modifier_siphon_life"},
      {"owner given, one record", 5001, 2001u, "modifier_siphon_life"},
      {"owner of another ability", 5001, 17u, "modifier 5001 has no matching owner"},
      {"two records, no owner", 5006, std::nullopt, "ambiguous modifier ID 5006; an owner is required"},
      {"two records, owner 0", 5006, 0u, "ambiguous modifier ID 5006; an owner is required"},
      {"two records, first owner", 5006, 3001u, "modifier_shared_aura_weapon"},
      {"two records, second owner", 5006, 3002u, "modifier_shared_aura_reload"},
      {"two records, neither owner", 5006, 17u, "modifier 5006 has no matching owner"},
      {"record without owner matches every owner", 5008, 17u, "modifier_generic_slow"},
      {"engine modifier", 900, std::nullopt, "modifier ID 900 (modifier_citadel_base) has no stat definition"},
      {"engine modifier with owner", 901, 2001u,
       "modifier ID 901 (modifier_citadel_knockdown) has no stat definition"},
      {"unknown", 12345, std::nullopt, "unresolved modifier ID 12345"},
  };
  for (const auto& c : cases) {
    auto found = catalog.modifier(c.id, c.owner);
    EXPECT_EQ(found ? (*found)->record_key : found.error().to_string(), c.result) << c.name;
  }
}

TEST(StatCatalogModifier, OwnerlessRecordIsACandidate) {
  StatCatalog catalog;
  // Built by hand: modifier_positions maps a modifier id to indices in `modifiers`, and record 0
  // has no ability_id.
  catalog.modifiers.resize(3);
  catalog.modifiers[0].record_key = "none";
  catalog.modifiers[1].record_key = "seventeen";
  catalog.modifiers[1].ability_id = 17;
  catalog.modifiers[2].record_key = "eighteen";
  catalog.modifiers[2].ability_id = 18;
  catalog.modifier_positions = {{1, {0, 1}}, {2, {1, 2}}};
  catalog.engine_modifier_names = {{3, std::nullopt}};
  // Owner 17 matches record 1 and the ownerless record 0, so id 1 is ambiguous; owner 18 matches
  // only record 0.
  EXPECT_EQ(catalog.modifier(1, 17u).error().to_string(), "ambiguous modifier ID 1; an owner is required");
  EXPECT_EQ((*catalog.modifier(1, 18u))->record_key, "none");
  EXPECT_EQ((*catalog.modifier(2, 17u))->record_key, "seventeen");
  // Id 2 has no ownerless record, so owner 19 matches nothing.
  EXPECT_EQ(catalog.modifier(2, 19u).error().to_string(), "modifier 2 has no matching owner");
  // An engine entry without a name reports the id as unresolved rather than as lacking a stat
  // definition.
  EXPECT_EQ(catalog.modifier(3, std::nullopt).error().to_string(), "unresolved modifier ID 3");
}

TEST(StatCatalogConditionalModifier, SingleEffectModifierOnly) {
  const StatCatalog catalog = test_catalog();
  // A record comes back only when the ability has exactly one effect modifier; none, two or an
  // unknown ability give nullptr.
  const Record* siphon = catalog.conditional_modifier(2001);
  ASSERT_NE(siphon, nullptr);
  EXPECT_EQ(siphon->record_key, "modifier_siphon_life");
  ASSERT_NE(catalog.conditional_modifier(3002), nullptr);
  EXPECT_EQ(catalog.conditional_modifier(3002)->record_key, "modifier_active_reload_buff");
  EXPECT_EQ(catalog.conditional_modifier(2002), nullptr);  // two effect modifiers
  EXPECT_EQ(catalog.conditional_modifier(3001), nullptr);  // none below its path
  EXPECT_EQ(catalog.conditional_modifier(99), nullptr);
}

struct PathCase {
  std::string path;
  bool intrinsic;
  bool effect;
};

TEST(RecordPaths, IntrinsicAndEffectModifiers) {
  const std::string a = "abilities/a";
  // Intrinsic means the ability path, "/m_AutoIntrinsicModifiers/" and one index of digits with at
  // most one leading plus, up to 2^64 - 1. Any other path strictly below the ability is an effect,
  // even with empty segments, unless it passes through a segment named exactly
  // m_AutoIntrinsicModifiers.
  const PathCase cases[] = {
      {a + "/m_AutoIntrinsicModifiers/0", true, false},
      {a + "/m_AutoIntrinsicModifiers/+12", true, false},
      {a + "/m_AutoIntrinsicModifiers/18446744073709551615", true, false},
      {a + "/m_AutoIntrinsicModifiers/18446744073709551616", false, false},
      {a + "/m_AutoIntrinsicModifiers/-1", false, false},
      {a + "/m_AutoIntrinsicModifiers/", false, false},
      {a + "/m_AutoIntrinsicModifiers/+", false, false},
      {a + "/m_AutoIntrinsicModifiers/++1", false, false},
      {a + "/m_AutoIntrinsicModifiers/1/x", false, false},
      {a + "/m_AutoIntrinsicModifiers/ 1", false, false},
      {a + "b/m_AutoIntrinsicModifiers/0", false, false},
      {a + "/x/y", false, true},
      {a + "/x", false, true},
      {a + "/", false, true},
      {a + "//x", false, true},
      {a, false, false},
      {a + "b/x", false, false},
      {a + "/x/m_AutoIntrinsicModifiers/0", false, false},
      {a + "/x/m_AutoIntrinsicModifiers", false, false},
      {a + "/x/m_AutoIntrinsicModifiersX/0", false, true},
      {"other/a/x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Record::is_intrinsic_modifier_of(c.path, a), c.intrinsic) << c.path;
    EXPECT_EQ(Record::is_effect_modifier_of(c.path, a), c.effect) << c.path;
  }
}

TEST(RecordUpgrades, PropertyNamesOfUpgrades) {
  const StatCatalog catalog = test_catalog();
  const Record& siphon = catalog.abilities.at(2001);
  EXPECT_TRUE(siphon.upgrades_property("AbilityCooldown"));
  EXPECT_TRUE(siphon.upgrades_property("TechResist"));  // after an element that is no object
  // Matching is case-sensitive.
  EXPECT_FALSE(siphon.upgrades_property("abilitycooldown"));
  EXPECT_FALSE(siphon.upgrades_property("EvasionPercent"));
  EXPECT_FALSE(catalog.abilities.at(1001).upgrades_property("AbilityCooldown"));

  Record odd;
  // An m_vecAbilityUpgrades that is an object is not searched.
  odd.definition = json::parse(R"({"m_vecAbilityUpgrades":{"m_vecPropertyUpgrades":[]}})");
  EXPECT_FALSE(odd.upgrades_property("x"));
  // Non-object upgrades, an m_vecPropertyUpgrades that is an object, and non-string names are
  // skipped; the third upgrade still matches.
  odd.definition = json::parse(
      R"({"m_vecAbilityUpgrades":[1,{"m_vecPropertyUpgrades":{"m_strPropertyName":"x"}},{"m_vecPropertyUpgrades":[{"m_strPropertyName":7},{"m_strPropertyName":"x"}]}]})");
  EXPECT_TRUE(odd.upgrades_property("x"));
  // A null definition has nothing to search.
  odd.definition = nullptr;
  EXPECT_FALSE(odd.upgrades_property("x"));
}

struct NumberCase {
  const char* name;
  json value;
  std::optional<double> number;
};

TEST(CatalogNumber, NumbersAndNumericTexts) {
  // JSON numbers pass as they are. Text must be a whole decimal number with at most one sign, an
  // optional point and exponent, and no spaces. Hex, NaN and infinities are refused, as are
  // booleans, null, arrays and objects.
  const NumberCase cases[] = {
      {"integer", 3, 3.0},
      {"negative integer", -3, -3.0},
      {"float", 0.25, 0.25},
      {"large unsigned", 18446744073709551615ull, 18446744073709551616.0},
      {"text", "3", 3.0},
      {"text with fraction only", ".5", 0.5},
      {"text with point last", "5.", 5.0},
      {"text with plus", "+2.5", 2.5},
      {"text with minus", "-2.5e1", -25.0},
      {"text with exponent", "1E3", 1000.0},
      {"text underflowing", "1e-400", 0.0},
      {"text overflowing", "1e400", std::nullopt},
      {"text after a space", " 3", std::nullopt},
      {"text before a space", "3 ", std::nullopt},
      {"empty text", "", std::nullopt},
      {"sign only", "+", std::nullopt},
      {"two signs", "+-3", std::nullopt},
      {"hexadecimal", "0x10", std::nullopt},
      {"NaN", "NaN", std::nullopt},
      {"inf", "inf", std::nullopt},
      {"infinity", "-Infinity", std::nullopt},
      {"word", "abc", std::nullopt},
      {"true", true, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"array", json::array({1}), std::nullopt},
      {"object", json::object(), std::nullopt},
  };
  // 2^64 - 1 comes back as 18446744073709551616.0, the nearest double, since 53 mantissa bits
  // cannot hold it; text that overflows a double fails, while underflow gives zero.
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.number) << c.name;
  // Underflow keeps the sign: "-1e-400" gives -0.0.
  EXPECT_TRUE(std::signbit(*number("-1e-400")));
}

}  // namespace
}  // namespace vesk::hero_stats
