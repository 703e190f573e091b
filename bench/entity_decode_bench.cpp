// Whole-file entity decoding of each real recording: sign-on, string tables and every packet's
// entity delta stream into one decoder state, as a replay does. One row per recording: bytes,
// ticks, live entities at the end, entity-change records, wall time, MB/s and the peak resident
// memory of the process so far.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
//   cmake --build build-bench --target bench_entity_decode && ./build-bench/bench/bench_entity_decode [dir|files...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "zentrel/support_replay.h"

namespace {

using vesk_bench::inputs;
using vesk_bench::peak_rss_kib;
using vesk_bench::read_file;

}  // namespace

int main(int argc, char** argv) {
  const auto files = inputs(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "no recordings found (pass files or a folder, or set VESK_TEST_DEMOS)\n");
    return 1;
  }
  constexpr int kRuns = 5;  // best of
  std::printf("%-58s %10s %6s %8s %9s %9s %8s %10s\n", "recording", "bytes", "ticks", "entities",
              "changes", "ms", "MB/s", "peak RSS");
  int status = 0;
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    double best_ms = 1e300;
    vesk_test::ReplayStats stats;
    uint64_t live = 0;
    for (int run = 0; run < kRuns; ++run) {
      zentrel::playback::ParserState state;
      vesk_test::Replay replay(state);
      const auto start = std::chrono::steady_clock::now();
      const auto r = replay.run(bytes);
      const auto end = std::chrono::steady_clock::now();
      if (!r) {
        std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), r.error().to_string().c_str());
        status = 1;
        break;
      }
      best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(end - start).count());
      stats = replay.stats();
      live = state.entities.live_count();
    }
    if (status) continue;
    std::printf("%-58s %10zu %6llu %8llu %9llu %9.2f %8.1f %7ld MiB\n", path.filename().c_str(),
                bytes.size(), static_cast<unsigned long long>(stats.ticks),
                static_cast<unsigned long long>(live),
                static_cast<unsigned long long>(stats.entity_changes), best_ms,
                bytes.size() / 1e6 / (best_ms / 1e3), peak_rss_kib() / 1024);
  }
  return status;
}
