// Locating the real recordings: $VESK_TEST_DEMOS, else ../shared/demos beside the checkout.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesk_test {

// The folder of real recordings, or an empty path when it is absent.
std::filesystem::path demos_dir();
// Every *.dem file in that folder, sorted by name.
std::vector<std::filesystem::path> demo_files();
// The whole file.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace vesk_test

// Skips the current test with a reason when the recordings are not present.
#define VESK_REQUIRE_DEMOS()                                                                    \
  do {                                                                                          \
    if (::vesk_test::demos_dir().empty())                                                       \
      GTEST_SKIP() << "real recordings not found (set VESK_TEST_DEMOS or provide ../shared/demos)"; \
  } while (0)
