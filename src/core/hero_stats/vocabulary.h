// The words of the hero-stat engine: the 28 hero stats with their names, units and versioned
// rules, the two calculation modes, the error of every stat calculation, the request of a
// hero-stat call and the rows and contributions of its result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/catalog/directory.h"
#include "core/error.h"
#include "util/expected.h"

namespace vesk::hero_stats {

// Numeric order is the order of sorting, of removing repeats and of a result's rules.
enum class HeroStat : uint8_t {
  clip_size,
  bullet_velocity,
  melee_distance,
  reload_time,
  fire_rate,
  falloff_start,
  falloff_end,
  light_melee_damage,
  heavy_melee_damage,
  slide_distance,
  bullet_evasion,
  debuff_resist,
  weapon_damage,
  bullet_resist,
  spirit_resist,
  melee_resist,
  bullet_lifesteal,
  spirit_lifesteal,
  melee_lifesteal,
  gravity_scale,
  stamina,
  stamina_cooldown,
  dash_speed,
  dash_duration,
  air_dash_speed,
  air_dash_duration,
  move_speed,
  sprint_speed,
};
inline constexpr size_t kHeroStatCount = 28;

// The versioned formula record of a stat.
struct Rule {
  std::string_view id;             // the stat's name followed by ".v1"
  std::string_view documented_on;  // year-month-day
  uint32_t version;
  HeroStat stat;

  bool operator==(const Rule&) const = default;
};

enum class StatMode : uint8_t {
  current = 0,   // every active modifier entry and every catalog effect counts
  baseline = 1,  // only the baseline selection of entries, no conditionally applied effects
};

// The error of every stat calculation, of the stat-catalog loader and of the stat entry points.
class CalculationError {
 public:
  // A core demo error, carried unchanged.
  struct Demo {
    vesk::error::Error error;
  };
  struct Io {
    data::IoError error;
  };
  struct Message {
    std::string text;
  };
  using Variant = std::variant<Demo, Io, Message>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  CalculationError(V&& v) : v_(std::forward<V>(v)) {}

  static CalculationError demo(vesk::error::Error error) { return Demo{std::move(error)}; }
  static CalculationError io(data::IoError error) { return Io{std::move(error)}; }
  static CalculationError message(std::string text) { return Message{std::move(text)}; }

  size_t index() const { return v_.index(); }
  template <class V>
  const V* get() const {
    return std::get_if<V>(&v_);
  }

  // The core error's text, the I/O error's own text, or the message; nothing is added.
  std::string to_string() const;

 private:
  Variant v_;
};

template <class T>
using CalculationResult = util::Expected<T, CalculationError>;

// The stat named exactly `name`, else "unsupported hero stat {}".
CalculationResult<HeroStat> hero_stat_from_str(std::string_view name);
std::string_view hero_stat_name(HeroStat stat);
std::string_view hero_stat_unit(HeroStat stat);
Rule hero_stat_rule(HeroStat stat);

// "current" or "baseline", else "unsupported stat mode {}; use current or baseline".
CalculationResult<StatMode> stat_mode_from_str(std::string_view text);
std::string_view stat_mode_name(StatMode mode);

// One hero-stat request.
struct HeroStatQuery {
  std::vector<int32_t> ticks;                    // as the caller gave them
  std::vector<HeroStat> stats;                   // ascending, without repeats
  std::optional<std::vector<uint64_t>> steam_ids;  // absent: every player
  std::optional<std::vector<int64_t>> heroes;      // absent: every hero
  StatMode mode = StatMode::current;
  bool explain = false;
  bool strict = true;
};

// One result row: one player, one tick, one stat.
struct StatRow {
  std::optional<uint64_t> steam_id;
  std::optional<double> value;            // absent when the calculation failed
  std::optional<std::string> diagnostic;
  std::string_view unit;
  std::string_view ruleset;               // the id of the stat's rule
  std::string_view status;                // "calculated", "partial" or "unresolved"
  int64_t hero_id = 0;
  int32_t tick = 0;
  StatMode mode = StatMode::current;
  HeroStat stat = HeroStat::clip_size;
};

// One explained input of a value; recorded only when the request explains.
struct Contribution {
  std::optional<uint64_t> steam_id;
  std::string input;
  std::string source;
  std::string definition_path;
  std::optional<uint32_t> modifier_serial;
  std::string_view kind;  // "base", "flat", "percent", ...
  int64_t hero_id = 0;
  double value = 0;
  int32_t tick = 0;
  StatMode mode = StatMode::current;
  HeroStat stat = HeroStat::clip_size;
};

struct StatResult {
  std::vector<StatRow> rows;
  std::vector<Contribution> contributions;  // in recording order
  std::string data_version;
  std::string snapshot_version;
  std::string source_commit;
  std::vector<Rule> rulesets;  // the rule of each requested stat, in the query's order
  StatMode mode = StatMode::current;

  // Sorts the rows stably by (tick, steam_id, hero_id, stat); an absent Steam ID comes first.
  void finish();
};

}  // namespace vesk::hero_stats
