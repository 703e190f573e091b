// What every whole-file benchmark needs: the recordings to run on, their bytes, the best wall
// time of a repeated pass and the peak resident memory of the process.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace vesk_bench {

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Best wall time of `runs` calls of `pass`, in milliseconds. The pass reports failure as text
// (empty on success); the first failure stops the runs and is left in `error`.
template <class Pass>
double best_ms(int runs, Pass&& pass, std::string& error) {
  double best = std::numeric_limits<double>::infinity();
  for (int run = 0; run < runs && error.empty(); ++run) {
    const auto start = std::chrono::steady_clock::now();
    error = pass();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

inline long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// The files named on the command line (folders give their *.dem files), or the recordings in
// $VESK_TEST_DEMOS or the shared folder; sorted by path.
inline std::vector<std::filesystem::path> inputs(int argc, char** argv) {
  std::vector<std::filesystem::path> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) {
    const char* env = std::getenv("VESK_TEST_DEMOS");
    args.emplace_back(env ? env : VESK_DEFAULT_DEMOS);
  }
  std::vector<std::filesystem::path> files;
  for (const auto& a : args) {
    if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.path().extension() == ".dem") files.push_back(e.path());
    } else {
      files.push_back(a);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vesk_bench
