// One full entity replay of one recording, nothing else: the pass bench_replay times, for
// instruction counting under callgrind (`valgrind --tool=callgrind bench_replay_once file.dem`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <span>

#include "core/demo/parser.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_replay_once recording.dem\n");
    return 2;
  }
  // One block read into memory left uninitialised, as Demo reads a file: a byte-wise read or a
  // zero-filled buffer would count instructions that the replay itself never runs.
  const size_t size = std::filesystem::file_size(argv[1]);
  const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
  std::ifstream in(argv[1], std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in.gcount()) != size) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  using vesk::demo::parser::Parser;
  using vesk::demo::parser::ParserState;
  const Parser parser(std::span<const uint8_t>(bytes.get(), size));
  unsigned long long visits = 0;
  const auto r = parser.decode_segment(std::nullopt, std::numeric_limits<int32_t>::max(), nullptr,
                                       [&](const ParserState&) { ++visits; });
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().to_string().c_str());
    return 1;
  }
  std::printf("%llu ticks\n", visits);
  return 0;
}
