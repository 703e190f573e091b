/*
 * Tests CatalogNames::from_directory on the shared catalog and on edited copies in temporary
 * directories. It checks the name maps, records that still load, and the exact error text of each
 * failure, including which check wins when two fail. It also checks the insert helper that refuses
 * a second, different name for a key.
 */
#include "core/catalog/names.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/catalog/catalog_dir.h"

namespace vesk::catalog_names_test {
namespace {

using nlohmann::json;
using vesk_test::CatalogDir;
using vesk_test::synthetic_json;

TEST(CatalogNames, FromTheTestCatalog) {
  auto names = CatalogNames::from_directory(vesk_test::synthetic_catalog_dir());
  ASSERT_TRUE(names) << names.error().to_string();
  // Heroes map an id to a display name, as 6 to "Abrams" shows.
  const absl::flat_hash_map<int64_t, std::string> heroes = {
      {6, "Abrams"}, {1, "Infernus"}, {2, "hero_gigawatt"}};  // empty display name: internal name
  EXPECT_EQ(names->hero_names, heroes);
  const absl::flat_hash_map<uint32_t, std::string> abilities = {
      {1001, "citadel_weapon_atlas"},     {2001, "ability_siphon_life"},
      {2002, "ability_fire_bomb"},        {3001, "upgrade_headshot_booster"},
      {3002, "upgrade_active_reload"},    {3003, "upgrade_extra_spirit"}};
  EXPECT_EQ(names->ability_names, abilities);
  const absl::flat_hash_map<std::string, std::string> display = {
      {"ability_siphon_life", "Siphon Life"},
      {"ability_fire_bomb", "Fire Bomb"},
      {"upgrade_headshot_booster", "Headshot Booster"},
      {"upgrade_active_reload", "Active Reload"},
      {"upgrade_extra_spirit", "Extra Spirit"}};
  EXPECT_EQ(names->ability_display_names, display);
  // Modifier ids and qualified ids share one map, so 5001 and 5101 both appear for the siphon life
  // modifier.
  const absl::flat_hash_map<uint32_t, std::string> modifiers = {
      {5001, "modifier_siphon_life"},
      {5101, "ability_siphon_life.modifier_siphon_life"},
      {5002, "modifier_atlas_intrinsic"},
      {5003, "modifier_active_reload_buff"},
      {5103, "upgrade_active_reload.modifier_active_reload_buff"},
      {5004, "modifier_fire_bomb_burn"},
      {5104, "ability_fire_bomb.modifier_fire_bomb_burn"},
      {5005, "modifier_fire_bomb_slow"},
      {5105, "ability_fire_bomb.modifier_fire_bomb_slow"},
      {5006, "modifier_shared_aura"},  // two records, one name
      {5106, "modifier_shared_aura"},
      {5107, "modifier_shared_aura_reload"},
      {5008, "modifier_generic_slow"},
      {5108, "modifier_generic_slow"}};
  EXPECT_EQ(names->modifier_names, modifiers);
  const absl::flat_hash_map<uint32_t, std::string> breakables = {
      {7001, "citadel_breakable_crate"}, {7002, "citadel_breakable_vase"}};
  EXPECT_EQ(names->breakable_prop_names, breakables);
}

TEST(CatalogNames, EmptyRecordsGiveEmptyMaps) {
  CatalogDir dir;
  // Only the records are replaced, so each file's kind and snapshot fields still agree and loading
  // succeeds with five empty maps.
  for (const char* kind : {"heroes", "abilities", "modifiers", "misc"}) {
    json file = synthetic_json(kind);
    file["records"] = json::array();
    dir.write_json(kind, file);
  }
  auto names = CatalogNames::from_directory(dir.path());
  ASSERT_TRUE(names) << names.error().to_string();
  EXPECT_TRUE(names->hero_names.empty());
  EXPECT_TRUE(names->ability_names.empty());
  EXPECT_TRUE(names->ability_display_names.empty());
  EXPECT_TRUE(names->modifier_names.empty());
  EXPECT_TRUE(names->breakable_prop_names.empty());
}

// Applies `change` to the test catalog's file of `kind`.
struct Edit {
  // Catalog file name without ".json", as CatalogDir::file expects.
  const char* kind;
  std::function<void(json&)> change;
};

// One failing load: edited copies are written first, then the files in `removed` are deleted, and
// `error` must equal the whole error text.
struct ErrorCase {
  const char* name;
  std::vector<Edit> edits;
  std::vector<const char*> removed;
  std::string error;
};

// The id and display name are json so a test can pass null for them.
json hero(json id, const char* name, json display) {
  return {{"hero_id", id}, {"hero_name", name}, {"display_name", display}};
}
json ability(uint32_t id, const char* name, json display) {
  return {{"ability_id", id}, {"ability_name", name}, {"display_name", display}};
}
// One modifier record with its id and its qualified id, each with its own name.
json modifier(uint32_t id, const char* name, uint32_t qid, const char* qname) {
  return {{"modifier_id", id},
          {"modifier_name", name},
          {"qualified_modifier_id", qid},
          {"qualified_modifier_name", qname}};
}

TEST(CatalogNames, Errors) {
  // Builds an edit that replaces a file's records with `list`.
  auto records = [](json list) { return [list](json& file) { file["records"] = list; }; };
  // The "wins over" cases fix the check order: a wrong kind in heroes is reported before a missing
  // abilities file, and a snapshot mismatch before a name conflict. The last two cases show that
  // ids and qualified ids meet in one map: modifier 5 gives id 5 both "m" and "q", and modifier
  // 7's qualified id 5 meets modifier 5's "m".
  const ErrorCase cases[] = {
      {"missing file", {}, {"abilities"}, "vesk-data IO error: No such file or directory (os error 2)"},
      {"wrong kind", {{"heroes", [](json& f) { f["catalog"] = "misc"; }}}, {},
       "expected heroes catalog, found misc"},
      {"wrong kind wins over a missing later file",
       {{"heroes", [](json& f) { f["catalog"] = "misc"; }}}, {"abilities"},
       "expected heroes catalog, found misc"},
      {"hero without name", {{"heroes", records(json::array({{{"hero_id", 3}}}))}}, {},
       "invalid vesk-data JSON: missing field `hero_name` at line 11 column 3"},
      {"other source commit",
       {{"misc", [](json& f) { f["source_commit"] = "other"; }}}, {},
       "name catalogs belong to different snapshots"},
      {"other client version",
       {{"modifiers", [](json& f) { f["client_version"] = "5913"; }}}, {},
       "name catalogs belong to different snapshots"},
      {"snapshot wins over a name conflict",
       {{"misc", [](json& f) { f["source_commit"] = "other"; }},
        {"heroes", records(json::array({hero(1, "a", nullptr), hero(1, "b", nullptr)}))}},
       {},
       "name catalogs belong to different snapshots"},
      {"two names for one hero",
       {{"heroes", records(json::array({hero(1, "hero_a", "A"), hero(1, "hero_b", "B")}))}}, {},
       "conflicting catalog names: A and B"},
      {"two display names for one ability name",
       {{"abilities", records(json::array({ability(1, "a", "One"), ability(2, "a", "Two")}))}}, {},
       "conflicting catalog names: One and Two"},
      {"one modifier id, two names",
       {{"modifiers", records(json::array({modifier(5, "m", 5, "q")}))}}, {},
       "conflicting catalog names: m and q"},
      {"qualified id of another modifier",
       {{"modifiers", records(json::array({modifier(5, "m", 6, "q"), modifier(7, "r", 5, "x")}))}}, {},
       "conflicting catalog names: m and x"},
  };
  for (const auto& c : cases) {
    // A fresh directory per case keeps one case's edits and removals out of the next.
    CatalogDir dir;
    for (const auto& edit : c.edits) {
      json file = synthetic_json(edit.kind);
      edit.change(file);
      dir.write_json(edit.kind, file);
    }
    // Removal runs after the edits, so one case can edit one file and lack another.
    for (const char* kind : c.removed) dir.remove(kind);
    auto names = CatalogNames::from_directory(dir.path());
    // The case name tells which scenario loaded when it should have failed.
    ASSERT_FALSE(names) << c.name;
    EXPECT_EQ(names.error().to_string(), c.error) << c.name;
  }
}

TEST(CatalogNames, NestingPastTheLimitIsAJsonError) {
  CatalogDir dir;
  // 86 bytes up to the first bracket; the record is the third container, so the 126th bracket is
  // the 129th level.
  dir.write_text("heroes", R"({"catalog":"heroes","client_version":"5912","source_commit":"0f3c9a1","records":[{"x":)" +
                               std::string(200, '[') + std::string(200, ']') + R"(,"hero_name":"h"}]})");
  auto names = CatalogNames::from_directory(dir.path());
  ASSERT_FALSE(names);
  // Column 212 is 86 + 126, the position of the first bracket past the limit.
  EXPECT_EQ(names.error().to_string(), "invalid vesk-data JSON: recursion limit exceeded at line 1 column 212");
}

TEST(CatalogNames, EdgeRecordsThatPass) {
  CatalogDir dir;
  json heroes = synthetic_json("heroes");
  // Heroes with a null or absent id are left out. Hero 4 appears twice with the same name and a
  // null or empty display name, and both fall back to "same". A negative id is kept as a key.
  heroes["records"] = json::array({hero(nullptr, "no_id", "X"), {{"hero_name", "absent_id"}},
                                   hero(4, "same", nullptr), hero(4, "same", ""), hero(-1, "negative", "")});
  dir.write_json("heroes", heroes);
  json abilities = synthetic_json("abilities");
  // Two ability ids may share a name when their display names agree. An empty display name adds no
  // display entry, so "b" is missing from the display map.
  abilities["records"] = json::array({ability(1, "a", "Shown"), ability(2, "a", "Shown"), ability(3, "b", "")});
  dir.write_json("abilities", abilities);
  json modifiers = synthetic_json("modifiers");
  // A qualified id equal to the record's own id under the same name, or to another record's id
  // under that record's name, is no conflict.
  modifiers["records"] = json::array({modifier(5, "m", 5, "m"), modifier(6, "n", 5, "m")});
  dir.write_json("modifiers", modifiers);

  auto names = CatalogNames::from_directory(dir.path());
  ASSERT_TRUE(names) << names.error().to_string();
  const absl::flat_hash_map<int64_t, std::string> hero_names = {{4, "same"}, {-1, "negative"}};
  EXPECT_EQ(names->hero_names, hero_names);
  const absl::flat_hash_map<uint32_t, std::string> ability_names = {{1, "a"}, {2, "a"}, {3, "b"}};
  EXPECT_EQ(names->ability_names, ability_names);
  const absl::flat_hash_map<std::string, std::string> display = {{"a", "Shown"}};
  EXPECT_EQ(names->ability_display_names, display);
  const absl::flat_hash_map<uint32_t, std::string> modifier_names = {{5, "m"}, {6, "n"}};
  EXPECT_EQ(names->modifier_names, modifier_names);
}

TEST(CatalogNamesInsert, SameNameKeepsOtherNameFails) {
  absl::flat_hash_map<std::string, std::string> map;
  // Inserting the same value again succeeds. A different value fails, names both values in the
  // text and keeps the first.
  ASSERT_TRUE(insert(map, std::string("k"), "v"));
  ASSERT_TRUE(insert(map, std::string("k"), "v"));
  auto conflict = insert(map, std::string("k"), "w");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().to_string(), "conflicting catalog names: v and w");
  EXPECT_EQ(map.at("k"), "v");
}

}  // namespace
}  // namespace vesk::catalog_names_test
