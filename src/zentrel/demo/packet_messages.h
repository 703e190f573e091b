// The net messages inside one packet body: a bit stream of (type as a ubitvar, size as a varint,
// payload) records. Every reader of packets (the game adapter, the light event scan, the tests'
// replays) walks them here, so the size limit and the error context are the same everywhere.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::demo::packet_messages {

// Calls `handle(type, payload)` for every message whose type `admit(type)` accepts; the others
// cost only their header. A payload that starts on a byte boundary is borrowed from the packet,
// any other is copied into the front of `scratch` (a byte vector), whose size only grows. A record
// cut short, a size above `limits.packet_message` or beyond the packet fails with "packet message
// at bit {} (type {})" around the reason; `handle`'s own errors are returned as they are. `handle`
// returns an Expected<void, E> whose E can be made from a decoder error.
template <class Scratch, class Admit, class Handle>
auto walk(std::span<const uint8_t> packet, const DecodeLimits& limits, Scratch& scratch,
          Admit&& admit, Handle&& handle) -> decltype(handle(int32_t{}, std::span<const uint8_t>{})) {
  using Outcome = decltype(handle(int32_t{}, std::span<const uint8_t>{}));
  using E = typename Outcome::error_type;
  const auto framing = [](uint64_t position, error::Error inner, std::optional<uint32_t> type) {
    return Outcome(vesk::util::unexpected(E(error::Error::packet_message(position, std::move(inner), type))));
  };
  // The widest header: a 34-bit type and a 40-bit size. With that many bits left both reads take
  // the forms the checked reads take there, without result objects; most messages are only
  // skipped, so their header is most of the walk's work. A type of at most 14 bits (selector
  // below 3) and the size's 40 bits lie in one 8-byte load at the header's byte (57 bits or more
  // from the position), which the 74 bits left keep inside the packet.
  constexpr uint64_t kWidestHeader = 34 + 40;
  using io::bitreader::BitReader;
  const uint8_t* const bytes = packet.data();
  const uint64_t end = uint64_t{packet.size()} * 8;
  // A reader at the walk's position, for the reads past the fast header.
  const auto reader_at = [&](uint64_t pos) {
    BitReader r(packet);
    r.skip_bits_unchecked(pos);
    return r;
  };

  uint64_t pos = 0;
  while (end - pos > 8) {
    const uint64_t position = pos;
    uint32_t raw_type;
    uint32_t size;
    if (end - pos >= kWidestHeader) [[likely]] {
      uint64_t w;
      std::memcpy(&w, bytes + (pos >> 3), 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      w >>= pos & 7;
      if (((w >> 4) & 3) != 3) [[likely]] {
        const BitReader::Taken t = BitReader::ubitvar_of(w);
        const uint64_t rest = w >> t.bits;
        // Sizes below 128 (one varint group) are the common case.
        const BitReader::Taken s = BitReader::short_uvarint32_of(rest);
        raw_type = t.value;
        size = s.value;
        pos += t.bits + s.bits;
      } else {
        BitReader r = reader_at(pos);
        raw_type = r.read_ubitvar_unchecked();
        size = r.read_uvarint32_unchecked();
        pos = r.position();
      }
    } else {
      BitReader r = reader_at(pos);
      auto t = r.read_ubitvar();
      if (!t) return framing(position, std::move(t).error(), std::nullopt);
      auto s = r.read_uvarint32();
      if (!s) return framing(position, std::move(s).error(), *t);
      raw_type = *t;
      size = *s;
      pos = r.position();
    }
    if (size > limits.packet_message) [[unlikely]]
      return framing(position, DecodeLimits::check(limits.packet_message, size, "inner packet message").error(),
                     raw_type);
    const uint64_t bits = uint64_t{size} * 8;
    if (bits > end - pos) [[unlikely]]
      return framing(position, error::Error::eof(bits, end - pos), raw_type);

    const auto type = static_cast<int32_t>(raw_type);
    if (!admit(type)) {
      pos += bits;  // checked above
      continue;
    }

    std::span<const uint8_t> payload;
    if (pos % 8 == 0) {
      payload = packet.subspan(static_cast<size_t>(pos / 8), size);
    } else {
      if (scratch.capacity() < size) {
        const uint64_t grown = std::max<uint64_t>({size, 2 * uint64_t{scratch.capacity()}, 8});
        scratch.clear();
        if (auto r = try_reserve(scratch, grown, "inner packet message"); !r)
          return framing(position, error::Error::allocation(size, "inner packet message"), raw_type);
      }
      // Only a larger payload than any before grows the size: the read overwrites the bytes the
      // payload uses.
      if (scratch.size() < size) scratch.resize(size);
      const std::span<uint8_t> into(scratch.data(), size);
      (void)reader_at(pos).read_bytes(into);  // checked above
      payload = into;
    }
    pos += bits;
    if (auto r = handle(type, payload); !r) return r;
  }
  return {};
}

}  // namespace zentrel::demo::packet_messages
