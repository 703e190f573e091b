/*
 * Tests StatModifierTypes, which reads the modifier_value_types section of abilities.json in a
 * catalog directory into a map from numeric keys to a decoded kind and a 1.0 or -1.0 value. The
 * first test loads the synthetic test catalog and checks the whole map. The others build a
 * temporary catalog through CatalogDir with one abilities text per case and compare either the
 * entry count or the exact error text. Names outside the known list are dropped rather than
 * rejected, and one name may appear under several numbers.
 */
#include "core/catalog/stat_modifiers.h"

#include <string>

#include <gtest/gtest.h>

#include "core/catalog/catalog_dir.h"

namespace vesk {
namespace {

using nlohmann::json;
using vesk_test::CatalogDir;

// The synthetic catalog gives ten entries. Keys 20/21 and 22/23 share a kind and differ only in
// the second value, so a lookup has to return both parts.
TEST(StatModifierTypes, FromTheTestCatalog) {
  auto types = StatModifierTypes::from_directory(vesk_test::synthetic_catalog_dir());
  // The error's to_string text is printed on failure, so a broken catalog shows its reason.
  ASSERT_TRUE(types) << types.error().to_string();
  const absl::flat_hash_map<uint32_t, DecodedStatModifierValue> expected = {
      {1, {StatModifierKind::health, 1.0f}},
      {4, {StatModifierKind::spirit_power, 1.0f}},
      {7, {StatModifierKind::fire_rate, 1.0f}},
      {9, {StatModifierKind::weapon_damage, 1.0f}},
      {12, {StatModifierKind::cooldown_reduction, 1.0f}},
      {15, {StatModifierKind::ammo, 1.0f}},
      {20, {StatModifierKind::bullet_resist, 1.0f}},
      {21, {StatModifierKind::bullet_resist, -1.0f}},
      {22, {StatModifierKind::spirit_resist, 1.0f}},
      {23, {StatModifierKind::spirit_resist, -1.0f}},
  };
  // Comparing the whole map also proves that no extra keys were loaded.
  EXPECT_EQ(types->values, expected);
  EXPECT_EQ(types->find(23), (DecodedStatModifierValue{StatModifierKind::spirit_resist, -1.0f}));
  EXPECT_EQ(types->find(30), std::nullopt);  // a name outside the table
}

TEST(StatModifierTypes, KindNames) {
  const std::pair<StatModifierKind, const char*> cases[] = {
      {StatModifierKind::health, "health"},
      {StatModifierKind::spirit_power, "spirit_power"},
      {StatModifierKind::fire_rate, "fire_rate"},
      {StatModifierKind::weapon_damage, "weapon_damage"},
      {StatModifierKind::cooldown_reduction, "cooldown_reduction"},
      {StatModifierKind::ammo, "ammo"},
      {StatModifierKind::bullet_resist, "bullet_resist"},
      {StatModifierKind::spirit_resist, "spirit_resist"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(stat_modifier_kind_name(kind), name);
  // This pins the underlying value of spirit_resist, the last of the eight kinds listed, at 7.
  // Inserting or reordering enumerators before it fails here.
  EXPECT_EQ(static_cast<int>(StatModifierKind::spirit_resist), 7);
}

// One abilities.json variant run through from_directory.
struct Case {
  const char* name;
  std::string abilities;  // text of abilities.json; empty: the file is removed
  std::string error;      // "" for success
  // The expected number of loaded values. It is read only when error is empty.
  size_t entries = 0;
};

// Every failure except the missing file is built as lacks + detail + repair, where the detail is
// the JSON parser's message with its line and column. A present but empty section gets its own
// message, which still carries the repair hint.
TEST(StatModifierTypes, Sections) {
  const std::string lacks = "abilities.json lacks modifier enum definitions: ";
  const std::string repair = "; use `vesk get VERSION --force`";
  // The header case shows that other top-level keys are skipped. The array cases show that a
  // one-element array whose element is the name map itself is accepted, while a second element
  // counts as trailing characters. Unlisted or lowercase names load zero entries without any
  // error.
  const Case cases[] = {
      {"missing file", "", "vesk-data IO error: No such file or directory (os error 2)"},
      {"no section", R"({"catalog":"abilities"})",
       lacks + "missing field `modifier_value_types` at line 1 column 23" + repair},
      {"empty section", R"({"modifier_value_types":{}})",
       "abilities.json has no modifier enum definitions" + repair},
      {"name that is no number", R"({"modifier_value_types":{"seven":"MODIFIER_VALUE_TECH_POWER"}})",
       lacks + "invalid value: expected key to be a number in quotes at line 1 column 26" + repair},
      {"value that is no text", R"({"modifier_value_types":{"7":7}})",
       lacks + "invalid type: integer `7`, expected a string at line 1 column 30" + repair},
      {"text after the document", R"({"modifier_value_types":{"7":"A"}} {})",
       lacks + "trailing characters at line 1 column 36" + repair},
      {"not json", "catalog", lacks + "expected value at line 1 column 1" + repair},
      {"header of another kind, others skipped",
       R"({"catalog":"heroes","client_version":9,"records":"x","modifier_value_types":{"7":"MODIFIER_VALUE_TECH_POWER"}})",
       "", 1},
      {"one-element array form", R"([{"7":"MODIFIER_VALUE_TECH_POWER"}])", "", 1},
      {"two-element array form", R"([{"7":"MODIFIER_VALUE_TECH_POWER"},1])",
       lacks + "trailing characters at line 1 column 36" + repair},
      {"only unlisted names", R"({"modifier_value_types":{"7":"MODIFIER_VALUE_STAMINA","8":"modifier_value_tech_power"}})",
       "", 0},
      {"one name under two numbers",
       R"({"modifier_value_types":{"7":"MODIFIER_VALUE_TECH_RESIST","8":"MODIFIER_VALUE_TECH_RESIST","9":"MODIFIER_VALUE_TECH_RESIST_REDUCTION"}})",
       "", 3},
  };
  for (const auto& c : cases) {
    CatalogDir dir;
    // An empty text removes the file from the fresh catalog, which produces the IO error case.
    if (c.abilities.empty()) {
      dir.remove("abilities");
    } else {
      dir.write_text("abilities", c.abilities);
    }
    auto types = StatModifierTypes::from_directory(dir.path());
    // Success cases check only the count. The exact mapping for the duplicate-name case is checked
    // in SameNameGivesSameEntry.
    if (c.error.empty()) {
      ASSERT_TRUE(types) << c.name << ": " << types.error().to_string();
      EXPECT_EQ(types->values.size(), c.entries) << c.name;
    } else {
      ASSERT_FALSE(types) << c.name;
      EXPECT_EQ(types.error().to_string(), c.error) << c.name;
    }
  }
}

// Keys 7 and 8 carry one name and must decode identically. The _REDUCTION form of that name gives
// the same kind with -1.0.
TEST(StatModifierTypes, SameNameGivesSameEntry) {
  CatalogDir dir;
  dir.write_text("abilities",
                 R"({"modifier_value_types":{"7":"MODIFIER_VALUE_TECH_RESIST","8":"MODIFIER_VALUE_TECH_RESIST","9":"MODIFIER_VALUE_TECH_RESIST_REDUCTION"}})");
  auto types = StatModifierTypes::from_directory(dir.path());
  ASSERT_TRUE(types);
  const DecodedStatModifierValue resist{StatModifierKind::spirit_resist, 1.0f};
  EXPECT_EQ(types->find(7), resist);
  EXPECT_EQ(types->find(8), resist);
  EXPECT_EQ(types->find(9), (DecodedStatModifierValue{StatModifierKind::spirit_resist, -1.0f}));
}

}  // namespace
}  // namespace vesk
