// The JSON texts of the ability-stat and imbue results and the ability-stat vocabulary.
#include <gtest/gtest.h>

#include <string>

#include "core/hero_stats/abilities/ability_fixture.h"
#include "core/hero_stats/abilities/ability_json.h"

namespace {

using namespace vesk_test::stats;
using namespace vesk::hero_stats::abilities;

// Parsing is exact: the wrong case, the trailing space and the empty string are all rejected, and
// the error quotes the input as given. A valid name maps to a ruleset id made of the name plus
// ".v1".
TEST(AbilityVocabulary, StatNames) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"cooldown_reduction", "cooldown_reduction.v1"},
      {"item_cooldown_reduction", "item_cooldown_reduction.v1"},
      {"duration_bonus", "duration_bonus.v1"},
      {"range_bonus", "range_bonus.v1"},
      {"radius_bonus", "radius_bonus.v1"},
      {"Range_bonus", "unsupported ability stat Range_bonus"},
      {"range_bonus ", "unsupported ability stat range_bonus "},
      {"", "unsupported ability stat "},
  };
  for (const Case& c : cases) {
    const auto stat = ability_stat_from_str(c.name);
    EXPECT_EQ(stat ? std::string(ability_ruleset(*stat).id) : stat.error().to_string(), c.expected);
  }
}

TEST(AbilityJson, MetadataAndRows) {
  const auto cat = catalog();
  // With no values or contributions, both arrays print empty, and the metadata carries the mode,
  // the catalog's version fields and one ruleset entry per stat handed in.
  AbilityStatResult result{{}, {}, AbilityMetadata(cat, {AbilityStat::range_bonus}, StatMode::baseline)};
  EXPECT_EQ(ability_json::ability_stats(result),
            R"({"values":[],"contributions":[],"metadata":{"mode":"baseline","data_version":"5912",)"
            R"("snapshot_version":"5912","source_commit":"0f3c9a1","rulesets":[{"stat":"range_bonus",)"
            R"("id":"range_bonus.v1","version":1,"documented_on":"2026-09-28"}]}})");
  // The order of the stats handed in is kept.
  AbilityMetadata two(cat, {AbilityStat::duration_bonus, AbilityStat::cooldown_reduction}, std::nullopt);
  EXPECT_EQ(two.rulesets[0].stat, AbilityStat::duration_bonus);

  AbilityStatRow row;
  row.tick = 7;
  row.hero_id = 6;
  row.ability_id = 2001;
  row.stat = AbilityStat::radius_bonus;
  // Large values print in exponent form, so 1e16 appears as 1e+16.
  row.value = 1e16;
  row.ruleset = "radius_bonus.v1";
  row.status = "calculated";
  result.values.push_back(row);
  // Only a few fields are set; the expected text shows the rest at their defaults: stat
  // cooldown_reduction, value and ids null, included false.
  AbilityContribution c;
  c.ability_id = 2001;
  c.source = "x";
  c.definition_path = "p";
  c.scope = EffectScope::next_cast;
  c.state = EffectState::ready;
  result.contributions.push_back(c);
  const std::string text = ability_json::ability_stats(result);
  // The row prints "mode":"current" even though the metadata is baseline, and the unset steam_id
  // and ability_name print as null; radius_bonus carries the unit "%".
  EXPECT_NE(text.find(R"({"mode":"current","tick":7,"steam_id":null,"hero_id":6,"ability_id":2001,)"
                      R"("ability_name":null,"stat":"radius_bonus","value":1e+16,"unit":"%",)"
                      R"("ruleset":"radius_bonus.v1","status":"calculated","diagnostic":null})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("stat":"cooldown_reduction","value":null,"source":"x","source_ability_id":null,)"
                      R"("property_name":null,"definition_path":"p","modifier_serial":null,"scope":"next_cast",)"
                      R"("state":"ready","included":false,"diagnostic":null})"),
            std::string::npos)
      << text;

  // The imbue metadata prints no mode key, and an empty stat list gives an empty rulesets array.
  ImbueResult imbues{{}, {}, AbilityMetadata(cat, {}, std::nullopt)};
  EXPECT_EQ(ability_json::imbues(imbues),
            R"({"bindings":[],"effects":[],"metadata":{"data_version":"5912","snapshot_version":"5912",)"
            R"("source_commit":"0f3c9a1","rulesets":[]}})");
}

}  // namespace
