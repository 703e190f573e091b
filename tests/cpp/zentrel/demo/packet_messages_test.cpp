#include "zentrel/demo/packet_messages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zentrel/bit_writer.h"
#include "zentrel/io/snappy_block.h"

namespace zentrel::demo::packet_messages {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::BitWriter;

// The walk as it was written over the checked bit reader, one read at a time: the reference the
// header fast path must match (messages handed out, error texts, bit positions).
template <class Admit, class Handle>
Result<void> reference_walk(std::span<const uint8_t> packet, const DecodeLimits& limits,
                            Admit&& admit, Handle&& handle) {
  const auto framing = [](uint64_t position, error::Error inner, std::optional<uint32_t> type) {
    return Result<void>(vesk::util::unexpected(error::Error::packet_message(position, std::move(inner), type)));
  };
  io::bitreader::BitReader reader(packet);
  Bytes scratch;
  while (reader.remaining() > 8) {
    const uint64_t position = reader.position();
    auto raw_type = reader.read_ubitvar();
    if (!raw_type) return framing(position, std::move(raw_type).error(), std::nullopt);
    auto size = reader.read_uvarint32();
    if (!size) return framing(position, std::move(size).error(), *raw_type);
    if (auto r = DecodeLimits::check(limits.packet_message, *size, "inner packet message"); !r)
      return framing(position, std::move(r).error(), *raw_type);
    const uint64_t bits = uint64_t{*size} * 8;
    if (bits > reader.remaining())
      return framing(position, error::Error::eof(bits, reader.remaining()), *raw_type);
    const auto type = static_cast<int32_t>(*raw_type);
    if (!admit(type)) {
      (void)reader.skip_bits(bits);
      continue;
    }
    scratch.assign(*size, 0);
    (void)reader.read_bytes(scratch);
    if (auto r = handle(type, std::span<const uint8_t>(scratch)); !r) return r;
  }
  return {};
}

// What a walk gave: every handled (type, payload) and the outcome text.
struct Trace {
  std::vector<std::pair<int32_t, Bytes>> messages;
  std::string outcome;
  bool operator==(const Trace&) const = default;
};

template <class Walk>
Trace trace(Walk&& run_walk, int32_t failing_type) {
  Trace t;
  const auto admit = [](int32_t type) { return type % 3 != 0; };
  const auto handle = [&](int32_t type, std::span<const uint8_t> payload) -> Result<void> {
    t.messages.emplace_back(type, Bytes(payload.begin(), payload.end()));
    if (type == failing_type) return vesk::util::unexpected(error::Error::parse("handler failed"));
    return {};
  };
  const Result<void> r = run_walk(admit, handle);
  t.outcome = r ? "ok" : r.error().to_string();
  return t;
}

// Packets of whole messages whose types take every ubitvar width and whose sizes take one to three
// varint groups, then every cut of them, and random bytes: the walk equals the reference under the
// default limits, a small size limit and a handler that fails, with the same scratch for all.
TEST(PacketMessages, WalkMatchesTheCheckedReadsOnEveryCut) {
  std::mt19937 rng(25);
  std::vector<Bytes> packets;
  const uint32_t types[] = {0, 1, 5, 15, 16, 40, 44, 55, 200, 255, 256, 4095, 4096, 70000, 1u << 30};
  const uint32_t sizes[] = {0, 1, 3, 127, 128, 200, 16383, 16384};
  for (int n = 0; n < 60; ++n) {
    BitWriter w;
    w.bits(rng(), rng() % 8);  // the first header at any bit offset
    const int messages = 1 + static_cast<int>(rng() % 5);
    for (int m = 0; m < messages; ++m) {
      const uint32_t type = types[rng() % std::size(types)];
      const uint32_t size = rng() % 4 ? rng() % 40 : sizes[rng() % std::size(sizes)];
      w.ubitvar(type).varint(size);
      for (uint32_t i = 0; i < size; ++i) w.byte(static_cast<uint8_t>(rng()));
    }
    packets.push_back(w.data());
  }
  for (int n = 0; n < 200; ++n) {
    Bytes random(rng() % 48);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    packets.push_back(random);
  }
  DecodeLimits small;
  small.packet_message = 100;
  io::snappy_block::ByteScratch scratch;
  std::vector<uint8_t> plain_scratch;
  for (const Bytes& packet : packets) {
    for (size_t cut = 0; cut <= packet.size(); ++cut) {
      const std::span<const uint8_t> data(packet.data(), cut);
      for (const DecodeLimits& limits : {DecodeLimits{}, small}) {
        for (const int32_t failing : {-1, 44}) {
          const Trace expected = trace(
              [&](auto admit, auto handle) { return reference_walk(data, limits, admit, handle); }, failing);
          const Trace fast = trace(
              [&](auto admit, auto handle) { return walk(data, limits, scratch, admit, handle); }, failing);
          ASSERT_EQ(fast, expected) << "packet " << (&packet - packets.data()) << " cut " << cut;
          const Trace plain = trace(
              [&](auto admit, auto handle) { return walk(data, limits, plain_scratch, admit, handle); },
              failing);
          ASSERT_EQ(plain, expected) << "packet " << (&packet - packets.data()) << " cut " << cut;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zentrel::demo::packet_messages
