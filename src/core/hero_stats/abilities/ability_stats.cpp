/*
 * Serves the ability-stat request. It parses the mode and stat names, reads the catalog,
 * deduplicates the stats, checks ticks and stats, and builds the query and metadata. It then runs
 * one stat pass over the sorted, unique ticks, in which every selected player at each tick adds
 * rows to one shared result. Last, it checks that each explicitly requested ability shows up in
 * the rows and renders the JSON. The visitor returns nothing, so failures inside the pass are
 * reported by setting pass.error.
 */
#include "core/hero_stats/abilities/ability_stats.h"

#include <algorithm>

#include "core/hero_stats/abilities/ability_json.h"
#include "core/hero_stats/abilities/player_calculation.h"
#include "core/hero_stats/abilities/players.h"
#include "core/hero_stats/stat_pass.h"

namespace vesk::hero_stats::abilities {
namespace {

CalculationError message(std::string text) { return CalculationError::message(std::move(text)); }

// True for an empty list or one with any negative tick.
bool bad_ticks(const std::vector<int32_t>& ticks) {
  return ticks.empty() || std::any_of(ticks.begin(), ticks.end(), [](int32_t t) { return t < 0; });
}

// Sorts, then drops adjacent repeats; for example {30, 10, 30} becomes {10, 30}.
std::vector<int32_t> sorted_unique(std::vector<int32_t> ticks) {
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

}  // namespace

CalculationResult<AbilityStatResult> calculate_ability_stats(const demo::parser::Parser& parser,
                                                             const AbilityStatQuery& query,
                                                             const StatCatalog& catalog, AbilityMetadata metadata) {
  // The tick check repeats the one in ability_stats_json because this entry point can also be
  // called directly with a query.
  if (bad_ticks(query.ticks)) return util::unexpected(message("provide nonnegative ticks"));
  AbilityStatResult result{{}, {}, std::move(metadata)};
  // result is captured by reference, so the rows of every tick and player build up in the one
  // object returned below.
  VESK_TRY(run_stat_ticks(parser, catalog, sorted_unique(query.ticks),
                          [&](const zentrel::playback::ParserState& state, StatTickSkeleton& pass) {
                            auto selected = players(state, query.steam_ids);
                            if (!selected) {
                              // The first failure, in player selection or in any player's
                              // calculation, is stored in pass.error, and the remaining players at
                              // this tick are skipped.
                              pass.error = std::move(selected).error();
                              return;
                            }
                            for (const auto& [hero, controller] : *selected) {
                              auto done = calculate_player(state, catalog, pass.effective, *controller, hero, query,
                                                           result);
                              if (!done) {
                                pass.error = std::move(done).error();
                                return;
                              }
                            }
                          }));
  return result;
}

CalculationResult<std::string> ability_stats_json(const demo::parser::Parser& parser,
                                                  const AbilityStatRequest& request) {
  AbilityStatQuery query;
  // The mode and stat names are parsed and the catalog is read before the tick and empty-stats
  // checks. A bad name or directory is therefore reported even when the ticks are also bad.
  VESK_TRY_ASSIGN(query.mode, stat_mode_from_str(request.mode));
  for (const auto& name : request.stats) {
    VESK_TRY_ASSIGN(const AbilityStat stat, ability_stat_from_str(name));
    query.stats.push_back(stat);
  }
  VESK_TRY_ASSIGN(const StatCatalog catalog, StatCatalog::from_directory(request.directory));
  // Stats are sorted and deduplicated, so the query and the metadata see each stat once, in enum
  // order.
  std::sort(query.stats.begin(), query.stats.end());
  query.stats.erase(std::unique(query.stats.begin(), query.stats.end()), query.stats.end());
  if (bad_ticks(request.ticks)) return util::unexpected(message("provide nonnegative ticks"));
  if (query.stats.empty()) return util::unexpected(message("provide at least one ability stat"));
  // The ticks are copied as given; calculate_ability_stats sorts and deduplicates them.
  query.ticks = request.ticks;
  query.steam_ids = request.steam_ids;
  query.abilities = request.abilities;
  query.include_items = request.include_items;
  query.explain = request.explain;
  query.strict = request.strict;
  AbilityMetadata metadata(catalog, query.stats, query.mode);
  VESK_TRY_ASSIGN(const AbilityStatResult result, calculate_ability_stats(parser, query, catalog, std::move(metadata)));
  // Each requested ID must appear in at least one value row; the first one missing ends the
  // request with an error naming it.
  if (query.abilities) {
    for (const uint32_t id : *query.abilities) {
      if (std::none_of(result.values.begin(), result.values.end(),
                       [&](const AbilityStatRow& row) { return row.ability_id == id; })) {
        return util::unexpected(message("ability " + std::to_string(id) + " is not owned by a selected player"));
      }
    }
  }
  return ability_json::ability_stats(result);
}

}  // namespace vesk::hero_stats::abilities
