/*
 * Finds the folder of recordings, preferring a non-empty VESK_TEST_DEMOS over the build's
 * VESK_DEFAULT_DEMOS, lists its .dem files and reads a file whole; an empty path from demos_dir
 * means no recordings.
 */
#include "support/demos.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vesk_test {

std::filesystem::path demos_dir() {
  std::filesystem::path dir;
  if (const char* env = std::getenv("VESK_TEST_DEMOS"); env && *env) {
    dir = env;
  } else {
    dir = VESK_DEFAULT_DEMOS;
  }
  std::error_code ec;
  // The error_code overload returns false instead of throwing when the path is missing.
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

std::vector<std::filesystem::path> demo_files() {
  std::vector<std::filesystem::path> files;
  const auto dir = demos_dir();
  if (dir.empty()) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".dem") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vesk_test
