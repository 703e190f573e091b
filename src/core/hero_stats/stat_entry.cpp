/*
 * Turns a HeroStatRequest into a HeroStatQuery, loads the catalog from the request's directory,
 * runs calculate_hero_stats and serializes the result with stat_json::hero_stats. Checks run in a
 * fixed order, so the first bad argument decides the error.
 */
#include "core/hero_stats/stat_entry.h"

#include <algorithm>

#include "core/hero_stats/catalog.h"
#include "core/hero_stats/stat_json.h"
#include "core/hero_stats/stat_pass.h"

namespace vesk::hero_stats {

CalculationResult<std::string> hero_stats_json(const demo::parser::Parser& parser, const HeroStatRequest& request) {
  HeroStatQuery query;
  VESK_TRY_ASSIGN(query.mode, stat_mode_from_str(request.mode));
  for (const auto& name : request.stats) {
    VESK_TRY_ASSIGN(const HeroStat stat, hero_stat_from_str(name));
    query.stats.push_back(stat);
  }
  // The catalog is read before the tick and stat checks, so a catalog error is reported ahead of
  // them.
  VESK_TRY_ASSIGN(const StatCatalog catalog, StatCatalog::from_directory(request.directory));
  // Sorting and then unique drops repeated stats. The query lists them in HeroStat order, not
  // request order.
  std::sort(query.stats.begin(), query.stats.end());
  query.stats.erase(std::unique(query.stats.begin(), query.stats.end()), query.stats.end());
  query.ticks = request.ticks;
  query.steam_ids = request.steam_ids;
  query.heroes = request.heroes;
  query.explain = request.explain;
  query.strict = request.strict;
  // Rejects an empty tick list and any negative tick.
  if (query.ticks.empty() || std::any_of(query.ticks.begin(), query.ticks.end(), [](int32_t t) { return t < 0; })) {
    return util::unexpected(CalculationError::message("provide nonnegative ticks"));
  }
  if (query.stats.empty()) return util::unexpected(CalculationError::message("provide at least one stat"));
  VESK_TRY_ASSIGN(const StatResult result, calculate_hero_stats(parser, query, catalog));
  return stat_json::hero_stats(result);
}

}  // namespace vesk::hero_stats
