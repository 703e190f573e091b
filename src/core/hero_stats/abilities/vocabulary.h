// The words of the ability-stat and imbue calculations: the five ability stats with their names
// and versioned rulesets, the metadata block that closes both results, the effects that move an
// ability stat, and the request, rows and contributions of an ability-stat result.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/hero_stats/catalog.h"
#include "core/hero_stats/vocabulary.h"

namespace vesk::hero_stats::abilities {

// Numeric order is the order of sorting, of removing repeats and of computing.
enum class AbilityStat : uint8_t {
  cooldown_reduction,
  item_cooldown_reduction,
  duration_bonus,
  range_bonus,
  radius_bonus,
};
inline constexpr size_t kAbilityStatCount = 5;

// The stat named exactly `name`, else "unsupported ability stat {}".
CalculationResult<AbilityStat> ability_stat_from_str(std::string_view name);
// The stat a catalog MODIFIER_VALUE name moves; none for every other name.
std::optional<AbilityStat> ability_stat_from_symbol(std::string_view name);
std::string_view ability_stat_name(AbilityStat stat);

// The versioned rule by which one stat is computed.
struct AbilityRuleset {
  std::string_view id;
  std::string_view documented_on;
  uint32_t version = 1;
  AbilityStat stat = AbilityStat::cooldown_reduction;
};
AbilityRuleset ability_ruleset(AbilityStat stat);

// The closing block of an ability-stat or imbue result.
struct AbilityMetadata {
  std::string data_version;
  std::string snapshot_version;
  std::string source_commit;
  std::vector<AbilityRuleset> rulesets;  // one per stat handed in, in that order
  std::optional<StatMode> mode;          // set for ability stats, absent for imbues

  AbilityMetadata(const StatCatalog& catalog, const std::vector<AbilityStat>& stats, std::optional<StatMode> mode);
};

// Which of the player's abilities an effect reaches.
enum class EffectScope : uint8_t { global, imbued, charged, ultimate, next_cast, unknown };
// Whether an effect applies now.
enum class EffectState : uint8_t { active, ready, inactive, unresolved };
std::string_view effect_scope_name(EffectScope scope);
std::string_view effect_state_name(EffectState state);

// One effect on an ability stat.
struct Effect {
  std::optional<double> value;  // percent points
  std::string source;           // a record_key, or the recorded source text
  std::string definition_path;
  std::optional<std::string> property_name;
  std::optional<std::string> diagnostic;
  std::optional<uint32_t> source_ability_id;
  std::optional<uint32_t> modifier_serial;
  std::set<uint32_t> imbued_abilities;
  std::set<uint32_t> excluded_abilities;  // a dynamic value of the same source replaces it there
  bool unresolved_value = false;
  EffectState state = EffectState::active;
  AbilityStat stat = AbilityStat::cooldown_reduction;
  EffectScope scope = EffectScope::global;
};

// The (item id, ability id) pairs of a player's imbuements, ascending, each once.
using ImbueBindings = std::set<std::pair<uint32_t, uint32_t>>;

struct AbilityStatQuery {
  std::vector<int32_t> ticks;                      // as given
  std::vector<AbilityStat> stats;                  // ascending, without repeats
  std::optional<std::vector<uint64_t>> steam_ids;  // absent: every player
  std::optional<std::vector<uint32_t>> abilities;  // absent: the bound abilities (and items)
  StatMode mode = StatMode::current;
  bool include_items = false;
  bool explain = false;
  bool strict = true;
};

struct AbilityStatRow {
  StatMode mode = StatMode::current;
  int32_t tick = 0;
  std::optional<uint64_t> steam_id;
  int64_t hero_id = 0;
  uint32_t ability_id = 0;
  std::optional<std::string> ability_name;
  AbilityStat stat = AbilityStat::cooldown_reduction;
  std::optional<double> value;
  std::string_view unit = "%";
  std::string_view ruleset;
  std::string_view status;  // "calculated", "partial", "not_applicable" or "unresolved"
  std::optional<std::string> diagnostic;
};

struct AbilityContribution {
  StatMode mode = StatMode::current;
  int32_t tick = 0;
  std::optional<uint64_t> steam_id;
  int64_t hero_id = 0;
  uint32_t ability_id = 0;
  AbilityStat stat = AbilityStat::cooldown_reduction;
  std::optional<double> value;
  std::string source;
  std::optional<uint32_t> source_ability_id;
  std::optional<std::string> property_name;
  std::string definition_path;
  std::optional<uint32_t> modifier_serial;
  EffectScope scope = EffectScope::global;
  EffectState state = EffectState::active;
  bool included = false;
  std::optional<std::string> diagnostic;
};

struct AbilityStatResult {
  std::vector<AbilityStatRow> values;                // in computation order
  std::vector<AbilityContribution> contributions;    // in computation order
  AbilityMetadata metadata;
};

// A catalog record's name: its display_name when present (even empty), else its ability_name.
std::optional<std::string> record_name(const Record& record);

}  // namespace vesk::hero_stats::abilities
