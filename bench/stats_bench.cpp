// Hero stats over each real recording beside a bare full replay. One row per recording: the
// best-of-N wall time of a full entity replay, then of hero stats for every player and all 28
// stats at 1, 10 and 100 ticks spread evenly over the recording (fewer when it has fewer ticks),
// with the synthetic catalog unless $VESK_BENCH_CATALOG names another.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
//   cmake --build build-bench --target bench_stats && ./build-bench/bench/bench_stats [dir|files...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "core/demo/parser.h"
#include "core/hero_stats/stat_entry.h"

namespace {

using vesk_bench::best_ms;

using vesk::demo::parser::Parser;
using vesk::demo::parser::ParserState;

std::vector<int32_t> spread(const std::vector<int32_t>& ticks, size_t n) {
  std::vector<int32_t> out;
  if (ticks.empty()) return out;
  n = std::min(n, ticks.size());
  for (size_t i = 0; i < n; ++i) out.push_back(ticks[(i * (ticks.size() - 1)) / std::max<size_t>(n - 1, 1)]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRuns = 3;
  const char* catalog = std::getenv("VESK_BENCH_CATALOG");
  std::vector<std::string> stats;
  for (size_t i = 0; i < vesk::hero_stats::kHeroStatCount; ++i) {
    stats.emplace_back(vesk::hero_stats::hero_stat_name(static_cast<vesk::hero_stats::HeroStat>(i)));
  }
  std::printf("%-60s %10s %12s %12s %12s\n", "recording", "replay ms", "stats@1 ms", "stats@10 ms", "stats@100 ms");
  for (const auto& file : vesk_bench::inputs(argc, argv)) {
    const auto bytes = vesk_bench::read_file(file);
    std::string error;
    const double replay = best_ms(kRuns, [&] {
      const Parser parser(bytes);
      const auto r = parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), nullptr,
                                           [](const ParserState&) {});
      return r ? std::string() : r.error().to_string();
    }, error);
    const Parser parser(bytes);
    const auto ticks = parser.distinct_ticks();
    double at[3] = {0, 0, 0};
    const size_t counts[3] = {1, 10, 100};
    for (int i = 0; i < 3 && error.empty() && ticks; ++i) {
      vesk::hero_stats::HeroStatRequest request;
      request.directory = catalog ? catalog : VESK_DEFAULT_CATALOG;
      request.ticks = spread(*ticks, counts[i]);
      request.stats = stats;
      request.strict = false;
      at[i] = best_ms(kRuns, [&] {
        const Parser fresh(bytes);
        const auto text = vesk::hero_stats::hero_stats_json(fresh, request);
        return text ? std::string() : text.error().to_string();
      }, error);
    }
    if (!error.empty()) {
      std::printf("%-60s failed: %s\n", file.filename().c_str(), error.c_str());
      continue;
    }
    std::printf("%-60s %10.1f %12.1f %12.1f %12.1f\n", file.filename().c_str(), replay, at[0], at[1], at[2]);
  }
  std::printf("peak RSS %ld KiB\n", vesk_bench::peak_rss_kib());
  return 0;
}
