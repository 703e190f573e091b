// The hero-stat request over the real recordings: the argument checks in their order, and rows
// for every player at a few ticks with one definite strict outcome per tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/demo/parser.h"
#include "core/hero_stats/stat_entry.h"
#include "core/hero_stats/stat_recordings.h"
#include "support/demos.h"

namespace {

using vesk::demo::parser::Parser;
using vesk::hero_stats::HeroStatRequest;
using vesk::hero_stats::hero_stats_json;

constexpr auto request = &vesk_test::stat_request<HeroStatRequest>;

std::string error_of(const Parser& parser, const HeroStatRequest& r) {
  return vesk_test::error_text(hero_stats_json(parser, r));
}

TEST(RecordingsHeroStats, ArgumentChecksInOrder) {
  VESK_REQUIRE_DEMOS();
  const auto files = vesk_test::demo_files();
  ASSERT_FALSE(files.empty());
  const auto bytes = vesk_test::read_file(files.front());
  const Parser parser(bytes);
  auto r = request({}, {});
  EXPECT_EQ(error_of(parser, r), "provide nonnegative ticks");
  r = request({1}, {"clip_size", "Fire_rate"});
  r.mode = "Current";
  EXPECT_EQ(error_of(parser, r), "unsupported stat mode Current; use current or baseline");
  r.mode = "current";
  EXPECT_EQ(error_of(parser, r), "unsupported hero stat Fire_rate");
  r = request({-1}, {"clip_size"});
  r.directory = "/nonexistent/vesk-catalog";
  EXPECT_NE(error_of(parser, r), "provide nonnegative ticks");  // the catalog is read first
  r = request({-1}, {"clip_size"});
  EXPECT_EQ(error_of(parser, r), "provide nonnegative ticks");
  r = request({1}, {});
  EXPECT_EQ(error_of(parser, r), "provide at least one stat");
  r = request({2147483647}, {"clip_size"});
  EXPECT_EQ(error_of(parser, r), "demo has no tick 2147483647");
}

// With the catalog that covers the new-player-basics recording: well-formed rows for every player
// at a few ticks, and at each tick one definite strict outcome. A strict request succeeds with the
// same rows when no row of the tick is unresolved (on the covered recording always), and otherwise
// fails with the failure text of one of the unresolved rows (players are computed in entity order,
// rows are sorted by Steam ID, so which one is not visible in the rows).
TEST(RecordingsHeroStats, RowsForEveryPlayerAtAFewTicks) {
  VESK_REQUIRE_DEMOS();
  vesk_test::CatalogDir dir;
  vesk_test::write_recording_catalog(dir);
  vesk_test::for_each_recording_with_ticks([&](const auto& file, const Parser& parser, const auto& ticks) {
    const bool covered = file.filename() == vesk_test::kCoveredRecording;
    const std::vector<int32_t> distinct = {ticks.front(), ticks[ticks.size() / 2], ticks.back()};
    std::vector<int32_t> chosen = distinct;
    chosen.push_back(ticks.front());  // a repeat is computed once
    auto r = request(chosen, {"fire_rate", "clip_size", "gravity_scale", "fire_rate"});
    r.directory = dir.path();
    r.strict = false;
    r.explain = true;
    const auto text = hero_stats_json(parser, r);
    ASSERT_TRUE(text) << file << ": " << text.error().to_string();
    const auto doc = nlohmann::json::parse(*text);
    ASSERT_TRUE(doc["values"].is_array());
    EXPECT_EQ(doc["metadata"]["rulesets"].size(), 3u);
    EXPECT_EQ(doc["metadata"]["rulesets"][0]["stat"], "clip_size");
    std::map<int32_t, std::vector<nlohmann::json>> rows_at;
    int32_t last_tick = -1;
    for (const auto& row : doc["values"]) {
      EXPECT_GE(row["tick"].get<int32_t>(), last_tick);
      last_tick = row["tick"].get<int32_t>();
      rows_at[last_tick].push_back(row);
      const std::string status = row["status"];
      EXPECT_TRUE(status == "calculated" || status == "partial" || status == "unresolved") << status;
      EXPECT_EQ(row["value"].is_null(), status == "unresolved");
      const std::string stat = row["stat"];
      EXPECT_TRUE(stat == "clip_size" || stat == "fire_rate" || stat == "gravity_scale") << stat;
    }

    for (const int32_t tick : distinct) {
      SCOPED_TRACE(file.filename().string() + " tick " + std::to_string(tick));
      ASSERT_FALSE(rows_at[tick].empty());
      std::vector<std::string> failures;
      for (const auto& row : rows_at[tick]) {
        if (row["status"] != "unresolved") continue;
        const std::string diagnostic = row["diagnostic"];
        failures.push_back(diagnostic.substr(0, diagnostic.find("; ")));
        EXPECT_EQ(failures.back().rfind("tick " + std::to_string(tick) + " player ", 0), 0u) << diagnostic;
      }
      if (covered) {
        EXPECT_EQ(failures, std::vector<std::string>{});
      }
      auto strict = request({tick}, r.stats);
      strict.directory = dir.path();
      const auto outcome = hero_stats_json(parser, strict);
      if (failures.empty()) {
        ASSERT_TRUE(outcome) << outcome.error().to_string();
        const auto values = nlohmann::json::parse(*outcome)["values"];
        ASSERT_EQ(values.size(), rows_at[tick].size());
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i]["value"], rows_at[tick][i]["value"]) << i;
      } else {
        ASSERT_FALSE(outcome);
        EXPECT_NE(std::find(failures.begin(), failures.end(), outcome.error().to_string()), failures.end())
            << outcome.error().to_string();
      }
    }
  });
}

}  // namespace
