// The ability-stat request: argument checks in their fixed order, the catalog read, one replay up
// to the last requested tick computing every selected player at each requested tick, the check of
// an explicit abilities list and the JSON text. Runs without the interpreter lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "core/hero_stats/abilities/vocabulary.h"

namespace vesk::hero_stats::abilities {

struct AbilityStatRequest {
  std::filesystem::path directory;
  std::vector<int32_t> ticks;
  std::vector<std::string> stats;
  std::string mode = "current";
  std::optional<std::vector<uint64_t>> steam_ids;
  std::optional<std::vector<uint32_t>> abilities;
  bool include_items = false;
  bool explain = false;
  bool strict = true;
};

// The pass: the query's ticks must be non-empty, not negative and ticks of the demo.
CalculationResult<AbilityStatResult> calculate_ability_stats(const demo::parser::Parser& parser,
                                                             const AbilityStatQuery& query,
                                                             const StatCatalog& catalog, AbilityMetadata metadata);

CalculationResult<std::string> ability_stats_json(const demo::parser::Parser& parser,
                                                  const AbilityStatRequest& request);

}  // namespace vesk::hero_stats::abilities
