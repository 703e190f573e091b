/*
 * Tests the hero-stat vocabulary: the table that gives each HeroStat its name, unit and rule, the
 * exact-match text parsers for stats and stat modes, how CalculationError renders, and the row
 * order StatResult::finish produces. TableIsComplete walks every enum value from 0 up to
 * kHeroStatCount. A stat added without a table entry, a unique name or a unit therefore fails
 * there.
 */
#include "core/hero_stats/vocabulary.h"

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vesk::hero_stats {
namespace {

// Together, the round trip through hero_stat_from_str and the final set size prove that every name
// is distinct and parses back to its own value.
TEST(HeroStat, TableIsComplete) {
  std::set<std::string_view> names;
  for (size_t i = 0; i < kHeroStatCount; ++i) {
    const auto stat = static_cast<HeroStat>(i);
    const Rule rule = hero_stat_rule(stat);
    EXPECT_EQ(rule.stat, stat);
    EXPECT_EQ(rule.version, 1u);
    EXPECT_EQ(rule.id, std::string(hero_stat_name(stat)) + ".v1");
    EXPECT_FALSE(hero_stat_unit(stat).empty());
    names.insert(hero_stat_name(stat));
    auto parsed = hero_stat_from_str(hero_stat_name(stat));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, stat);
    const bool late = stat == HeroStat::move_speed;
    const bool early = i <= 10 || stat == HeroStat::gravity_scale;
    EXPECT_EQ(rule.documented_on, late ? "2026-10-02" : early ? "2026-09-27" : "2026-09-28")
        << rule.id;
  }
  EXPECT_EQ(names.size(), kHeroStatCount);
}

TEST(HeroStat, NamesAndUnits) {
  const std::tuple<HeroStat, const char*, const char*> cases[] = {
      {HeroStat::clip_size, "clip_size", "rounds"},
      {HeroStat::bullet_velocity, "bullet_velocity", "m/s"},
      {HeroStat::melee_distance, "melee_distance", "%"},
      {HeroStat::reload_time, "reload_time", "s"},
      {HeroStat::falloff_start, "falloff_start", "m"},
      {HeroStat::light_melee_damage, "light_melee_damage", "damage"},
      {HeroStat::gravity_scale, "gravity_scale", "multiplier"},
      {HeroStat::stamina, "stamina", "points"},
      {HeroStat::sprint_speed, "sprint_speed", "m/s"},
  };
  for (const auto& [stat, name, unit] : cases) {
    EXPECT_EQ(hero_stat_name(stat), name);
    EXPECT_EQ(hero_stat_unit(stat), unit) << name;
  }
  // This pins the enum's numeric value, so inserting a stat before sprint_speed breaks it.
  EXPECT_EQ(static_cast<int>(HeroStat::sprint_speed), 27);
}

TEST(HeroStat, UnknownNames) {
  // Matching is exact: changed case, surrounding blanks, hyphens and the empty text are all
  // rejected, and the error echoes the input unchanged.
  for (const char* text : {"Clip_Size", " clip_size", "clip-size", "", "clip_size "}) {
    auto parsed = hero_stat_from_str(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().to_string(), std::string("unsupported hero stat ") + text);
  }
}

TEST(StatMode, Texts) {
  EXPECT_EQ(*stat_mode_from_str("current"), StatMode::current);
  EXPECT_EQ(*stat_mode_from_str("baseline"), StatMode::baseline);
  EXPECT_EQ(stat_mode_name(StatMode::current), "current");
  EXPECT_EQ(stat_mode_name(StatMode::baseline), "baseline");
  for (const char* text : {"Current", "", "base line"}) {
    auto mode = stat_mode_from_str(text);
    ASSERT_FALSE(mode) << text;
    EXPECT_EQ(mode.error().to_string(),
              std::string("unsupported stat mode ") + text + "; use current or baseline");
  }
}

// Unlike DataError, CalculationError adds no prefix to IO or message texts. The demo alternative
// keeps the inner error's own text and sits at index 0, while message is at index 2.
TEST(CalculationError, TextsAddNothing) {
  EXPECT_EQ(CalculationError::io(data::IoError{ENOENT, "No such file or directory"}).to_string(),
            "No such file or directory");
  EXPECT_EQ(CalculationError::message("duplicate catalog ID").to_string(), "duplicate catalog ID");
  const auto demo = CalculationError::demo(vesk::error::Error::parse("DEM_FileHeader not found"));
  EXPECT_EQ(demo.to_string(), "parse error: DEM_FileHeader not found");
  EXPECT_EQ(demo.index(), 0u);
  EXPECT_EQ(CalculationError::message("x").index(), 2u);
}

// finish orders rows by tick, then steam_id with nullopt first, then hero, then the stat's enum
// order, and keeps input order on ties. Tracing it: c (tick 4) comes first. Among tick 5, b has no
// steam id and goes next. f (hero 2) precedes hero 6. Within hero 6, a and g (clip_size) keep
// their order, then e (bullet_velocity), then d (stamina).
TEST(StatResult, FinishSortsRowsStably) {
  auto row = [](int32_t tick, std::optional<uint64_t> steam_id, int64_t hero, HeroStat stat,
                const char* diagnostic) {
    StatRow r;
    r.tick = tick;
    r.steam_id = steam_id;
    r.hero_id = hero;
    r.stat = stat;
    r.diagnostic = diagnostic;
    return r;
  };
  StatResult result;
  result.rows = {
      row(5, 1, 6, HeroStat::clip_size, "a"),
      row(5, std::nullopt, 6, HeroStat::clip_size, "b"),
      row(4, 9, 6, HeroStat::sprint_speed, "c"),
      row(5, 1, 6, HeroStat::stamina, "d"),
      row(5, 1, 6, HeroStat::bullet_velocity, "e"),
      row(5, 1, 2, HeroStat::stamina, "f"),
      row(5, 1, 6, HeroStat::clip_size, "g"),  // same key as "a": stays after it
  };
  result.finish();
  std::string order;
  for (const auto& r : result.rows) order += *r.diagnostic;
  EXPECT_EQ(order, "cbfaged");
}

}  // namespace
}  // namespace vesk::hero_stats
