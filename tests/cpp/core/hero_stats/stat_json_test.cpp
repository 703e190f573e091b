/*
 * Checks the hand-written JSON writer in stat_json: how doubles and strings are spelled, and that
 * a whole StatResult comes out with its keys in one fixed order and parses as JSON.
 */
#include "core/hero_stats/stat_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using namespace vesk::hero_stats;

// Runs the appending writer on a fresh string, so each case sees only its own output.
std::string number_text(double v) {
  std::string out;
  stat_json::number(out, v);
  return out;
}

// Whole numbers keep a trailing .0. Magnitudes from 1e16 up and below 1e-5 use exponent form
// without padding (1e+16, 1.5e-6), while 1e15 and 0.00001 stay plain. -0.0 keeps its sign, and NaN
// or either infinity becomes null.
TEST(StatJson, Numbers) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {2.0, "2.0"},       {0.1, "0.1"},           {1e16, "1e+16"},         {1e15, "1000000000000000.0"},
      {1.5e-6, "1.5e-6"}, {0.00001, "0.00001"},   {0.0000015, "1.5e-6"},   {0.0, "0.0"},
      {-0.0, "-0.0"},     {-2.5, "-2.5"},         {123.456, "123.456"},    {1e20, "1e+20"},
      {1.25e300, "1.25e+300"}, {5e-324, "5e-324"}, {1234567890123456.0, "1234567890123456.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(StatJson, Texts) {
  std::string out;
  stat_json::text(out, std::string("a\"b\\c\b\t\n\f\r\x01\x1f\x7f\xc3\xa9", 15));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa9\"");
}

// The first row leaves steam_id and value unset, and both print null. The second row is a copy of
// the first, so mode, tick, hero, unit and ruleset carry over. The default-constructed
// contribution shows mode current, tick 0, hero 0 and empty source and path, and its infinite
// value prints null.
TEST(StatJson, WholeResultInFixedOrder) {
  StatResult result;
  result.mode = StatMode::baseline;
  result.data_version = "5912";
  result.snapshot_version = "5912";
  result.source_commit = "abc";
  result.rulesets = {hero_stat_rule(HeroStat::clip_size)};
  StatRow row;
  row.unit = "rounds";
  row.ruleset = "clip_size.v1";
  row.status = "unresolved";
  row.hero_id = 6;
  row.tick = 10;
  row.mode = StatMode::baseline;
  row.diagnostic = "x";
  result.rows.push_back(row);
  row.steam_id = 7;
  row.value = 28;
  row.diagnostic.reset();
  row.status = "calculated";
  result.rows.push_back(row);
  Contribution c;
  c.input = "clip_size";
  c.kind = "base";
  c.value = std::numeric_limits<double>::infinity();
  c.modifier_serial = 3;
  result.contributions.push_back(c);
  EXPECT_EQ(stat_json::hero_stats(result),
            "{\"values\":[{\"mode\":\"baseline\",\"tick\":10,\"steam_id\":null,\"hero_id\":6,\"stat\":\"clip_size\","
            "\"value\":null,\"unit\":\"rounds\",\"ruleset\":\"clip_size.v1\",\"status\":\"unresolved\","
            "\"diagnostic\":\"x\"},{\"mode\":\"baseline\",\"tick\":10,\"steam_id\":7,\"hero_id\":6,\"stat\":"
            "\"clip_size\",\"value\":28.0,\"unit\":\"rounds\",\"ruleset\":\"clip_size.v1\",\"status\":\"calculated\","
            "\"diagnostic\":null}],\"contributions\":[{\"mode\":\"current\",\"tick\":0,\"steam_id\":null,\"hero_id\":0,"
            "\"stat\":\"clip_size\",\"input\":\"clip_size\",\"kind\":\"base\",\"value\":null,\"source\":\"\","
            "\"definition_path\":\"\",\"modifier_serial\":3}],\"metadata\":{\"mode\":\"baseline\",\"data_version\":"
            "\"5912\",\"snapshot_version\":\"5912\",\"source_commit\":\"abc\",\"rulesets\":[{\"stat\":\"clip_size\","
            "\"id\":\"clip_size.v1\",\"version\":1,\"documented_on\":\"2026-09-27\"}]}}");
  EXPECT_TRUE(nlohmann::json::accept(stat_json::hero_stats(result)));
}

}  // namespace
