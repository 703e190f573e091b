// Least-significant-bit-first reader over a borrowed byte slice: the engine's bit-packed net
// messages, string-table updates, entity deltas, field paths and field values.
//
// Bit position p is bit (p mod 8) of byte p / 8; an n-bit value takes bit k from position + k, so
// multi-byte values are little-endian. Every read checks the bits left once (not per bit) and fails
// with UnexpectedEof(needed, have) instead of reading on; no read touches a byte past the slice and
// nothing here allocates. Multi-step reads (varint groups, flag bits, prefix and payload) consume
// their steps one after another, so a failure in a later step leaves the earlier steps consumed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zentrel/error.h"

namespace zentrel::io::bitreader {

class BitReader {
 public:
  BitReader() = default;
  explicit BitReader(std::span<const uint8_t> data)
      : data_(data.data()),
        word_limit_(data.size() >= 8 ? data.size() - 7 : 0),
        end_(static_cast<uint64_t>(data.size()) * 8) {}
  BitReader(const uint8_t* data, size_t size) : BitReader(std::span<const uint8_t>(data, size)) {}

  // The borrowed bytes (for taking byte-aligned payloads in place).
  std::span<const uint8_t> data() const { return {data_, size()}; }
  // The next bit to read.
  uint64_t position() const { return pos_; }
  // The first bit not to read (8 times the slice length).
  uint64_t end() const { return end_; }
  // End minus position, 0 once the position has passed the end.
  uint64_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }

  // n bits (0 to 64) as an unsigned number; n = 0 reads nothing and gives 0. More than 64 bits or
  // fewer than n left: (n, rem), position unchanged.
  Result<uint64_t> read_bits(uint64_t n) {
    if (n > 64 || n > remaining()) [[unlikely]]
      return fail(n);
    const uint64_t v = peek_unchecked(static_cast<uint32_t>(n));
    pos_ += n;
    return v;
  }
  // One bit; (1, 0) at the end.
  Result<bool> read_bit() {
    if (pos_ >= end_) [[unlikely]]
      return fail(1);
    const bool v = (data_[pos_ >> 3] >> (pos_ & 7)) & 1;
    ++pos_;
    return v;
  }
  // Moves past n bits as one step: (n, rem) when fewer are left, position unchanged.
  Result<void> skip_bits(uint64_t n) {
    if (n > remaining()) [[unlikely]]
      return fail(n);
    pos_ += n;
    return {};
  }
  // Reads for callers that have already checked remaining() against the widest form they can
  // take (a value decoder's bit bound): no check and no result object. n is at most 64.
  [[gnu::always_inline]] uint64_t read_bits_unchecked(uint32_t n) {
    const uint64_t v = peek_unchecked(n);
    pos_ += n;
    return v;
  }
  uint64_t peek_bits_unchecked(uint32_t n) const { return peek_unchecked(n); }
  void skip_bits_unchecked(uint64_t n) { pos_ += n; }
  bool read_bit_unchecked() {
    const bool v = (data_[pos_ >> 3] >> (pos_ & 7)) & 1;
    ++pos_;
    return v;
  }
  // Needs 40 bits left; the same groups and value as read_uvarint32.
  [[gnu::always_inline]] uint32_t read_uvarint32_unchecked() {
    return take(uvarint32_of(peek_unchecked(40)));
  }
  // Needs 80 bits left; the same groups and value as read_uvarint64.
  uint64_t read_uvarint64_unchecked() {
    const uint64_t w = peek_unchecked(64);
    if (const uint64_t stops = ~w & 0x8080808080808080ull) [[likely]]
      return take_short_uvarint64(w, stops);
    uint64_t v = 0;
    for (uint32_t g = 0; g < 8; ++g) v |= ((w >> (8 * g)) & 0x7F) << (7 * g);
    pos_ += 64;
    for (uint32_t g = 8; g < 10; ++g) {
      const uint64_t byte = read_bits_unchecked(8);
      v |= (byte & 0x7F) << (7 * g);
      if (!(byte & 0x80)) break;
    }
    return v;
  }
  // Needs 34 bits left; the same value as read_ubitvar.
  [[gnu::always_inline]] uint32_t read_ubitvar_unchecked() {
    return take(ubitvar_of(peek_unchecked(34)));
  }
  // Needs 35 bits left; the same value as read_ubitvarfp.
  [[gnu::always_inline]] uint32_t read_ubitvarfp_unchecked() {
    return take(ubitvarfp_of(peek_unchecked(35)));
  }

  // The variable-length forms decoded from a word holding at least their widest form's next bits
  // (bit 0 first; bits above it are ignored): the value and the bits it takes. Shared with
  // readers that load their words themselves.
  struct Taken {
    uint32_t value;
    uint32_t bits;
  };
  // 40 bits: all five possible groups at once; the first clear flag among the first four ends the
  // value, else the fifth group does. No branch: the bytes past the stop flag are masked off and
  // the payloads of all five groups packed side by side (only the fifth's low 4 bits fit).
  [[gnu::always_inline]] static Taken uvarint32_of(uint64_t w) {
    const uint64_t stops = (~w & 0x80808080ull) | (uint64_t{1} << 39);
    const uint32_t bits = static_cast<uint32_t>(std::countr_zero(stops)) + 1;
    const uint64_t m = w & (stops ^ (stops - 1));
    const uint64_t v = (m & 0x7F) | ((m >> 1) & 0x3F80) | ((m >> 2) & 0x1FC000) | ((m >> 3) & 0xFE00000) |
                       ((m >> 4) & 0xF0000000);
    return {static_cast<uint32_t>(v), bits};
  }
  // uvarint32_of for values that are mostly one group (below 128): those take their low 7 bits
  // without unpacking all five groups.
  [[gnu::always_inline]] static Taken short_uvarint32_of(uint64_t w) {
    if (!(w & 0x80)) [[likely]]
      return {static_cast<uint32_t>(w & 0x7F), 8};
    return uvarint32_of(w);
  }
  // 34 bits.
  [[gnu::always_inline]] static Taken ubitvar_of(uint64_t w) {
    static constexpr uint8_t kExtra[4] = {0, 4, 8, 28};
    const uint32_t extra = kExtra[(w >> 4) & 3];
    const uint64_t high = (w >> 6) & ((uint64_t{1} << extra) - 1);
    return {static_cast<uint32_t>((w & 15) | (high << 4)), 6 + extra};
  }
  // 35 bits.
  [[gnu::always_inline]] static Taken ubitvarfp_of(uint64_t w) {
    uint32_t prefix, width;
    if (w & 1) {
      prefix = 1, width = 2;
    } else if (w & 2) {
      prefix = 2, width = 4;
    } else if (w & 4) {
      prefix = 3, width = 10;
    } else if (w & 8) {
      prefix = 4, width = 17;
    } else {
      prefix = 4, width = 31;
    }
    return {static_cast<uint32_t>((w >> prefix) & ((uint64_t{1} << width) - 1)), prefix + width};
  }
  // Needs 22 bits left; the same value as read_bitcoord.
  float read_bitcoord_unchecked() {
    const uint64_t w = peek_unchecked(22);
    const bool has_int = w & 1, has_frac = w & 2;
    if (!has_int && !has_frac) {
      pos_ += 2;
      return 0.0f;
    }
    uint32_t used = 3;
    float magnitude = 0.0f;
    if (has_int) {
      magnitude = static_cast<float>(((w >> used) & 0x3FFF) + 1);
      used += 14;
    }
    if (has_frac) {
      magnitude += static_cast<float>((w >> used) & 31) / 32.0f;
      used += 5;
    }
    pos_ += used;
    return (w & 4) ? -magnitude : magnitude;
  }
  // Needs 12 bits left; the same value as read_bitnormal.
  float read_bitnormal_unchecked() {
    static constexpr float kNormalStep = 1.0f / 2047.0f;
    const uint64_t w = read_bits_unchecked(12);
    const float value = static_cast<float>(w >> 1) * kNormalStep;
    return (w & 1) ? -value : value;
  }

  // The next n bits (at most 56) without consuming them; bits at or past the end read as zero.
  uint64_t peek_bits(uint32_t n) const {
    const uint64_t rem = remaining();
    if (rem == 0 || n == 0) return 0;
    const uint32_t avail = rem < n ? static_cast<uint32_t>(rem) : n;
    return peek_unchecked(avail);
  }

  // Fills dst; byte j takes bits 8j to 8j+7 from the position. Fewer than L whole bytes left:
  // (8L saturated, rem), position unchanged. L = 0 reads nothing, even at the end.
  Result<void> read_bytes(std::span<uint8_t> dst);

  // Protobuf-style varints read in 8-bit groups at the current (possibly unaligned) position; a
  // group with fewer than 8 bits left fails with (8, rem). The 32-bit form stops after 5 groups
  // (keeping the low 4 bits of the fifth), the 64-bit form and the skip after 10.
  Result<uint32_t> read_uvarint32() {
    if (remaining() >= 40) [[likely]]
      return read_uvarint32_unchecked();
    return read_uvarint32_slow();
  }
  Result<uint64_t> read_uvarint64() {
    if (remaining() >= 64) [[likely]] {
      const uint64_t w = peek_unchecked(64);
      if (const uint64_t stops = ~w & 0x8080808080808080ull)
        return take_short_uvarint64(w, stops);
    }
    return read_uvarint64_slow();
  }
  Result<void> skip_varint() {
    if (remaining() >= 64) [[likely]] {
      if (const uint64_t stops = ~peek_unchecked(64) & 0x8080808080808080ull) {
        pos_ += 8 * ((static_cast<uint64_t>(std::countr_zero(stops)) >> 3) + 1);
        return {};
      }
    }
    return skip_varint_slow();
  }

  // The engine's variable-length unsigned integer: 6 bits whose top two select 0, 4, 8 or 28
  // further bits above the low 4. Fewer than 6 bits: (6, rem) unchanged; a missing extension:
  // (4, 8 or 28, rem) after the first 6 bits.
  Result<uint32_t> read_ubitvar() {
    if (remaining() >= 34) [[likely]]
      return read_ubitvar_unchecked();
    return read_ubitvar_slow();
  }

  // The field-path variant: prefix bits 1 / 01 / 001 / 0001 / 0000 give 2, 4, 10, 17 or 31
  // payload bits. A missing prefix bit: (1, 0); a missing payload: (width, rem).
  Result<uint32_t> read_ubitvarfp() {
    if (remaining() >= 35) [[likely]]
      return read_ubitvarfp_unchecked();
    return read_ubitvarfp_slow();
  }

  // The engine's packed coordinate: integer flag, fraction flag, sign, 14-bit integer part (+1),
  // 5-bit fraction (/32). Flag or sign bit missing: (1, 0); integer: (14, rem); fraction: (5, rem).
  Result<float> read_bitcoord();
  Result<void> skip_bitcoord();
  // Sign bit and 11 magnitude bits scaled by 1/2047. No sign bit: (1, 0); then (11, rem).
  Result<float> read_bitnormal();
  // n bits v as degrees: float(v) * 360 / float(2^n), in single precision. Fails as read_bits.
  Result<float> read_bitangle(uint64_t n);
  // 8-bit groups up to and including the first zero group; non-zero bytes are stored while dst has
  // room and dropped after that. Returns the count stored. End before the zero: (8, rem).
  Result<size_t> read_string_into(std::span<uint8_t> dst);

 private:
  size_t size() const { return static_cast<size_t>(end_ >> 3); }
  [[gnu::always_inline]] uint32_t take(Taken t) {
    pos_ += t.bits;
    return t.value;
  }
  // A varint whose stop flag lies in the 8 bytes of `w` (`stops` holds the clear flags): its value,
  // and the position moved past it.
  [[gnu::always_inline]] uint64_t take_short_uvarint64(uint64_t w, uint64_t stops) {
    const uint32_t groups = (static_cast<uint32_t>(std::countr_zero(stops)) >> 3) + 1;
    uint64_t v = 0;
    for (uint32_t g = 0; g < groups; ++g) v |= ((w >> (8 * g)) & 0x7F) << (7 * g);
    pos_ += 8 * groups;
    return v;
  }
  // The low n bits (n <= 64) from the position; the caller has checked n <= remaining().
  [[gnu::always_inline]] uint64_t peek_unchecked(uint32_t n) const {
    const size_t byte = static_cast<size_t>(pos_ >> 3);
    const uint32_t shift = static_cast<uint32_t>(pos_ & 7);
    uint64_t w = load_word(byte) >> shift;
    // Only when the value really reaches into the ninth byte, which then lies inside the slice.
    if (shift + n > 64) w |= static_cast<uint64_t>(data_[byte + 8]) << (64 - shift);
    return n >= 64 ? w : w & ((uint64_t{1} << n) - 1);
  }
  // Little-endian 8 bytes from `byte`, missing bytes past the slice as zero.
  [[gnu::always_inline]] uint64_t load_word(size_t byte) const {
    uint64_t w = 0;
    if (byte < word_limit_) [[likely]] {
      std::memcpy(&w, data_ + byte, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      return w;
    }
    for (size_t i = 0; byte + i < size(); ++i) w |= static_cast<uint64_t>(data_[byte + i]) << (8 * i);
    return w;
  }
  // One 8-bit varint group; (8, rem) when fewer bits are left.
  Result<uint32_t> read_byte_group() {
    if (remaining() < 8) [[unlikely]]
      return fail(8);
    const size_t byte = static_cast<size_t>(pos_ >> 3);
    const uint32_t shift = static_cast<uint32_t>(pos_ & 7);
    uint32_t v = data_[byte];
    if (shift) v = ((v >> shift) | (static_cast<uint32_t>(data_[byte + 1]) << (8 - shift))) & 0xFF;
    pos_ += 8;
    return v;
  }

  // Group by group, for the last bytes of a buffer and over-long varints.
  Result<uint32_t> read_uvarint32_slow();
  Result<uint64_t> read_uvarint64_slow();
  Result<void> skip_varint_slow();
  Result<uint32_t> read_ubitvar_slow();
  Result<uint32_t> read_ubitvarfp_slow();
  // The UnexpectedEof of a step that needed `needed` bits; kept out of line so hot reads stay small.
  [[gnu::cold, gnu::noinline]] vesk::util::Unexpected<error::Error> fail(uint64_t needed) const;

  const uint8_t* data_ = nullptr;
  // The bytes from which an 8-byte load stays inside the slice: loads at byte < word_limit_.
  size_t word_limit_ = 0;
  uint64_t pos_ = 0;
  uint64_t end_ = 0;
};

}  // namespace zentrel::io::bitreader
