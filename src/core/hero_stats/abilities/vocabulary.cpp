/*
 * Fixed tables that map the five ability stats to their names and ruleset ids, and map catalog
 * MODIFIER_VALUE symbols to stats. Name and symbol lookups scan these tables, while stat-to-name
 * and stat-to-ruleset lookups index them by the enum's numeric value. It also names effect scopes
 * and states, builds result metadata from a catalog, and picks a record's display name.
 */
#include "core/hero_stats/abilities/vocabulary.h"

#include <array>

namespace vesk::hero_stats::abilities {
namespace {

struct StatRow {
  AbilityStat stat;
  std::string_view name;
  std::string_view ruleset;
};

// The rows must stay in AbilityStat enumerator order, because ability_stat_name and
// ability_ruleset index this array by the stat's number and never read the row's stat field.
constexpr std::array<StatRow, kAbilityStatCount> kStats = {{
    {AbilityStat::cooldown_reduction, "cooldown_reduction", "cooldown_reduction.v1"},
    {AbilityStat::item_cooldown_reduction, "item_cooldown_reduction", "item_cooldown_reduction.v1"},
    {AbilityStat::duration_bonus, "duration_bonus", "duration_bonus.v1"},
    {AbilityStat::range_bonus, "range_bonus", "range_bonus.v1"},
    {AbilityStat::radius_bonus, "radius_bonus", "radius_bonus.v1"},
}};

struct SymbolRow {
  std::string_view symbol;
  AbilityStat stat;
};

// The ultimate cooldown reduction has no stat of its own.
constexpr std::array<SymbolRow, 6> kSymbols = {{
    {"MODIFIER_VALUE_COOLDOWN_REDUCTION_PERCENTAGE", AbilityStat::cooldown_reduction},
    {"MODIFIER_VALUE_ULTIMATE_COOLDOWN_REDUCTION_PERCENTAGE", AbilityStat::cooldown_reduction},
    {"MODIFIER_VALUE_ITEM_COOLDOWN_REDUCTION_PERCENTAGE", AbilityStat::item_cooldown_reduction},
    {"MODIFIER_VALUE_BONUS_ABILITY_DURATION_PERCENTAGE", AbilityStat::duration_bonus},
    {"MODIFIER_VALUE_TECH_RANGE_PERCENT", AbilityStat::range_bonus},
    {"MODIFIER_VALUE_TECH_RADIUS_PERCENT", AbilityStat::radius_bonus},
}};

// This is the documented_on value that ability_ruleset gives every stat.
constexpr std::string_view kDocumentedOn = "2026-09-28";

}  // namespace

// The match is exact and case-sensitive, and it is the only string-to-stat path that reports an
// error.
CalculationResult<AbilityStat> ability_stat_from_str(std::string_view name) {
  for (const StatRow& row : kStats) {
    if (row.name == name) return row.stat;
  }
  return util::unexpected(CalculationError::message("unsupported ability stat " + std::string(name)));
}

// Several symbols can map to one stat, so the reverse mapping is not one-to-one; an unknown symbol
// gives none rather than an error.
std::optional<AbilityStat> ability_stat_from_symbol(std::string_view name) {
  for (const SymbolRow& row : kSymbols) {
    if (row.symbol == name) return row.stat;
  }
  return std::nullopt;
}

std::string_view ability_stat_name(AbilityStat stat) { return kStats[static_cast<size_t>(stat)].name; }

AbilityRuleset ability_ruleset(AbilityStat stat) {
  // Every stat currently gets ruleset version 1.
  return {kStats[static_cast<size_t>(stat)].ruleset, kDocumentedOn, 1, stat};
}

AbilityMetadata::AbilityMetadata(const StatCatalog& catalog, const std::vector<AbilityStat>& stats,
                                 std::optional<StatMode> mode)
    : data_version(catalog.data_version),
      snapshot_version(catalog.snapshot_version),
      source_commit(catalog.source_commit),
      mode(mode) {
  // Rulesets follow the order of `stats` and keep any repeats it holds.
  for (const AbilityStat stat : stats) rulesets.push_back(ability_ruleset(stat));
}

std::string_view effect_scope_name(EffectScope scope) {
  // The array order must match EffectScope's enumerators, since the scope's number is the index.
  static constexpr std::array<std::string_view, 6> kNames = {"global",   "imbued",    "charged",
                                                             "ultimate", "next_cast", "unknown"};
  return kNames[static_cast<size_t>(scope)];
}

std::string_view effect_state_name(EffectState state) {
  // The array order must match EffectState's enumerators, for the same reason.
  static constexpr std::array<std::string_view, 4> kNames = {"active", "ready", "inactive", "unresolved"};
  return kNames[static_cast<size_t>(state)];
}

std::optional<std::string> record_name(const Record& record) {
  if (record.display_name) return record.display_name;
  // This gives none when the record has neither a display name nor an ability name.
  return record.ability_name;
}

}  // namespace vesk::hero_stats::abilities
