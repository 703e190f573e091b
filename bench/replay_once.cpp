// One full entity replay of one recording, nothing else: the pass bench_replay times, for
// instruction counting under callgrind (`valgrind --tool=callgrind bench_replay_once file.dem`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "core/demo/parser.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_replay_once recording.dem\n");
    return 2;
  }
  // One block read: a byte-wise read would cost more instructions than some replays.
  std::vector<uint8_t> bytes(std::filesystem::file_size(argv[1]));
  std::ifstream in(argv[1], std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  using vesk::demo::parser::Parser;
  using vesk::demo::parser::ParserState;
  const Parser parser(bytes);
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
