/*
 * Tests StatCatalog, which takes the four catalog files (heroes, abilities, modifiers, misc),
 * checks each file's kind and that all come from one snapshot, and indexes their records by id. It
 * also appends inferred evasion stat changes. Files holds the test catalog as editable JSON values
 * and serializes them for from_json_bytes, so each case changes one file and loads again;
 * from_directory covers reading from disk. The error tests pin both the text and the alternative
 * of each failure. The binding tests trace which modifier, if any, receives an inferred copy of an
 * ability's EvasionPercent property.
 */
#include "core/hero_stats/catalog.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/catalog/catalog_dir.h"

namespace vesk::hero_stats {
namespace {

using nlohmann::json;
using vesk_test::synthetic_json;

// The four files of the test catalog as JSON values, to be changed by a test.
struct Files {
  // The array order matches from_json_bytes's argument order, and the four accessors name
  // positions 0 to 3.
  std::array<json, 4> files = {synthetic_json("heroes"), synthetic_json("abilities"),
                               synthetic_json("modifiers"), synthetic_json("misc")};
  json& heroes() { return files[0]; }
  json& abilities() { return files[1]; }
  json& modifiers() { return files[2]; }
  json& misc() { return files[3]; }
  // Each value is dumped to compact text, so the error columns in LoadErrors count bytes of that
  // compact form, not of the files on disk.
  CalculationResult<StatCatalog> load() const {
    return StatCatalog::from_json_bytes(files[0].dump(), files[1].dump(), files[2].dump(),
                                        files[3].dump());
  }
};

// The catalog's hash maps have no stable order, so the keys are sorted before being compared with
// a literal vector.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Builds the four members every stat-view record needs. update merges extra over them, so a caller
// can add ids or replace definition and stat_changes.
json record(const char* key, const char* path, json extra = json::object()) {
  json r = {{"record_key", key}, {"definition_path", path}, {"definition", json::object()},
            {"stat_changes", json::array()}};
  r.update(extra);
  return r;
}

// The test catalog yields three hero ids because one hero record has no id. modifier_positions
// maps both modifier ids and qualified ids to record positions, and one id can reach two
// positions, as 5006 does. conditional_modifiers maps an ability to its single qualifying
// modifier's position. Ability 2002, which has two such modifiers, maps to none.
TEST(StatCatalog, FromTheTestCatalog) {
  auto loaded = StatCatalog::from_directory(vesk_test::synthetic_catalog_dir());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  const StatCatalog& c = *loaded;
  EXPECT_EQ(c.data_version, "5912");
  EXPECT_EQ(c.snapshot_version, "5912");
  EXPECT_EQ(c.source_commit, "0f3c9a1");
  EXPECT_EQ(sorted_keys(c.heroes), (std::vector<int64_t>{1, 2, 6}));  // hero_base has no id
  EXPECT_EQ(c.heroes.at(6).record_key, "hero_atlas");
  EXPECT_EQ(sorted_keys(c.abilities), (std::vector<uint32_t>{1001, 2001, 2002, 3001, 3002, 3003}));
  EXPECT_EQ(c.ability_ids.at("upgrade_active_reload"), 3002u);
  EXPECT_EQ(c.ability_ids.size(), 6u);
  EXPECT_EQ(sorted_keys(c.misc), (std::vector<uint32_t>{7001, 7002, 7003, 7004, 7005}));
  EXPECT_EQ(c.modifiers.size(), 8u);
  EXPECT_EQ(c.modifier_value_types.size(), 14u);
  EXPECT_EQ(c.modifier_value_types.at(4), "MODIFIER_VALUE_TECH_POWER");
  const absl::flat_hash_map<std::string, uint32_t> bits = {
      {"MODIFIER_STATE_INVULNERABLE", 0}, {"MODIFIER_STATE_STUNNED", 1},
      {"MODIFIER_STATE_SILENCED", 5},     {"MODIFIER_STATE_SPRINTING", 17},
      {"MODIFIER_STATE_SLIDING", 18},     {"MODIFIER_STATE_IN_SHOP", 33}};
  EXPECT_EQ(c.modifier_state_bits, bits);  // the section of heroes.json is not used
  const absl::flat_hash_map<uint32_t, std::vector<size_t>> positions = {
      {5001, {0}}, {5101, {0}}, {5002, {1}},    {5003, {2}}, {5103, {2}}, {5004, {3}}, {5104, {3}},
      {5005, {4}}, {5105, {4}}, {5006, {5, 6}}, {5106, {5}}, {5107, {6}}, {5008, {7}}, {5108, {7}}};
  EXPECT_EQ(c.modifier_positions, positions);
  const absl::flat_hash_map<uint32_t, std::optional<std::string>> engine = {
      {900, "modifier_citadel_base"}, {901, "modifier_citadel_knockdown"}, {5001, "modifier_siphon_life"}};
  EXPECT_EQ(c.engine_modifier_names, engine);
  const absl::flat_hash_map<uint32_t, std::optional<size_t>> conditional = {
      {2001, 0}, {2002, std::nullopt}, {3002, 2}};
  EXPECT_EQ(c.conditional_modifiers, conditional);
  EXPECT_EQ(c.generic_data.at("m_nItemPricePerTier").at(1), 800);
  EXPECT_TRUE(c.scaling_class_defaults.contains("CScaleFunctionVData"));
}

// The test catalog's abilities exercise every outcome of binding: bound, unbound, provided, and no
// property.
TEST(StatCatalog, EvasionBindingOfTheTestCatalog) {
  auto loaded = StatCatalog::from_directory(vesk_test::synthetic_catalog_dir());
  ASSERT_TRUE(loaded);
  const StatCatalog& c = *loaded;

  // Bound to its one effect modifier; the intrinsic modifier does not qualify.
  const auto& siphon = c.abilities.at(2001).stat_changes;
  ASSERT_EQ(siphon.size(), 2u);
  const json expected = {
      {"stat", "MODIFIER_VALUE_BULLET_EVASION"},
      {"property_name", "EvasionPercent"},
      {"kind", "ability_property"},
      {"value", 12.5},
      {"raw_value", "12.5"},
      {"scaling", {{"_class", "scale_function_tech_damage"}, {"m_flStatScale", 0.1}}},
      {"usage_flags", "ConditionallyApplied"},
      {"definition_path", "abilities/ability_siphon_life/m_mapAbilityProperties/EvasionPercent"},
      {"modifier_keys", {"modifier_siphon_life"}},
  };
  EXPECT_EQ(siphon[1], expected);
  json inferred = expected;
  inferred["kind"] = "inferred_property";
  inferred["modifier_keys"] = json::array();
  ASSERT_EQ(c.modifiers[0].stat_changes.size(), 2u);
  EXPECT_EQ(c.modifiers[0].stat_changes[1], inferred);
  EXPECT_EQ(c.modifiers[1].stat_changes.size(), 1u);

  // Two effect modifiers: unbound, and neither gets the copy; "abc" is no number.
  const auto& bomb = c.abilities.at(2002).stat_changes;
  ASSERT_EQ(bomb.size(), 1u);
  EXPECT_TRUE(bomb[0]["value"].is_null());
  EXPECT_EQ(bomb[0]["raw_value"], "abc");
  EXPECT_TRUE(bomb[0]["scaling"].is_null());
  EXPECT_EQ(bomb[0]["modifier_keys"], json::array());
  EXPECT_TRUE(c.modifiers[3].stat_changes.empty());
  EXPECT_TRUE(c.modifiers[4].stat_changes.empty());

  // A provided property gets nothing.
  EXPECT_EQ(c.abilities.at(3001).stat_changes.size(), 1u);
  // The modifier outside the ability's path does not count against the one below it.
  const auto& reload = c.abilities.at(3002).stat_changes;
  ASSERT_EQ(reload.size(), 3u);
  EXPECT_EQ(reload[2]["value"], 8.0);
  EXPECT_EQ(reload[2]["modifier_keys"], json({"modifier_active_reload_buff"}));
  EXPECT_EQ(c.modifiers[2].stat_changes.size(), 2u);
  EXPECT_TRUE(c.modifiers[6].stat_changes.empty());
  EXPECT_TRUE(c.abilities.at(1001).stat_changes.empty());
}

// change edits a fresh Files before the load, and error is the expected to_string text.
struct ErrorCase {
  const char* name;
  std::function<void(Files&)> change;
  std::string error;
};

// Builds the text reported when a file does not read as a stat-view document: the kind, the
// reader's message, and an install hint.
std::string lacks(const char* kind, const std::string& json_error) {
  return std::string(kind) + ".json lacks usable stat definitions: " + json_error +
         "; check `vesk versions` and install a catalog with `vesk get VERSION --force`";
}

// Checks run file by file, so heroes' wrong kind is reported before abilities' broken records are
// ever parsed. A repeated id fails in each indexed file, including a negative hero id. Setting one
// file's source commit or client version to a value the others lack fails the snapshot check.
// Columns 509 and 131 count within the compact dump of the changed file.
TEST(StatCatalog, LoadErrors) {
  auto records = [](std::initializer_list<json> list) { return json(std::vector<json>(list)); };
  const ErrorCase cases[] = {
      {"abilities of another kind", [](Files& f) { f.abilities()["catalog"] = "heroes"; },
       "expected abilities catalog"},
      {"kind checked before the next file is parsed",
       [](Files& f) {
         f.heroes()["catalog"] = "misc";
         f.abilities()["records"] = 1;
       },
       "expected heroes catalog"},
      {"other source commit in misc", [](Files& f) { f.misc()["source_commit"] = "x"; },
       "catalogs belong to different snapshots"},
      {"other client version in modifiers", [](Files& f) { f.modifiers()["client_version"] = "1"; },
       "catalogs belong to different snapshots"},
      {"repeated ability id",
       [&](Files& f) {
         f.abilities()["records"] = records({record("a", "a", {{"ability_id", 7}}),
                                             record("b", "b", {{"ability_id", 7}})});
       },
       "duplicate catalog ID"},
      {"repeated hero id",
       [&](Files& f) {
         f.heroes()["records"] = records({record("a", "a", {{"hero_id", -3}}), record("b", "b", {{"hero_id", -3}})});
       },
       "duplicate catalog ID"},
      {"repeated misc id",
       [&](Files& f) {
         f.misc()["records"] = records({record("a", "a", {{"misc_id", 1}}), record("b", "b", {{"misc_id", 1}})});
       },
       "duplicate catalog ID"},
      {"record without key",
       [&](Files& f) { f.modifiers()["records"] = records({{{"definition_path", "p"}}}); },
       lacks("modifiers", "missing field `record_key` at line 1 column 509")},
      {"ability id out of range",
       [&](Files& f) { f.misc()["records"] = records({record("a", "a", {{"ability_id", -1}})}); },
       lacks("misc", "invalid value: integer `-1`, expected u32 at line 1 column 131")},
  };
  for (const auto& c : cases) {
    Files files;
    c.change(files);
    auto loaded = files.load();
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().to_string(), c.error) << c.name;
    // Every failure in this table is the message alternative, index 2.
    EXPECT_EQ(loaded.error().index(), 2u) << c.name;
  }
}

// Texts that are not usable JSON at all get the same wording as a bad record. For the deep case,
// the 24-byte prefix plus 128 brackets gives column 152, which is where level 129 opens.
TEST(StatCatalog, UnusableTexts) {
  const std::string valid = synthetic_json("heroes").dump();
  const std::string deep = R"({"catalog":"heroes","x":)" + std::string(130, '[') + std::string(130, ']') + "}";
  const std::pair<std::string, std::string> cases[] = {
      {"", lacks("heroes", "EOF while parsing a value at line 1 column 0")},
      {" \n\t ", lacks("heroes", "EOF while parsing a value at line 2 column 2")},
      {valid + "\n}", lacks("heroes", "trailing characters at line 2 column 1")},
      {deep, lacks("heroes", "recursion limit exceeded at line 1 column 152")},
  };
  const Files files;
  for (const auto& [heroes, error] : cases) {
    auto loaded = StatCatalog::from_json_bytes(heroes, files.files[1].dump(), files.files[2].dump(),
                                               files.files[3].dump());
    ASSERT_FALSE(loaded) << error;
    EXPECT_EQ(loaded.error().to_string(), error);
  }
}

// abilities is missing and modifiers is a directory, yet the error is ENOENT. The first failing
// file stops the load before modifiers is read, and the Io alternative carries the OS number.
TEST(StatCatalog, MissingFileIsTheSystemError) {
  vesk_test::CatalogDir dir;
  dir.remove("abilities");
  std::filesystem::remove(dir.file("modifiers"));
  std::filesystem::create_directory(dir.file("modifiers"));  // would fail differently if read
  auto loaded = StatCatalog::from_directory(dir.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().to_string(), "No such file or directory (os error 2)");
  ASSERT_NE(loaded.error().get<CalculationError::Io>(), nullptr);
  EXPECT_EQ(loaded.error().get<CalculationError::Io>()->error.os_error, ENOENT);
}

// Ability names, engine names and state names each resolve collisions differently, and each is
// checked below.
TEST(StatCatalog, IndexEdges) {
  Files files;
  files.abilities()["records"] = json::array(
      {record("a", "abilities/a", {{"ability_id", 7}, {"ability_name", "same"}}),
       record("b", "abilities/b", {{"ability_id", 8}, {"ability_name", "same"}}),
       record("c", "abilities/c", {{"ability_name", "no_id"}})});
  files.modifiers()["records"] = json::array(
      {record("m", "modifiers/m", {{"modifier_id", 5}, {"qualified_modifier_id", 5}}),
       record("n", "modifiers/n", {{"modifier_id", 6}, {"qualified_modifier_id", 5}})});
  files.modifiers()["engine_modifier_names"] = {
      {"records", json::array({{{"modifier_id", 9}, {"modifier_name", "a"}},
                               {{"modifier_id", 9}, {"modifier_name", "a"}},
                               {{"modifier_id", 10}, {"modifier_name", "a"}},
                               {{"modifier_id", 10}, {"modifier_name", "b"}},
                               {{"modifier_id", 10}, {"modifier_name", "a"}}})}};
  // One name under several bits: the lowest bit, whatever order the section is read in.
  files.modifiers()["modifier_states"] = {
      {"9", "MODIFIER_STATE_X"}, {"3", "MODIFIER_STATE_X"}, {"12", "MODIFIER_STATE_X"}, {"4", "MODIFIER_STATE_Y"}};
  files.heroes()["engine_modifier_names"] = {{"records", json::array({{{"modifier_id", 11}, {"modifier_name", "h"}}})}};
  files.modifiers()["modifier_value_types"] = {{"1", "MODIFIER_VALUE_IGNORED"}};
  auto loaded = files.load();
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  const StatCatalog& c = *loaded;
  // When two abilities share a name, the later one takes it. A record without an id enters neither
  // the name map nor the id map.
  EXPECT_EQ(c.ability_ids.at("same"), 8u);
  EXPECT_EQ(c.ability_ids.size(), 1u);
  EXPECT_EQ(sorted_keys(c.abilities), (std::vector<uint32_t>{7, 8}));
  // Position 1 is listed under its own id 6 and also under qualified id 5, next to record 0.
  const absl::flat_hash_map<uint32_t, std::vector<size_t>> positions = {{5, {0, 1}}, {6, {1}}};
  EXPECT_EQ(c.modifier_positions, positions);
  // Repeating id 9 with the same name keeps that name, while id 10 with two different names reads
  // as nullopt. The heroes.json section is ignored, so id 11 is absent.
  const absl::flat_hash_map<uint32_t, std::optional<std::string>> engine = {{9, "a"}, {10, std::nullopt}};
  EXPECT_EQ(c.engine_modifier_names, engine);
  const absl::flat_hash_map<std::string, uint32_t> bits = {{"MODIFIER_STATE_X", 3}, {"MODIFIER_STATE_Y", 4}};
  EXPECT_EQ(c.modifier_state_bits, bits);
  EXPECT_EQ(c.modifier_value_types.size(), 14u);  // abilities.json's section only
}

// An empty abilities file still loads; the modifiers are indexed as usual and no ability has a
// conditional modifier.
TEST(StatCatalog, EmptyAbilitiesHaveNoConditionalModifiers) {
  Files files;
  files.abilities()["records"] = json::array();
  auto loaded = files.load();
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_TRUE(loaded->conditional_modifiers.empty());
  EXPECT_TRUE(loaded->abilities.empty());
  EXPECT_EQ(loaded->modifiers.size(), 8u);
}

// The defaults describe an entry that has a null value, empty modifier_keys and no bound modifier.
struct BindingCase {
  const char* name;
  json property;                       // the EvasionPercent property of ability 1
  std::vector<json> modifiers;         // modifiers.json records
  json ability_changes = json::array();
  json value = nullptr;                // expected "value" of the new entry
  json keys = json::array();           // expected "modifier_keys"; null: no entry at all
  int bound = -1;                      // the modifier that gets the inferred copy
};

// A modifier qualifies when it shares ability id 1 and its path lies under abilities/x/, but not
// under the auto-cast delay or intrinsic members. Exactly one qualifying modifier gets the keys
// and the copy; zero or two leave the entry unbound. The value comes from m_strValue as text or
// number, and is null when the value is missing or does not parse as a number. No entry is added
// when the property is declared by the ability or its modifier, is a provided property, or does
// not exist.
TEST(StatCatalog, EvasionBinding) {
  const json evasion = {{"m_strValue", "12.5"}};
  const json declared = json::array({{{"property_name", "EvasionPercent"}}});
  auto mod = [](const char* key, const char* path, json changes = json::array()) {
    return record(key, path, {{"ability_id", 1}, {"modifier_id", 100}, {"stat_changes", changes}});
  };
  const BindingCase cases[] = {
      {"one effect modifier", evasion, {mod("m", "abilities/x/m_Mod")}, json::array(), 12.5, {"m"}, 0},
      {"number value kept", {{"m_strValue", 4}}, {}, json::array(), 4.0},
      {"two effect modifiers",
       evasion, {mod("m", "abilities/x/m_A"), mod("n", "abilities/x/m_B")}, json::array(), 12.5},
      {"only under an auto-cast delay", evasion, {mod("m", "abilities/x/m_AutoCastDelayModifier/m_Mod")},
       json::array(), 12.5},
      {"intrinsic modifier does not qualify", evasion, {mod("m", "abilities/x/m_AutoIntrinsicModifiers/0")},
       json::array(), 12.5},
      {"modifier of another path", evasion, {mod("m", "abilities/xy/m_Mod")}, json::array(), 12.5},
      {"not a number", {{"m_strValue", "abc"}}, {}, json::array(), nullptr},
      {"no text at all", json::object(), {}, json::array(), nullptr},
      {"declared by the ability", evasion, {mod("m", "abilities/x/m_Mod")}, declared, nullptr, nullptr},
      {"declared by its modifier", evasion, {mod("m", "abilities/x/m_Mod", declared)}, json::array(), nullptr,
       nullptr},
      {"provided property", {{"m_strValue", "5"}, {"m_eProvidedPropertyType", "X"}}, {}, json::array(),
       nullptr, nullptr},
      {"no property", nullptr, {}, json::array(), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Files files;
    json definition = json::object();
    // Only cases with a property write it, so the no-property case leaves definition as an empty
    // object.
    if (!c.property.is_null()) definition["m_mapAbilityProperties"]["EvasionPercent"] = c.property;
    files.abilities()["records"] = json::array(
        {record("x", "abilities/x", {{"ability_id", 1}, {"definition", definition}, {"stat_changes", c.ability_changes}})});
    files.modifiers()["records"] = c.modifiers;
    auto loaded = files.load();
    ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().to_string();
    const auto& changes = loaded->abilities.at(1).stat_changes;
    // A null keys means no entry is added, so the ability's changes must equal the ones it was
    // given.
    if (c.keys.is_null()) {
      EXPECT_EQ(changes.size(), c.ability_changes.size()) << c.name;
      continue;
    }
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0]["value"], c.value) << c.name;
    // raw_value echoes m_strValue with its JSON type as given, and is null when the member is
    // absent.
    EXPECT_EQ(changes[0]["raw_value"], c.property.value("m_strValue", json())) << c.name;
    EXPECT_EQ(changes[0]["modifier_keys"], c.keys) << c.name;
    // Every modifier except the bound one must end with no stat changes. The bound one gets
    // exactly one, with kind inferred_property and empty modifier_keys.
    for (size_t i = 0; i < c.modifiers.size(); ++i) {
      const auto& modifier_changes = loaded->modifiers[i].stat_changes;
      EXPECT_EQ(modifier_changes.size(), static_cast<int>(i) == c.bound ? 1u : 0u) << c.name;
      if (static_cast<int>(i) == c.bound) {
        EXPECT_EQ(modifier_changes[0]["kind"], "inferred_property") << c.name;
        EXPECT_EQ(modifier_changes[0]["modifier_keys"], json::array()) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace vesk::hero_stats
