// The hero-stat request over the real recordings with the synthetic catalog: the argument checks
// in their order, and well-formed rows for every player at a few ticks (unresolved where the
// synthetic catalog lacks the game's heroes).
#include <gtest/gtest.h>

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

TEST(RecordingsHeroStats, RowsForEveryPlayerAtAFewTicks) {
  VESK_REQUIRE_DEMOS();
  vesk_test::for_each_recording_with_ticks([](const auto& file, const Parser& parser, const auto& ticks) {
    const std::vector<int32_t> chosen = {ticks.front(), ticks[ticks.size() / 2], ticks.back(), ticks.front()};
    for (const bool strict : {false, true}) {
      auto r = request(chosen, {"fire_rate", "clip_size", "gravity_scale", "fire_rate"});
      r.strict = strict;
      r.explain = true;
      const auto text = hero_stats_json(parser, r);
      if (strict) {
        // The synthetic catalog lacks most of the game's heroes: a strict call may fail on one.
        if (!text) {
          EXPECT_NE(text.error().to_string().find("tick "), std::string::npos) << file;
        }
        continue;
      }
      ASSERT_TRUE(text) << file << ": " << text.error().to_string();
      const auto doc = nlohmann::json::parse(*text);
      ASSERT_TRUE(doc["values"].is_array());
      int32_t last_tick = -1;
      for (const auto& row : doc["values"]) {
        EXPECT_GE(row["tick"].get<int32_t>(), last_tick);
        last_tick = row["tick"].get<int32_t>();
        const std::string status = row["status"];
        EXPECT_TRUE(status == "calculated" || status == "partial" || status == "unresolved") << status;
        EXPECT_EQ(row["value"].is_null(), status == "unresolved");
        const std::string stat = row["stat"];
        EXPECT_TRUE(stat == "clip_size" || stat == "fire_rate" || stat == "gravity_scale") << stat;
      }
      EXPECT_EQ(doc["metadata"]["rulesets"].size(), 3u);
      EXPECT_EQ(doc["metadata"]["rulesets"][0]["stat"], "clip_size");
    }
  });
}

}  // namespace
