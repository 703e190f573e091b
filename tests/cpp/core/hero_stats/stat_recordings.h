// What the recording tests of the hero-stat and ability-stat requests share: a request over the
// synthetic catalog, the catalog that covers one recording's players, the error text of a call, and
// a walk over the recordings that have ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalog/catalog_dir.h"
#include "core/demo/parser.h"
#include "support/demos.h"

namespace vesk_test {

// A request for these ticks and stats over the synthetic catalog, the rest at its defaults.
template <class Request>
Request stat_request(std::vector<int32_t> ticks, std::vector<std::string> stats) {
  Request r;
  r.directory = synthetic_catalog_dir();
  r.ticks = std::move(ticks);
  r.stats = std::move(stats);
  return r;
}

// The recording whose players recording_catalog_additions.json covers, and its one player.
inline constexpr const char* kCoveredRecording = "deadlock_b10524_new_player_basics_hltv_151ticks.dem";
inline constexpr uint64_t kCoveredPlayer = 76561197966986733u;

// Writes into `dir` the synthetic catalog with the records of recording_catalog_additions.json.
inline void write_recording_catalog(const CatalogDir& dir) {
  auto heroes = synthetic_json("heroes"), abilities = synthetic_json("abilities"),
       modifiers = synthetic_json("modifiers");
  add_catalog_additions("recording_catalog_additions.json", heroes, abilities, modifiers);
  dir.write_json("heroes", heroes);
  dir.write_json("abilities", abilities);
  dir.write_json("modifiers", modifiers);
}

// The error text of a call's result, empty when it succeeded.
template <class Result>
std::string error_text(const Result& result) {
  return result ? "" : result.error().to_string();
}

// Calls `check(file, parser, ticks)` for every recording with at least one tick, in name order;
// stops at the first fatal failure, as a loop in the test body would.
template <class Check>
void for_each_recording_with_ticks(Check check) {
  for (const auto& file : demo_files()) {
    const auto bytes = read_file(file);
    const vesk::demo::parser::Parser parser(bytes);
    const auto ticks = parser.distinct_ticks();
    ASSERT_TRUE(ticks) << file;
    if (ticks->empty()) continue;
    check(file, parser, *ticks);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace vesk_test
