// The hero-stat request as the Python entry point hands it over: argument checks in their fixed
// order, the catalog read, the pass and the JSON text. Runs without the interpreter lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "core/hero_stats/vocabulary.h"

namespace vesk::hero_stats {

struct HeroStatRequest {
  std::filesystem::path directory;
  std::vector<int32_t> ticks;
  std::vector<std::string> stats;
  std::string mode = "current";
  std::optional<std::vector<uint64_t>> steam_ids;
  std::optional<std::vector<int64_t>> heroes;
  bool explain = false;
  bool strict = true;
};

CalculationResult<std::string> hero_stats_json(const demo::parser::Parser& parser, const HeroStatRequest& request);

}  // namespace vesk::hero_stats
