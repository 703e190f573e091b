/*
 * Checks the name lookups behind the summary tables. Stat type codes and gold source ids map to
 * fixed names, with unknown_<code> for anything else. is_category_name, shown here, needs an
 * uppercase first code point as judged by is_uppercase.
 */
#include "core/summary/names.h"

#include <gtest/gtest.h>

namespace vesk::summary {
namespace {

// Codes 0 to 5 have names, and anything else, negatives included, becomes unknown_ followed by the
// code.
TEST(SummaryNames, StatTypes) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "damage"},  {1, "healing"}, {2, "heal_prevented"}, {3, "mitigated"},  {4, "lethal"},
      {5, "regen"},   {6, "unknown_6"}, {9, "unknown_9"},    {-1, "unknown_-1"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(stat_type_name(code), name) << code;
}

// Ids 1 to 13 are named, while 0, 14 and negatives fall back to unknown_<id>.
TEST(SummaryNames, GoldSources) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "k_ePlayers"},   {2, "k_eLaneCreeps"},  {3, "k_eNeutrals"},          {4, "k_eBosses"},
      {5, "k_eTreasure"},  {6, "k_eAssists"},     {7, "k_eDenies"},            {8, "k_eTeamBonus"},
      {9, "k_eAbilityAssassinate"}, {10, "k_eItemTrophyCollector"}, {11, "k_eItemCultistSacrifice"},
      {12, "k_eBreakable"}, {13, "k_eItemGooseEgg"}, {14, "unknown_14"}, {0, "unknown_0"},
      {-3, "unknown_-3"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(gold_source_name(id), name) << id;
}

// The check follows the Unicode Uppercase property rather than "is a capital letter". Circled,
// Roman numeral and mathematical forms count, while × and ß inside the Latin-1 range do not.
// 0x110000, past the Unicode range, is false.
TEST(SummaryNames, Uppercase) {
  const std::pair<char32_t, bool> cases[] = {
      {U'A', true},    {U'Z', true},     {U'a', false},    {U'@', false},   {U'[', false},
      {0xB5, false},   {0xBF, false},    {0xC0, true},     {0xD6, true},    {0xD7, false},  // ×
      {0xD8, true},    {0xDF, false},    {0x100, true},    {0x101, false},  {0x391, true},  // Α
      {0x3B1, false},  {0x24B6, true},   {0x2160, true},   {0x1D400, true}, {0x1F130, true},
      {0x10FFFF, false}, {0x110000, false},
  };
  for (const auto& [cp, upper] : cases) EXPECT_EQ(is_uppercase(cp), upper) << std::hex << static_cast<uint32_t>(cp);
}

// Names are decoded from UTF-8 before the check, so É counts and é does not. A leading underscore
// or digit, an empty name and Melee_Hit are not categories.
TEST(SummaryNames, Categories) {
  const std::pair<const char*, bool> cases[] = {
      {"Melee", true},           {"\xC3\x89lan", true},   // Élan
      {"Melee_Hit", false},      {"citadel_ability", false}, {"", false},
      {"\xC3\xA9lan", false},    // élan
      {"Bullet", true},          {"_Bullet", false},      {"1Shot", false},
      {"\xE2\x92\xB6x", true},   // Ⓐ has the Uppercase property without being a letter
  };
  for (const auto& [name, category] : cases) EXPECT_EQ(is_category_name(name), category) << name;
}

}  // namespace
}  // namespace vesk::summary
