// The replay engine over each real recording, beside its floor. One row per recording: bytes,
// distinct ticks, then the best-of-N wall time of
//   - the floor: framing every command and decompressing every body, nothing decoded;
//   - a full entity replay: a fresh parser's prepared playback (sign-on) and one session's segment
//     loop over every command after it, visiting every tick;
//   - the light event scan with the demo object's set (game over, banned heroes) and the
//     post-match details;
// each replay's ratio to the floor and MB/s, and the process's peak resident memory so far.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON
//   cmake --build build-bench --target bench_replay && ./build-bench/bench/bench_replay [dir|files...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "core/demo/parser.h"
#include "zentrel/playback/demo_parser.h"

namespace {

using vesk::demo::parser::Parser;
using vesk::demo::parser::ParserState;

using vesk_bench::best_ms;
using vesk_bench::inputs;
using vesk_bench::peak_rss_kib;
using vesk_bench::read_file;

std::string floor_pass(const std::vector<uint8_t>& bytes) {
  auto demo = zentrel::playback::DemoParser::open(bytes);
  if (!demo) return demo.error().to_string();
  auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize);
  if (!commands) return commands.error().to_string();
  std::vector<uint8_t> body;
  for (;;) {
    auto frame = commands->next();
    if (!frame) return frame.error().to_string();
    if (!*frame || (*frame)->kind == zentrel::demo::stream::kStopKind) return {};
    if (auto r = (*frame)->decode_body(body); !r) return r.error().to_string();
  }
}

std::string replay_pass(const std::vector<uint8_t>& bytes, uint64_t& visits) {
  const Parser parser(bytes);
  visits = 0;
  const auto r = parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), nullptr,
                                       [&](const ParserState&) { ++visits; });
  return r ? std::string() : r.error().to_string();
}

std::string scan_pass(const std::vector<uint8_t>& bytes, uint64_t& events) {
  const Parser parser(bytes);
  const auto r = parser.events_filtered({346, 366, 316});
  if (!r) return r.error().to_string();
  events = r->size();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const auto files = inputs(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "no recordings found (pass files or a folder, or set VESK_TEST_DEMOS)\n");
    return 1;
  }
  constexpr int kRuns = 7;  // best of
  std::printf("%-56s %9s %5s | %8s | %8s %6s %7s | %8s %6s %7s | %8s\n", "recording", "bytes", "ticks",
              "floor ms", "full ms", "x", "MB/s", "scan ms", "x", "MB/s", "peak RSS");
  int status = 0;
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    std::string error;
    uint64_t visits = 0, events = 0;
    const double floor = best_ms(kRuns, [&] { return floor_pass(bytes); }, error);
    const double full = best_ms(kRuns, [&] { return replay_pass(bytes, visits); }, error);
    const double scan = best_ms(kRuns, [&] { return scan_pass(bytes, events); }, error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), error.c_str());
      status = 1;
      continue;
    }
    const double mb = bytes.size() / 1e6;
    std::printf("%-56s %9zu %5llu | %8.2f | %8.2f %6.2f %7.1f | %8.2f %6.2f %7.1f | %4ld MiB\n",
                path.filename().c_str(), bytes.size(), static_cast<unsigned long long>(visits), floor,
                full, full / floor, mb / (full / 1e3), scan, scan / floor, mb / (scan / 1e3),
                peak_rss_kib() / 1024);
  }
  return status;
}
