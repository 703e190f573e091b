// Arbitrary bytes as the body of a packet-entities message, applied to a fixed decoder state: a
// recording's prepared playback (its serializers, classes, string tables and baselines, right
// after the sign-on; the recording's first messages create its entities). Input: byte 0
// holds the flags (bit 0 delta, bit 1 two visibility bits per entry), bytes 1-2 the entry count
// (little-endian), the rest the entity delta stream. Every outcome must be a value.
// With VESK_FUZZ_WRITE_SEEDS=FOLDER it first writes the recording's own packet-entities messages
// there, as inputs of this form.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/demo/parser.h"
#include "recording_cuts.h"
#include "proto/net_messages.h"

namespace {

using vesk::demo::parser::Parser;
using zentrel::playback::ParserState;

constexpr int32_t kPacketEntitiesType = 55;  // svc_PacketEntities
constexpr size_t kHeader = 3;

std::vector<uint8_t> input_of(const vesk_proto::proto::CsvcMsgPacketEntities& msg) {
  const auto count = static_cast<uint16_t>(msg.updated_entries.value_or(0));
  std::vector<uint8_t> input = {
      static_cast<uint8_t>((msg.legacy_is_delta.value_or(false) ? 1 : 0) |
                           (msg.has_pvs_vis_bits_deprecated.value_or(0) != 0 ? 2 : 0)),
      static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
  if (msg.entity_data) input.insert(input.end(), msg.entity_data->begin(), msg.entity_data->end());
  return input;
}

struct FixedState {
  std::vector<uint8_t> recording;
  ParserState state;
};

const FixedState& fixed_state() {
  static const FixedState fixed = [] {
    FixedState built;
    built.recording = vesk::fuzz::state_recording();
    if (built.recording.empty()) return built;
    const Parser parser(built.recording);
    if (auto prepared = parser.prepared()) built.state = (*prepared)->state.clone();
    if (auto folder = vesk::fuzz::seed_folder()) {
      size_t n = 0;
      vesk::fuzz::for_each_net_message(built.recording, [&](int32_t type, std::span<const uint8_t> payload) {
        if (type != kPacketEntitiesType) return;
        auto msg = vesk_proto::wire::decode<vesk_proto::proto::CsvcMsgPacketEntities>(payload);
        if (msg) vesk::fuzz::write_seed(*folder, "packet_entities_" + std::to_string(n++), input_of(*msg));
      });
      std::fprintf(stderr, "fuzz: wrote %zu seeds to %s\n", n, folder->c_str());
    }
    return built;
  }();
  return fixed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FixedState& fixed = fixed_state();
  if (size < kHeader) return 0;
  vesk_proto::proto::CsvcMsgPacketEntities msg;
  msg.legacy_is_delta = (data[0] & 1) != 0;
  msg.has_pvs_vis_bits_deprecated = (data[0] & 2) != 0 ? 1 : 0;
  msg.updated_entries = data[1] | (data[2] << 8);
  msg.entity_data = vesk_proto::wire::Bytes(data + kHeader, data + size);

  // Only the entities change: the rest of the fixed state is read in place, as a replay would.
  const ParserState& state = fixed.state;
  zentrel::entity::entities::EntityContainer entities = state.entities;
  static const zentrel::DecodeLimits limits;
  static auto ctx = zentrel::entity::field_decoder::FieldDecodeContext::with_limits(limits, state.tick_interval);
  static std::vector<zentrel::entity::field_path::FieldPath> paths;
  (void)entities.handle_packet_entities(msg, state.class_info, state.string_tables, state.serializers,
                                        ctx, paths, nullptr);
  return 0;
}
