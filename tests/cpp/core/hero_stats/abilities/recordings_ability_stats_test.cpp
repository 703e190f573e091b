// The ability-stat and imbue requests over the real recordings: the argument checks in their order
// (synthetic catalog), well-formed JSON for every player at a few ticks, and hand-worked values on
// the recording that the recording additions cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/demo/parser.h"
#include "core/hero_stats/abilities/ability_stats.h"
#include "core/hero_stats/abilities/imbues.h"
#include "core/hero_stats/stat_recordings.h"
#include "support/demos.h"

namespace {

using vesk::demo::parser::Parser;
using namespace vesk::hero_stats::abilities;

constexpr auto request = &vesk_test::stat_request<AbilityStatRequest>;

std::string error_of(const Parser& parser, const AbilityStatRequest& r) {
  return vesk_test::error_text(ability_stats_json(parser, r));
}

TEST(RecordingsAbilityStats, ArgumentChecksInOrder) {
  VESK_REQUIRE_DEMOS();
  const auto files = vesk_test::demo_files();
  ASSERT_FALSE(files.empty());
  const auto bytes = vesk_test::read_file(files.front());
  const Parser parser(bytes);
  const auto ticks = parser.distinct_ticks();
  ASSERT_TRUE(ticks && !ticks->empty());
  const int32_t first = ticks->front();
  auto r = request({}, {});
  EXPECT_EQ(error_of(parser, r), "provide nonnegative ticks");
  r = request({first}, {"range_bonus", "Range_bonus"});
  r.mode = "Current";
  EXPECT_EQ(error_of(parser, r), "unsupported stat mode Current; use current or baseline");
  r.mode = "current";
  EXPECT_EQ(error_of(parser, r), "unsupported ability stat Range_bonus");
  r = request({first}, {" range_bonus"});
  EXPECT_EQ(error_of(parser, r), "unsupported ability stat  range_bonus");
  r = request({first}, {""});
  EXPECT_EQ(error_of(parser, r), "unsupported ability stat ");
  r = request({5, -1}, {});
  r.directory = "/nonexistent/vesk-catalog";
  EXPECT_NE(error_of(parser, r), "provide nonnegative ticks");  // the catalog comes first
  r = request({5, -1}, {});
  EXPECT_EQ(error_of(parser, r), "provide nonnegative ticks");
  r = request({first}, {});
  EXPECT_EQ(error_of(parser, r), "provide at least one ability stat");
  r = request({2147483647}, {"range_bonus"});
  EXPECT_EQ(error_of(parser, r), "demo has no tick 2147483647");
  r = request({first}, {"range_bonus"});
  r.abilities = std::vector<uint32_t>{4242};
  r.steam_ids = std::vector<uint64_t>{};  // selects nobody
  EXPECT_EQ(error_of(parser, r), "ability 4242 is not owned by a selected player");
  r.abilities = std::vector<uint32_t>{};
  const auto nobody = ability_stats_json(parser, r);
  ASSERT_TRUE(nobody) << nobody.error().to_string();
  EXPECT_EQ(nlohmann::json::parse(*nobody)["values"].size(), 0u);
}

void expect_well_formed_values(const nlohmann::json& doc, const std::string& file) {
  ASSERT_TRUE(doc["values"].is_array()) << file;
  ASSERT_TRUE(doc["contributions"].is_array()) << file;
  for (const auto& row : doc["values"]) {
    const std::string status = row["status"];
    EXPECT_TRUE(status == "calculated" || status == "partial" || status == "unresolved" || status == "not_applicable")
        << status;
    EXPECT_EQ(row["value"].is_null(), status == "unresolved" || status == "not_applicable") << file;
    EXPECT_EQ(row["unit"], "%");
  }
  EXPECT_EQ(doc["metadata"]["mode"], "current");
  EXPECT_EQ(doc["metadata"]["rulesets"].size(), 2u);
  EXPECT_EQ(doc["metadata"]["rulesets"][0]["stat"], "cooldown_reduction");
}

// With the catalog that covers the new-player-basics recording. There its one player (hero 6) has
// rows for the four signature abilities the additions bind (its ability slots 0-3) at every tick,
// worked out by hand: modifier 1537481987 on the pawn gives cooldown 10 % and range 20 %, the owned
// ability in slot 9 an intrinsic cooldown 25 %; cooldowns combine as 10 + (1 - 10 / 100) x 25 = 32.5.
TEST(RecordingsAbilityStats, WellFormedForEveryPlayerAtAFewTicks) {
  VESK_REQUIRE_DEMOS();
  vesk_test::CatalogDir dir;
  vesk_test::write_recording_catalog(dir);
  vesk_test::for_each_recording_with_ticks([&](const auto& file, const Parser& parser, const auto& ticks) {
    const std::vector<int32_t> chosen = {ticks.back(), ticks.front(), ticks[ticks.size() / 2]};
    auto r = request(chosen, {"range_bonus", "cooldown_reduction", "range_bonus"});
    r.directory = dir.path();
    r.strict = false;
    r.explain = true;
    r.include_items = true;
    const auto text = ability_stats_json(parser, r);
    ASSERT_TRUE(text) << file << ": " << text.error().to_string();
    const auto doc = nlohmann::json::parse(*text);
    expect_well_formed_values(doc, file);
    if (file.filename() == vesk_test::kCoveredRecording) {
      ASSERT_EQ(doc["values"].size(), 3u * 4u * 2u);
      for (const auto& row : doc["values"]) {
        EXPECT_EQ(row["steam_id"], vesk_test::kCoveredPlayer);
        EXPECT_EQ(row["status"], "calculated") << row.dump();
        EXPECT_EQ(row["value"], row["stat"] == "cooldown_reduction" ? 32.5 : 20.0) << row.dump();
      }
    }

    ImbueQuery imbue;
    imbue.ticks = chosen;
    const auto imbues = imbues_json(parser, vesk_test::synthetic_catalog_dir(), imbue);
    ASSERT_TRUE(imbues) << file << ": " << imbues.error().to_string();
    const auto bound = nlohmann::json::parse(*imbues);
    EXPECT_TRUE(bound["bindings"].is_array());
    EXPECT_TRUE(bound["effects"].is_array());
    EXPECT_FALSE(bound["metadata"].contains("mode"));
    EXPECT_EQ(bound["metadata"]["rulesets"], nlohmann::json::array());
  });
}

}  // namespace
