/*
 * Tests StateCatalog loading from the modifiers catalog JSON. The file must name the catalog
 * "modifiers" and carry a non-empty modifier_states map from bit to MODIFIER_STATE_ names, and
 * each name is stored without that prefix. Bad names, duplicates, JSON faults and missing files
 * each map to a separate StateError kind with a fixed message.
 */
#include "core/player_states/state_catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "core/catalog/catalog_dir.h"

namespace {

using vesk::player_states::StateCatalog;
using vesk::player_states::StateError;

// The single message expected for every file that lacks a usable state mapping.
constexpr const char* kNoMapping =
    "modifiers.json has no state mapping; use `vesk versions` and `vesk get VERSION` to install a "
    "catalog that includes modifier states (use --force to replace a local copy)";

// Builds a file object with a fixed client_version and source_commit; an empty states argument
// leaves modifier_states out entirely.
std::string file_with(const std::string& catalog, const std::string& states) {
  return R"({"catalog":")" + catalog + R"(","client_version":"1","source_commit":"c")" +
         (states.empty() ? "" : R"(,"modifier_states":)" + states) + "}";
}

// The error text, or "ok" with the names by bit.
std::string read(const std::string& text) {
  auto catalog = StateCatalog::from_json_bytes(text);
  if (!catalog) return catalog.error().to_string();
  std::string out = "ok";
  // Only bits 0 to 63 are listed, in ascending order.
  for (uint32_t bit = 0; bit < 64; ++bit) {
    if (auto it = catalog->states.find(bit); it != catalog->states.end())
      out += " " + std::to_string(bit) + "=" + *it->second;
  }
  return out;
}

// Covers the object form, the four-element array form, and extra keys that are ignored. The prefix
// is stripped, so "MODIFIER_STATE_7" is stored as "7", and COUNT_2 is accepted although COUNT on
// its own is refused.
TEST(StateCatalog, ReadsNamesWithoutPrefix) {
  EXPECT_EQ(read(file_with("modifiers", R"({"3":"MODIFIER_STATE_STUNNED","0":"MODIFIER_STATE_7","40":"MODIFIER_STATE_COUNT_2"})")),
            "ok 0=7 3=STUNNED 40=COUNT_2");
  EXPECT_EQ(read(R"(["modifiers","1","c",{"1":"MODIFIER_STATE_A_B"}])"), "ok 1=A_B");
  EXPECT_EQ(read(R"({"catalog":"modifiers","client_version":"1","source_commit":"c","records":[],"modifier_states":{"2":"MODIFIER_STATE_X"},"other":1})"),
            "ok 2=X");
}

// The catalog name must be exactly "modifiers"; a missing or empty states map is refused with the
// same message.
TEST(StateCatalog, RefusesFilesWithoutStates) {
  const std::string cases[] = {
      file_with("modifier", R"({"1":"MODIFIER_STATE_X"})"),
      file_with("heroes", R"({"1":"MODIFIER_STATE_X"})"),
      file_with("modifiers", ""),
      file_with("modifiers", "{}"),
  };
  for (const auto& text : cases) {
    auto catalog = StateCatalog::from_json_bytes(text);
    ASSERT_FALSE(catalog) << text;
    EXPECT_TRUE(catalog.error().get<StateError::Message>()) << text;
    EXPECT_EQ(catalog.error().to_string(), kNoMapping) << text;
  }
}

// Refused names: an empty suffix, lowercase, a space, COUNT, INVALID and a wrong prefix. The same
// name on two bits is refused as a duplicate.
TEST(StateCatalog, RefusesBadNames) {
  struct Case {
    const char* states;
    const char* error;
  };
  const Case cases[] = {
      {R"({"1":"MODIFIER_STATE_"})", "invalid modifier state name: MODIFIER_STATE_"},
      {R"({"1":"MODIFIER_STATE_lower"})", "invalid modifier state name: MODIFIER_STATE_lower"},
      {R"({"1":"MODIFIER_STATE_A B"})", "invalid modifier state name: MODIFIER_STATE_A B"},
      {R"({"1":"MODIFIER_STATE_COUNT"})", "invalid modifier state name: MODIFIER_STATE_COUNT"},
      {R"({"1":"MODIFIER_STATE_INVALID"})", "invalid modifier state name: MODIFIER_STATE_INVALID"},
      {R"({"1":"STATE_STUNNED_LONG_NAME"})", "invalid modifier state name: STATE_STUNNED_LONG_NAME"},
      {R"({"1":"MODIFIER_STATE_X","2":"MODIFIER_STATE_X"})", "duplicate modifier state name: MODIFIER_STATE_X"},
  };
  for (const auto& c : cases) {
    auto catalog = StateCatalog::from_json_bytes(file_with("modifiers", c.states));
    ASSERT_FALSE(catalog) << c.states;
    EXPECT_TRUE(catalog.error().get<StateError::Message>()) << c.states;
    EXPECT_EQ(catalog.error().to_string(), c.error);
  }
}

// JSON faults are a separate error kind, and each message carries the line and column.
TEST(StateCatalog, JsonFaultsNameThePosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"7", "invalid type: integer `7`, expected struct File at line 1 column 1"},
      {R"(["modifiers","1"])", "invalid length 2, expected struct File with 4 elements at line 1 column 17"},
      {R"({"catalog":"modifiers","client_version":"1"})", "missing field `source_commit` at line 1 column 44"},
      {R"(["modifiers","1","c"] x)", "trailing characters at line 1 column 23"},
  };
  for (const auto& c : cases) {
    auto catalog = StateCatalog::from_json_bytes(c.text);
    ASSERT_FALSE(catalog) << c.text;
    EXPECT_TRUE(catalog.error().get<StateError::Json>()) << c.text;
    EXPECT_EQ(catalog.error().to_string(), c.error);
  }
}

// The synthetic directory maps bit 1 to STUNNED. With the modifiers file removed, loading gives an
// Io error that carries the operating system's text.
TEST(StateCatalog, ReadsTheDirectory) {
  auto synthetic = StateCatalog::from_directory(vesk_test::synthetic_catalog_dir());
  ASSERT_TRUE(synthetic) << synthetic.error().to_string();
  EXPECT_EQ(*synthetic->states.at(1), "STUNNED");

  vesk_test::CatalogDir dir;
  std::filesystem::remove(dir.file("modifiers"));
  auto missing = StateCatalog::from_directory(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().get<StateError::Io>());
  EXPECT_EQ(missing.error().to_string(), "No such file or directory (os error 2)");
}

}  // namespace
