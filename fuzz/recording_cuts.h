// What the decoder-level fuzz targets share: the recording their fixed decoder state comes from,
// the net messages of its packets (from which the targets cut their seeds), and the seed writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/demo.h"
#include "zentrel/io/bitreader.h"
#include "zentrel/playback/demo_parser.h"

namespace vesk::fuzz {

// The small shared recording: four bots and a player, every class of a real match.
inline constexpr const char* kStateRecording = "deadlock_b10524_new_player_basics_hltv_151ticks.dem";

inline std::vector<uint8_t> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recording named by VESK_FUZZ_STATE, else the small one in VESK_TEST_DEMOS (default
// ../shared/demos). Empty when it cannot be read: the target then runs against an empty state.
inline std::vector<uint8_t> state_recording() {
  std::string path;
  if (const char* named = std::getenv("VESK_FUZZ_STATE")) {
    path = named;
  } else {
    const char* demos = std::getenv("VESK_TEST_DEMOS");
    path = std::string(demos != nullptr ? demos : "../shared/demos") + "/" + kStateRecording;
  }
  std::vector<uint8_t> bytes = read_whole_file(path);
  if (bytes.empty()) std::fprintf(stderr, "fuzz: no recording at %s, using an empty state\n", path.c_str());
  return bytes;
}

// Calls visit(type, payload) for every net message of every packet of the demo, in order.
template <class Visit>
void for_each_net_message(std::span<const uint8_t> demo_bytes, Visit&& visit) {
  auto demo = zentrel::playback::DemoParser::open(demo_bytes);
  if (!demo) return;
  auto commands = demo->commands_from(zentrel::demo::stream::kHeaderSize);
  if (!commands) return;
  std::vector<uint8_t> body;
  for (;;) {
    auto frame = commands->next();
    if (!frame || !*frame) return;
    // DEM_SignonPacket, DEM_Packet.
    if (((*frame)->kind != 7 && (*frame)->kind != 8) || !(*frame)->decode_body(body)) continue;
    auto packet = vesk_proto::proto::CDemoPacket::decode(body);
    if (!packet || !packet->data) continue;
    zentrel::io::bitreader::BitReader reader(*packet->data);
    while (reader.remaining() > 8) {
      auto type = reader.read_ubitvar();
      if (!type) break;
      auto size = reader.read_uvarint32();
      if (!size || uint64_t{*size} * 8 > reader.remaining()) break;
      std::vector<uint8_t> payload(*size);
      if (!reader.read_bytes(payload)) break;
      visit(static_cast<int32_t>(*type), std::span<const uint8_t>(payload));
    }
  }
}

// With VESK_FUZZ_WRITE_SEEDS set to a folder, the targets write their seeds there first.
inline std::optional<std::string> seed_folder() {
  const char* folder = std::getenv("VESK_FUZZ_WRITE_SEEDS");
  if (folder == nullptr) return std::nullopt;
  return std::string(folder);
}

inline void write_seed(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vesk::fuzz
