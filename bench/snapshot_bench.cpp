// The keyframe-segmented snapshot pass: all-ticks player_ticks with 1, 2, 4 and 8 segments per
// input, its speed-up over one segment, rows per second and the peak memory of the run. Each run
// is a forked child, so that each peak is its own; the barrier timeline is built once per run
// before the timed pass (it is shared by every later pass of a demo), and its build is timed on
// its own: "barrier s" with its entity checks, "beside s" without them, as the first pass with
// several segments builds it on a thread beside theirs. The user-visible call, which builds the
// timeline beside the segments and hands the columns to Polars, is timed by
// bench/snapshot_call_bench.py.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "core/snapshots/snapshot_pass.h"

namespace {

struct Figures {
  double seconds = 0;  // best of the repeats
  double barrier_seconds = 0;
  double beside_seconds = 0;
  uint64_t rows = 0;
  uint64_t segments = 0;
  long peak_kib = 0;
  bool ok = false;
};

Figures run(const std::vector<uint8_t>& bytes, int repeats) {
  using namespace vesk::snapshots;
  Figures f;
  const vesk::demo::parser::Parser parser(bytes);
  const auto barrier_start = std::chrono::steady_clock::now();
  const auto timeline = build_barrier_timeline(parser);
  f.barrier_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - barrier_start).count();
  if (!timeline) return f;
  const auto beside_start = std::chrono::steady_clock::now();
  if (!build_barrier_timeline(parser, false)) return f;
  f.beside_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - beside_start).count();
  const SnapshotKinds kinds{true, false, false};
  f.seconds = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto segments = collect_snapshots(parser, kinds, TickPredicate::all_ticks(), &*timeline);
    const auto end = std::chrono::steady_clock::now();
    if (!segments) return f;
    f.seconds = std::min(f.seconds, std::chrono::duration<double>(end - start).count());
    f.rows = 0;
    for (const auto& s : *segments) f.rows += s.player_rows();
    f.segments = segments->size();
  }
  f.peak_kib = vesk_bench::peak_rss_kib();
  f.ok = true;
  return f;
}

// Runs one configuration in a child process and reads its figures back.
Figures run_isolated(const std::filesystem::path& path, uint64_t segments, int repeats) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    setenv("VESK_TICK_SEGMENTS", std::to_string(segments).c_str(), 1);
    const Figures f = run(vesk_bench::read_file(path), repeats);
    (void)!write(fds[1], &f, sizeof(f));
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  if (read(fds[0], &f, sizeof(f)) != static_cast<ssize_t>(sizeof(f))) f = {};
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = std::getenv("VESK_BENCH_REPEATS") ? std::atoi(std::getenv("VESK_BENCH_REPEATS")) : 3;
  std::printf("%-58s %4s %4s %9s %8s %12s %9s %9s %9s\n", "input", "req", "segs", "seconds", "speedup",
              "rows/s", "peak MiB", "barrier s", "beside s");
  for (const auto& path : vesk_bench::inputs(argc, argv)) {
    double base = 0;
    for (const uint64_t segments : {1u, 2u, 4u, 8u}) {
      const Figures f = run_isolated(path, segments, std::max(repeats, 1));
      if (!f.ok) {
        std::printf("%-58s %4llu failed\n", path.filename().c_str(), static_cast<unsigned long long>(segments));
        break;
      }
      if (segments == 1) base = f.seconds;
      std::printf("%-58s %4llu %4llu %9.4f %8.2f %12.0f %9.1f %9.4f %9.4f\n", path.filename().c_str(),
                  static_cast<unsigned long long>(segments), static_cast<unsigned long long>(f.segments),
                  f.seconds, base / f.seconds, static_cast<double>(f.rows) / f.seconds,
                  static_cast<double>(f.peak_kib) / 1024.0, f.barrier_seconds, f.beside_seconds);
    }
  }
  return 0;
}
