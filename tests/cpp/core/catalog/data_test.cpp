/*
 * Tests the catalog data layer: how DataError renders its three kinds of failure, how a catalog
 * kind becomes a file path, and how read_file reports operating-system errors. It also tests how
 * each per-kind name-view parser, the hero-stat file parser and the modifier-state file parser
 * accept or reject JSON texts. Most tests are tables of cases. Each case pairs a whole document
 * with the exact reader message expected, or with the empty string for success, so one loop
 * compares every row and labels a failure with its case name. Column numbers in the messages count
 * bytes from the start of the one-line text, so changing header() shifts every expected position
 * below.
 */
#include "core/catalog/directory.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "core/catalog/catalog_dir.h"
#include "core/hero_stats/catalog_file.h"

namespace vesk::data {
namespace {

// The IO and JSON variants put a fixed label before the inner text, while a plain message passes
// through unchanged. The index check pins message as the third alternative (index 2), so
// reordering the alternatives breaks any code that switches on the index.
TEST(DataError, Texts) {
  EXPECT_EQ(DataError::from_io(IoError{ENOENT, "No such file or directory"}).to_string(),
            "vesk-data IO error: No such file or directory");
  EXPECT_EQ(DataError::from_json(json::JsonError{"trailing characters at line 1 column 3"}).to_string(),
            "invalid vesk-data JSON: trailing characters at line 1 column 3");
  EXPECT_EQ(DataError::message("name catalogs belong to different snapshots").to_string(),
            "name catalogs belong to different snapshots");
  EXPECT_EQ(DataError::message("x").index(), 2u);
}

// The ".json" suffix is appended to the kind, and a relative directory stays relative. kKinds is
// checked at both ends: heroes comes first and misc fourth.
TEST(CatalogPath, DirectoryJoinedWithKind) {
  EXPECT_EQ(catalog_path("/data/v1", "heroes"), std::filesystem::path("/data/v1/heroes.json"));
  EXPECT_EQ(catalog_path("rel", "misc"), std::filesystem::path("rel/misc.json"));
  EXPECT_EQ(kKinds[0], "heroes");
  EXPECT_EQ(kKinds[3], "misc");
}

// read_file keeps the OS error number and builds a text ending in "(os error N)", both for a
// missing file and for a directory read as a file. A present file comes back byte for byte.
TEST(ReadFile, OperatingSystemErrors) {
  vesk_test::CatalogDir dir;
  // Removing only the heroes file from a freshly populated directory gives the ENOENT case while
  // the other files stay readable.
  dir.remove("heroes");
  auto missing = read_file(dir.file("heroes"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_error, ENOENT);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  auto directory = read_file(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().text, "Is a directory (os error 21)");
  auto whole = read_file(dir.file("misc"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, vesk_test::synthetic_text("misc"));
}

// The header of a name-view file, up to the opening bracket of its records.
std::string header(std::string_view kind) {
  // The record list is left open, so each case appends its records and closes with "]}". With kind
  // "heroes" the string is 72 bytes, so the first record byte is at column 73; every column below
  // is counted from there.
  return "{\"catalog\":\"" + std::string(kind) + "\",\"client_version\":\"1\",\"source_commit\":\"c\",\"records\":[";
}

// The JSON reader's message for a text in the name view of `kind`, or "" when it parses.
std::string name_view_error(std::string_view kind, const std::string& text) {
  // The lambda is generic so that one helper serves four different result types. Any kind other
  // than the first three goes to parse_misc, so a misspelled kind silently tests the misc parser.
  auto message = [](const auto& result) { return result ? std::string() : result.error().message; };
  if (kind == "heroes") return message(parse_heroes(text));
  if (kind == "abilities") return message(parse_abilities(text));
  if (kind == "modifiers") return message(parse_modifiers(text));
  return message(parse_misc(text));
}

// One table row: name labels a failing expectation, kind selects the parser (the stat view ignores
// it), and text is the whole document.
struct ViewCase {
  const char* name;
  const char* kind;
  std::string text;
  std::string error;  // "" for a valid document
};

// A record may be an object or a positional array whose length must match exactly. Worked example:
// the short hero array [7,"hero_x"] spans columns 73 to 84, and the length fault is reported at
// its closing bracket, 84. The long form is reported at the extra element, column 90. hero_id is
// signed, so -1 reads, while ability_id is u32: -1, 3.0 and 4294967296 fail and 4294967295 reads.
// For nesting, header 72 plus the 30-byte record prefix puts the first bracket at 103. Three
// enclosing levels plus 126 brackets reach level 129 at column 228, which is one level past the
// 128 allowed.
TEST(NameView, DocumentsAndTheirErrors) {
  const std::string heroes = header("heroes");       // 72 bytes
  const std::string abilities = header("abilities");  // 75 bytes
  const std::string misc = header("misc");            // 70 bytes
  const ViewCase cases[] = {
      {"hero array form", "heroes", heroes + R"([7,"hero_x",null]]})", ""},
      {"hero short array form", "heroes", heroes + R"([7,"hero_x"]]})",
       "invalid length 2, expected struct Hero with 3 elements at line 1 column 84"},
      {"hero long array form", "heroes", heroes + R"([7,"hero_x",null,1]]})",
       "trailing characters at line 1 column 90"},
      {"hero without name", "heroes", heroes + R"({"hero_id":1}]})",
       "missing field `hero_name` at line 1 column 85"},
      {"hero id -1", "heroes", heroes + R"({"hero_id":-1,"hero_name":"x"}]})", ""},
      {"hero id as text", "heroes", heroes + R"({"hero_id":"1","hero_name":"x"}]})",
       "invalid type: string \"1\", expected i64 at line 1 column 86"},
      {"unread members skipped", "heroes",
       heroes + R"({"hero_name":"x","definition":{"a":[1,{"b":null}]},"stat_changes":7}]})", ""},
      {"ability id -1", "abilities", abilities + R"({"ability_id":-1,"ability_name":"a"}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 91"},
      {"ability id 3.0", "abilities", abilities + R"({"ability_id":3.0,"ability_name":"a"}]})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 92"},
      {"ability id past u32", "abilities", abilities + R"({"ability_id":4294967296,"ability_name":"a"}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 99"},
      {"ability id at u32 max", "abilities", abilities + R"({"ability_id":4294967295,"ability_name":"a"}]})", ""},
      {"modifier without qualified name", "modifiers",
       header("modifiers") + R"([1,"m",2]]})",
       "invalid length 3, expected struct Modifier with 4 elements at line 1 column 84"},
      {"misc definition array form", "misc",
       misc + R"({"misc_id":1,"misc_name":"m","definition":["citadel_breakable_prop"]}]})", ""},
      {"misc definition empty array", "misc", misc + R"({"misc_id":1,"misc_name":"m","definition":[]}]})",
       "invalid length 0, expected struct MiscDefinition with 1 element at line 1 column 114"},
      {"misc definition null", "misc", misc + R"({"misc_id":1,"misc_name":"m","definition":null}]})",
       "invalid type: null, expected struct MiscDefinition at line 1 column 116"},
      {"misc without definition", "misc", misc + R"({"misc_id":1,"misc_name":"m"}]})",
       "missing field `definition` at line 1 column 99"},
      {"catalog twice", "heroes", R"({"catalog":"heroes","catalog":"heroes"})",
       "duplicate field `catalog` at line 1 column 29"},
      {"extra top-level member", "heroes", heroes + R"(],"comment":{"x":[1,2]}})", ""},
      {"text after the document", "heroes", heroes + "]} x", "trailing characters at line 1 column 76"},
      {"empty file", "heroes", "", "EOF while parsing a value at line 1 column 0"},
      {"file array form", "heroes", R"(["heroes","1","c",[]])", ""},
      {"file short array form", "heroes", R"(["heroes","1","c"])",
       "invalid length 3, expected struct Catalog with 4 elements at line 1 column 18"},
      {"document is text", "heroes", R"("heroes")",
       "invalid type: string \"heroes\", expected struct Catalog at line 1 column 8"},
      {"records not an array", "heroes", R"({"records":{}})",
       "invalid type: map, expected a sequence at line 1 column 11"},
      {"nested past the limit", "heroes",
       heroes + R"({"hero_name":"x","definition":)" + std::string(200, '[') + std::string(200, ']') + "}]}",
       "recursion limit exceeded at line 1 column 228"},
  };
  // The case name is streamed into the expectation so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(name_view_error(c.kind, c.text), c.error) << c.name;
}

// A positional null and a member written as null both read as nullopt, and members left out of the
// object form also read as nullopt.
TEST(NameView, RecordsAsRead) {
  auto heroes = parse_heroes(header("heroes") + R"([7,"hero_x",null],{"hero_id":null,"hero_name":"y","display_name":"Y"}]})");
  ASSERT_TRUE(heroes);
  ASSERT_EQ(heroes->records.size(), 2u);
  EXPECT_EQ(heroes->records[0].hero_id, 7);
  EXPECT_EQ(heroes->records[0].hero_name, "hero_x");
  EXPECT_EQ(heroes->records[0].display_name, std::nullopt);
  EXPECT_EQ(heroes->records[1].hero_id, std::nullopt);
  EXPECT_EQ(heroes->records[1].display_name, "Y");
  EXPECT_EQ(heroes->client_version, "1");

  // The test catalog's misc file has five records. The last two show that a null class_name and an
  // absent one both read as nullopt.
  auto misc = parse_misc(vesk_test::synthetic_text("misc"));
  ASSERT_TRUE(misc);
  ASSERT_EQ(misc->records.size(), 5u);
  EXPECT_EQ(misc->records[0].definition.class_name, "citadel_breakable_prop");
  EXPECT_EQ(misc->records[3].definition.class_name, std::nullopt);  // null
  EXPECT_EQ(misc->records[4].definition.class_name, std::nullopt);  // absent
}

// The stat view has a single parser, so unlike name_view_error it needs no kind.
std::string stat_view_error(const std::string& text) {
  auto file = hero_stats::parse_catalog_file(text);
  return file ? std::string() : file.error().message;
}

// The stat view reads heroes.json as the wider Record, with 11 positional members, and as a file
// of up to 9 elements whose trailing sections may be left off. Keys of modifier_states must be
// plain numbers: in "07" the fault is at the second digit, column 96 (72 header, then bytes 73 to
// 95 up to the first digit). Null is accepted for the generic sections but rejected for the value
// types and engine names.
TEST(StatView, DocumentsAndTheirErrors) {
  const std::string head = R"({"catalog":"heroes","client_version":"1","source_commit":"c","records":[)";
  const ViewCase cases[] = {
      {"record array form", "", head + R"(["k","p",null,[],null,7,"a",null,null,null,null]]})", ""},
      {"record short array form", "", head + R"(["k","p",null,[],null,7,"a",null,null,null]]})",
       "invalid length 10, expected struct Record with 11 elements at line 1 column 115"},
      {"record without definition", "", head + R"({"record_key":"k","definition_path":"p","stat_changes":[]}]})",
       "missing field `definition` at line 1 column 130"},
      {"stat changes not an array", "", head + R"({"record_key":"k","definition_path":"p","definition":1,"stat_changes":{}}]})",
       "invalid type: map, expected a sequence at line 1 column 142"},
      {"file array form without sections", "", R"(["heroes","1","c",[]])", ""},
      {"file array form with sections", "", R"(["heroes","1","c",[],{"1":"A"},{},null,null,{"records":[]}])", ""},
      {"file array form too short", "", R"(["heroes","1","c"])",
       "invalid length 3, expected struct CatalogFile with 9 elements at line 1 column 18"},
      {"states in heroes.json checked", "", head + R"(],"modifier_states":{"07":"MODIFIER_STATE_X"}})",
       "invalid number at line 1 column 96"},
      {"null value types", "", head + R"(],"modifier_value_types":null})",
       "invalid type: null, expected a map at line 1 column 101"},
      {"null engine names", "", head + R"(],"engine_modifier_names":null})",
       "invalid type: null, expected struct EngineModifierNames at line 1 column 102"},
      {"engine names without records", "", head + R"(],"engine_modifier_names":{}})",
       "missing field `records` at line 1 column 100"},
      {"engine name array form", "", head + R"(],"engine_modifier_names":{"records":[[9,"a"]]}})", ""},
      {"null generic sections", "", head + R"(],"generic_data":null,"scaling_class_defaults":null})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stat_view_error(c.text), c.error) << c.name;

  // definition keeps whatever JSON was given, here null, and stat_changes keeps its elements
  // unread, whatever their types. Sections left out default to null or to empty records.
  auto file = hero_stats::parse_catalog_file(head + R"(["k","p",null,[1,{"a":2}],null,7,"a",null,null,null,null]]})");
  ASSERT_TRUE(file);
  const auto& record = file->records.at(0);
  EXPECT_EQ(record.record_key, "k");
  EXPECT_TRUE(record.definition.is_null());
  EXPECT_EQ(record.stat_changes.size(), 2u);
  EXPECT_EQ(record.ability_id, 7u);
  EXPECT_EQ(record.ability_name, "a");
  EXPECT_EQ(record.hero_id, std::nullopt);
  EXPECT_TRUE(file->generic_data.is_null());
  EXPECT_TRUE(file->engine_modifier_names.records.empty());
}

// A records member of any type is skipped here. The array form reads with 3 elements even though
// the length message names 4, so only the state section may be left off; 2 elements fail.
TEST(StateView, FileForms) {
  auto object = parse_state_file(
      R"({"catalog":"modifiers","client_version":"1","source_commit":"c","modifier_states":{"3":"MODIFIER_STATE_X"},"records":7})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->catalog, "modifiers");
  ASSERT_EQ(object->modifier_states.size(), 1u);
  EXPECT_EQ(object->modifier_states.at(3), "MODIFIER_STATE_X");

  auto short_form = parse_state_file(R"(["modifiers","1","c"])");
  ASSERT_TRUE(short_form);
  EXPECT_TRUE(short_form->modifier_states.empty());

  auto too_short = parse_state_file(R"(["modifiers","1"])");
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().message,
            "invalid length 2, expected struct File with 4 elements at line 1 column 17");
}

}  // namespace
}  // namespace vesk::data
