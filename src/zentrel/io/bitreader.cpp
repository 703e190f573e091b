/*
 * Implements the bit reads kept out of line. These are copies of whole bytes from any bit offset,
 * and the varint and bit-varint decoders that the header's fast paths fall back on near the end of
 * the slice. They also cover the engine's coordinate, normal, angle and string forms. Each read
 * checks remaining() before it touches a byte, either once up front or at each step through
 * read_bit, read_bits and read_byte_group. A successful read moves pos_ by exactly the bits it
 * consumed, and any shortfall goes through fail().
 */
#include "zentrel/io/bitreader.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentrel::io::bitreader {

// Pairs the bits the failing step needed with remaining() at that moment, so the error reads as
// (needed, have).
vesk::util::Unexpected<error::Error> BitReader::fail(uint64_t needed) const {
  return vesk::util::unexpected(error::Error::eof(needed, remaining()));
}

Result<void> BitReader::read_bytes(std::span<uint8_t> dst) {
  const uint64_t count = dst.size();
  if (count == 0) return {};
  // Dividing the bits left, rather than multiplying count, keeps the test from overflowing; for
  // example, 20 bits left allows 2 whole bytes, so a 3-byte dst fails.
  if (remaining() / 8 < count) {
    // The reported need saturates at the maximum when count * 8 would wrap.
    const uint64_t needed =
        count > std::numeric_limits<uint64_t>::max() / 8 ? std::numeric_limits<uint64_t>::max()
                                                         : count * 8;
    return fail(needed);
  }
  const size_t byte = static_cast<size_t>(pos_ >> 3);
  const uint32_t shift = static_cast<uint32_t>(pos_ & 7);
  // On a byte boundary the output is the source bytes unchanged.
  if (shift == 0) {
    std::memcpy(dst.data(), data_ + byte, dst.size());
  } else {
    // Unaligned: output byte j is (b[j] >> shift) | (b[j + 1] << (8 - shift)), so a run of output
    // bytes is the little-endian words loaded at j and j + 1 shifted towards each other. The whole
    // run was checked above and, with shift > 0, its last bit lies in byte `byte + count`: every
    // load below ends at or before that byte.
    const uint8_t* src = data_ + byte;
    uint8_t* out = dst.data();
    size_t left = dst.size();
#if defined(__SSE2__)
    // Each 64-bit lane shifts on its own, but the bits that lo loses at a lane's top come back
    // from hi, which is the same data one byte later, so output byte j depends only on source
    // bytes j and j + 1.
    const __m128i right = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i left_shift = _mm_cvtsi32_si128(static_cast<int>(8 - shift));
    for (; left >= 16; left -= 16, src += 16, out += 16) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(_mm_srl_epi64(lo, right), _mm_sll_epi64(hi, left_shift)));
    }
    // Only with at least 16 output bytes can the step back of 16 - left stay inside dst; for
    // example, 20 bytes write 0..15 in the loop, then rewrite bytes 4..19 here.
    if (left > 0 && dst.size() >= 16) {
      // The last 16 bytes once more, overlapping bytes already written with the same values.
      src -= 16 - left, out -= 16 - left, left = 0;
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(_mm_srl_epi64(lo, right), _mm_sll_epi64(hi, left_shift)));
    }
#endif
    // These steps handle what the vector loop left, or the whole run without SSE2; swapping on
    // big-endian hosts makes the shifts act in little-endian byte order.
    for (; left >= 8; left -= 8, src += 8, out += 8) {
      uint64_t lo, hi;
      std::memcpy(&lo, src, 8);
      std::memcpy(&hi, src + 1, 8);
      if constexpr (std::endian::native == std::endian::big) {
        lo = __builtin_bswap64(lo);
        hi = __builtin_bswap64(hi);
      }
      uint64_t w = (lo >> shift) | (hi << (8 - shift));
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      std::memcpy(out, &w, 8);
    }
    // Fewer than 8 bytes remain; src[i + 1] still lies within the byte range checked above.
    for (size_t i = 0; i < left; ++i)
      out[i] = static_cast<uint8_t>((src[i] >> shift) | (src[i + 1] << (8 - shift)));
  }
  // This cannot overflow, because count is at most remaining() / 8.
  pos_ += count * 8;
  return {};
}

// Groups are read one at a time; for example, 0x96 then 0x01 give 0x16 | (1 << 7) = 150 after 16
// bits.
Result<uint32_t> BitReader::read_uvarint32_slow() {
  uint32_t result = 0;
  for (uint32_t group = 0; group < 4; ++group) {
    VESK_TRY_ASSIGN(const uint32_t byte, read_byte_group());
    result |= (byte & 0x7F) << (7 * group);
    if (!(byte & 0x80)) return result;
  }
  // The fifth group ends the value whatever its flag; only its low 4 bits fit.
  VESK_TRY_ASSIGN(const uint32_t last, read_byte_group());
  return result | (last << 28);
}

// Stops at the first clear flag or after 10 groups, leaving any further group unread; a failed
// group leaves the groups before it consumed.
Result<uint64_t> BitReader::read_uvarint64_slow() {
  uint64_t result = 0;
  for (uint32_t group = 0; group < 10; ++group) {
    VESK_TRY_ASSIGN(const uint64_t byte, read_byte_group());
    result |= (byte & 0x7F) << (7 * group);
    if (!(byte & 0x80)) break;
  }
  return result;
}

// Uses the same group limit as read_uvarint64_slow, discarding the payloads.
Result<void> BitReader::skip_varint_slow() {
  for (uint32_t group = 0; group < 10; ++group) {
    VESK_TRY_ASSIGN(const uint32_t byte, read_byte_group());
    if (!(byte & 0x80)) break;
  }
  return {};
}

Result<uint32_t> BitReader::read_ubitvar_slow() {
  VESK_TRY_ASSIGN(const uint64_t g, read_bits(6));
  static constexpr uint32_t kExtra[4] = {0, 4, 8, 28};
  // g >> 4 is the top two of the 6 bits; for example, g = 0b100101 selects 8 extra bits, giving 5
  // | (x << 4).
  const uint32_t extra = kExtra[g >> 4];
  if (extra == 0) return static_cast<uint32_t>(g);
  VESK_TRY_ASSIGN(const uint64_t x, read_bits(extra));
  return static_cast<uint32_t>((g & 15) | (x << 4));
}

// The first set flag among four picks the width; for example, bits 0 then 1 give width 4 after a
// 2-bit prefix, and four clear flags give 31.
Result<uint32_t> BitReader::read_ubitvarfp_slow() {
  static constexpr uint32_t kWidths[5] = {2, 4, 10, 17, 31};
  uint32_t width = kWidths[4];
  for (uint32_t i = 0; i < 4; ++i) {
    VESK_TRY_ASSIGN(const bool bit, read_bit());
    if (bit) {
      width = kWidths[i];
      break;
    }
  }
  VESK_TRY_ASSIGN(const uint64_t v, read_bits(width));
  return static_cast<uint32_t>(v);
}

Result<float> BitReader::read_bitcoord() {
  // Room for the longest form: decode flags, sign and parts from one word.
  if (remaining() >= 22) [[likely]]
    return read_bitcoord_unchecked();
  VESK_TRY_ASSIGN(const bool has_int, read_bit());
  VESK_TRY_ASSIGN(const bool has_frac, read_bit());
  // Both flags clear take 2 bits and no sign bit.
  if (!has_int && !has_frac) return 0.0f;
  VESK_TRY_ASSIGN(const bool negative, read_bit());
  float magnitude = 0.0f;
  if (has_int) {
    VESK_TRY_ASSIGN(const uint64_t i, read_bits(14));
    // The integer part is stored minus one; for example, 0 with fraction 16 gives 1.5.
    magnitude = static_cast<float>(i + 1);
  }
  if (has_frac) {
    VESK_TRY_ASSIGN(const uint64_t f, read_bits(5));
    magnitude += static_cast<float>(f) / 32.0f;
  }
  return negative ? -magnitude : magnitude;
}

Result<void> BitReader::skip_bitcoord() {
  if (remaining() >= 22) [[likely]] {
    const uint64_t w = peek_unchecked(3);
    if (!(w & 3)) {
      pos_ += 2;
    } else {
      // Both flags set moves 3 + 14 + 5 = 22 bits.
      pos_ += 3 + ((w & 1) ? 14 : 0) + ((w & 2) ? 5 : 0);
    }
    return {};
  }
  VESK_TRY_ASSIGN(const bool has_int, read_bit());
  VESK_TRY_ASSIGN(const bool has_frac, read_bit());
  if (!has_int && !has_frac) return {};
  VESK_TRY(read_bit());
  if (has_int) VESK_TRY(read_bits(14));
  if (has_frac) VESK_TRY(read_bits(5));
  return {};
}

Result<float> BitReader::read_bitnormal() {
  // The engine's normal resolution: 11 bits over [0, 1].
  static constexpr float kNormalStep = 1.0f / 2047.0f;
  VESK_TRY_ASSIGN(const bool negative, read_bit());
  VESK_TRY_ASSIGN(const uint64_t m, read_bits(11));
  // A magnitude of 2047 gives 1.0.
  const float value = static_cast<float>(m) * kNormalStep;
  return negative ? -value : value;
}

Result<float> BitReader::read_bitangle(uint64_t n) {
  VESK_TRY_ASSIGN(const uint64_t v, read_bits(n));
  // For example, n = 8 and v = 64 give 64 * 360 / 256 = 90.0.
  return static_cast<float>(v) * 360.0f / std::ldexp(1.0f, static_cast<int>(n));
}

Result<size_t> BitReader::read_string_into(std::span<uint8_t> dst) {
  size_t stored = 0;
  for (;;) {
    VESK_TRY_ASSIGN(const uint32_t byte, read_byte_group());
    if (byte == 0) return stored;
    // Bytes beyond dst are still consumed but dropped, so the result never exceeds dst.size(); on
    // failure, the groups read and the bytes stored stay.
    if (stored < dst.size()) dst[stored++] = static_cast<uint8_t>(byte);
  }
}

}  // namespace zentrel::io::bitreader
