// Loading every load-pass dataset of each real recording, beside a bare full replay of the same
// file in the same run. One row per recording: bytes, then the best-of-N wall time of
//   - a bare full replay: a fresh parser's prepared playback (sign-on) and one session's segment
//     loop over every command after it, every entity kept, visiting every tick;
//   - the load: a fresh parser, the plan of every load-pass kind, the ability classes, the load
//     pass with its collector, the post-pass flush and every kind's columns (the hand-over to
//     Polars is not included: it moves the buffers);
// the load's ratio to the bare replay, the rows collected, and the peak resident memory so far.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
//   cmake --build build-bench --target bench_load && ./build-bench/bench/bench_load [dir|files...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "core/datasets/load_pass.h"
#include "core/demo/parser.h"

namespace {

using vesk_bench::best_ms;

namespace ds = vesk::datasets;
using vesk::demo::parser::Parser;
using vesk::demo::parser::ParserState;

std::string replay_pass(const std::vector<uint8_t>& bytes) {
  const Parser parser(bytes);
  const auto r = parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), nullptr,
                                       [](const ParserState&) {});
  return r ? std::string() : r.error().to_string();
}

std::string load_pass(const std::vector<uint8_t>& bytes, size_t& rows) {
  const Parser parser(bytes);
  ds::Needed needed;
  for (const ds::Dataset kind : ds::kFrameOrder) needed.set(ds::slot(kind));
  // Street-brawl kinds load only for their game mode; the recordings are not of it.
  needed.reset(ds::slot(ds::Dataset::street_brawl_ticks));
  needed.reset(ds::slot(ds::Dataset::street_brawl_rounds));
  const ds::LoadPlan plan = ds::plan_load(needed, false);
  auto classes = plan.entity_classes;
  for (auto& name : ds::ability_class_names(parser)) classes.insert(std::move(name));
  ds::CollectorState state(plan.needed, {});
  if (auto r = ds::run_load_pass(parser, plan, classes, state); !r) return r.error().to_string();
  if (auto failed = ds::finish_pass(state)) return failed->text;
  rows = 0;
  for (const ds::Dataset kind : ds::kFrameOrder) {
    if (!plan.needs(kind)) continue;
    auto columns = ds::take_frame(state, kind);
    if (!columns) continue;
    if (!*columns) return columns->error().text;
    if (!(*columns)->empty()) rows += (*columns)->front().size();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const auto files = vesk_bench::inputs(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "no recordings found (pass files or a folder, or set VESK_TEST_DEMOS)\n");
    return 1;
  }
  constexpr int kRuns = 7;  // best of
  std::printf("%-56s %9s | %9s | %8s %6s %7s | %8s\n", "recording", "bytes", "replay ms", "load ms",
              "x", "rows", "peak RSS");
  int status = 0;
  for (const auto& path : files) {
    const auto bytes = vesk_bench::read_file(path);
    std::string error;
    size_t rows = 0;
    const double replay = best_ms(kRuns, [&] { return replay_pass(bytes); }, error);
    const double load = best_ms(kRuns, [&] { return load_pass(bytes, rows); }, error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), error.c_str());
      status = 1;
      continue;
    }
    std::printf("%-56s %9zu | %9.2f | %8.2f %6.2f %7zu | %4ld MiB\n", path.filename().c_str(),
                bytes.size(), replay, load, load / replay, rows, vesk_bench::peak_rss_kib() / 1024);
  }
  return status;
}
