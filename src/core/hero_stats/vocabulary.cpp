/*
 * Maps each hero stat to its name, unit and versioned rule through one constexpr table whose row i
 * describes the stat with value i, a layout checked at compile time, and parses stat and mode
 * names back into values. It also renders calculation errors to text and gives result rows their
 * final order. Lookups by value index the table directly, while lookups by name scan all 28 rows.
 */
#include "core/hero_stats/vocabulary.h"

#include <algorithm>
#include <tuple>

namespace vesk::hero_stats {
namespace {

// One row of the stat table; every text views a string literal, so the views the accessors return
// stay valid for the whole program.
struct StatInfo {
  HeroStat stat;
  std::string_view name;
  std::string_view unit;
  std::string_view rule_id;
  std::string_view documented_on;
};

// The one table of stats; names, units and rules are looked up here by the stat's value.
constexpr std::array<StatInfo, kHeroStatCount> kStats = {{
    {HeroStat::clip_size, "clip_size", "rounds", "clip_size.v1", "2026-09-27"},
    {HeroStat::bullet_velocity, "bullet_velocity", "m/s", "bullet_velocity.v1", "2026-09-27"},
    {HeroStat::melee_distance, "melee_distance", "%", "melee_distance.v1", "2026-09-27"},
    {HeroStat::reload_time, "reload_time", "s", "reload_time.v1", "2026-09-27"},
    {HeroStat::fire_rate, "fire_rate", "%", "fire_rate.v1", "2026-09-27"},
    {HeroStat::falloff_start, "falloff_start", "m", "falloff_start.v1", "2026-09-27"},
    {HeroStat::falloff_end, "falloff_end", "m", "falloff_end.v1", "2026-09-27"},
    {HeroStat::light_melee_damage, "light_melee_damage", "damage", "light_melee_damage.v1", "2026-09-27"},
    {HeroStat::heavy_melee_damage, "heavy_melee_damage", "damage", "heavy_melee_damage.v1", "2026-09-27"},
    {HeroStat::slide_distance, "slide_distance", "%", "slide_distance.v1", "2026-09-27"},
    {HeroStat::bullet_evasion, "bullet_evasion", "%", "bullet_evasion.v1", "2026-09-27"},
    {HeroStat::debuff_resist, "debuff_resist", "%", "debuff_resist.v1", "2026-09-28"},
    {HeroStat::weapon_damage, "weapon_damage", "%", "weapon_damage.v1", "2026-09-28"},
    {HeroStat::bullet_resist, "bullet_resist", "%", "bullet_resist.v1", "2026-09-28"},
    {HeroStat::spirit_resist, "spirit_resist", "%", "spirit_resist.v1", "2026-09-28"},
    {HeroStat::melee_resist, "melee_resist", "%", "melee_resist.v1", "2026-09-28"},
    {HeroStat::bullet_lifesteal, "bullet_lifesteal", "%", "bullet_lifesteal.v1", "2026-09-28"},
    {HeroStat::spirit_lifesteal, "spirit_lifesteal", "%", "spirit_lifesteal.v1", "2026-09-28"},
    {HeroStat::melee_lifesteal, "melee_lifesteal", "%", "melee_lifesteal.v1", "2026-09-28"},
    {HeroStat::gravity_scale, "gravity_scale", "multiplier", "gravity_scale.v1", "2026-09-27"},
    {HeroStat::stamina, "stamina", "points", "stamina.v1", "2026-09-28"},
    {HeroStat::stamina_cooldown, "stamina_cooldown", "s", "stamina_cooldown.v1", "2026-09-28"},
    {HeroStat::dash_speed, "dash_speed", "m/s", "dash_speed.v1", "2026-09-28"},
    {HeroStat::dash_duration, "dash_duration", "s", "dash_duration.v1", "2026-09-28"},
    {HeroStat::air_dash_speed, "air_dash_speed", "m/s", "air_dash_speed.v1", "2026-09-28"},
    {HeroStat::air_dash_duration, "air_dash_duration", "s", "air_dash_duration.v1", "2026-09-28"},
    {HeroStat::move_speed, "move_speed", "m/s", "move_speed.v1", "2026-10-02"},
    {HeroStat::sprint_speed, "sprint_speed", "m/s", "sprint_speed.v1", "2026-09-28"},
}};

// Evaluated at compile time: row i must hold the stat whose value is i, so adding or reordering
// enum members without moving the rows stops the build.
constexpr bool table_in_value_order() {
  for (size_t i = 0; i < kStats.size(); ++i) {
    if (static_cast<size_t>(kStats[i].stat) != i) return false;
  }
  return true;
}
static_assert(table_in_value_order(), "the stat table is indexed by the stat's value");

// Indexes the table directly by the stat's value; the modulo keeps any raw value inside the table,
// e.g. a raw value of 30 reads row 2.
const StatInfo& info(HeroStat stat) { return kStats[static_cast<size_t>(stat) % kStats.size()]; }

}  // namespace

// std::visit calls the overload for whichever alternative is held; a Demo delegates to the core
// error's own to_string.
std::string CalculationError::to_string() const {
  struct Render {
    std::string operator()(const Demo& e) const { return e.error.to_string(); }
    std::string operator()(const Io& e) const { return e.error.text; }
    std::string operator()(const Message& e) const { return e.text; }
  };
  return std::visit(Render{}, v_);
}

// Exact, case-sensitive comparison against the names in value order, e.g. "fire_rate" gives
// HeroStat::fire_rate while "Fire_Rate" gives the error.
CalculationResult<HeroStat> hero_stat_from_str(std::string_view name) {
  for (const auto& s : kStats) {
    if (s.name == name) return s.stat;
  }
  return util::unexpected(CalculationError::message("unsupported hero stat " + std::string(name)));
}

std::string_view hero_stat_name(HeroStat stat) { return info(stat).name; }
std::string_view hero_stat_unit(HeroStat stat) { return info(stat).unit; }

// Every rule is built with version 1 and takes its id and date from the stat's row, so two calls
// for the same stat compare equal.
Rule hero_stat_rule(HeroStat stat) {
  const StatInfo& s = info(stat);
  return Rule{s.rule_id, s.documented_on, 1, s.stat};
}

// Only these two exact lowercase words are accepted.
CalculationResult<StatMode> stat_mode_from_str(std::string_view text) {
  if (text == "current") return StatMode::current;
  if (text == "baseline") return StatMode::baseline;
  return util::unexpected(CalculationError::message("unsupported stat mode " + std::string(text) +
                                                    "; use current or baseline"));
}

// Any mode other than baseline is named "current".
std::string_view stat_mode_name(StatMode mode) {
  return mode == StatMode::baseline ? "baseline" : "current";
}

// Stable, so rows whose four keys all tie keep the order in which they were added; std::tie
// compares lexicographically, tick first, and the stat last by its numeric value.
void StatResult::finish() {
  // std::optional orders an absent value before every present one.
  std::stable_sort(rows.begin(), rows.end(), [](const StatRow& a, const StatRow& b) {
    return std::tie(a.tick, a.steam_id, a.hero_id, a.stat) <
           std::tie(b.tick, b.steam_id, b.hero_id, b.stat);
  });
}

}  // namespace vesk::hero_stats
