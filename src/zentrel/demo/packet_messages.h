// The net messages inside one packet body: a bit stream of (type as a ubitvar, size as a varint,
// payload) records. Every reader of packets (the game adapter, the light event scan, the tests'
// replays) walks them here, so the size limit and the error context are the same everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::demo::packet_messages {

// Calls `handle(type, payload)` for every message whose type `admit(type)` accepts; the others
// cost only their header. A payload that starts on a byte boundary is borrowed from the packet,
// any other is copied into the front of `scratch`, whose size only grows. A record cut short, a
// size above `limits.packet_message` or beyond the packet fails with "packet message at bit {}
// (type {})" around the reason; `handle`'s own errors are returned as they are. `handle` returns
// an Expected<void, E> whose E can be made from a decoder error.
template <class Admit, class Handle>
auto walk(std::span<const uint8_t> packet, const DecodeLimits& limits,
          std::vector<uint8_t>& scratch, Admit&& admit, Handle&& handle)
    -> decltype(handle(int32_t{}, std::span<const uint8_t>{})) {
  using Outcome = decltype(handle(int32_t{}, std::span<const uint8_t>{}));
  using E = typename Outcome::error_type;
  const auto framing = [](uint64_t position, error::Error inner, std::optional<uint32_t> type) {
    return Outcome(vesk::util::unexpected(E(error::Error::packet_message(position, std::move(inner), type))));
  };

  io::bitreader::BitReader reader(packet);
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
      (void)reader.skip_bits(bits);  // checked above
      continue;
    }

    std::span<const uint8_t> payload;
    if (reader.position() % 8 == 0) {
      payload = packet.subspan(static_cast<size_t>(reader.position() / 8), *size);
      (void)reader.skip_bits(bits);
    } else {
      if (scratch.capacity() < *size) {
        const uint64_t grown = std::max<uint64_t>({*size, 2 * uint64_t{scratch.capacity()}, 8});
        scratch.clear();
        if (auto r = try_reserve(scratch, grown, "inner packet message"); !r)
          return framing(position, error::Error::allocation(*size, "inner packet message"), *raw_type);
      }
      // Only a larger payload than any before grows the size (and zero-fills): the read
      // overwrites the bytes the payload uses.
      if (scratch.size() < *size) scratch.resize(*size);
      const std::span<uint8_t> into(scratch.data(), *size);
      (void)reader.read_bytes(into);  // checked above
      payload = into;
    }
    if (auto r = handle(type, payload); !r) return r;
  }
  return {};
}

}  // namespace zentrel::demo::packet_messages
