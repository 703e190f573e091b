// The engine's quantized floats: an unsigned integer of a few bits standing for a point of
// [low, high], with optional flag bits marking the exact low value, high value or zero.
//
// The parameters from the send tables are normalised exactly as the engine's encoder normalises
// them, so that range, step and flags agree with the sender bit for bit; all of that happens once
// per field definition, and reading a value costs at most three flag bits, one read and three
// single-precision operations.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::quantized_float {

using io::bitreader::BitReader;

struct QuantizedFloat {
  // Encode-flag bits (the engine's QFE_* flags).
  static constexpr int32_t kRoundDown = 1;        // one bit can mark exactly the low value
  static constexpr int32_t kRoundUp = 2;          // one bit can mark exactly the high value
  static constexpr int32_t kEncodeZeroExactly = 4;
  static constexpr int32_t kEncodeIntegersExactly = 8;

  int32_t bit_count = 0;
  int32_t encode_flags = 0;  // after set-up only the flags the reader still needs remain
  float low_value = 0.0f;
  float high_value = 0.0f;
  float high_low_mul = 0.0f;  // values to steps; part of the set-up checks, unused by reading
  float decode_mul = 0.0f;    // 1 / (2^bit_count - 1)

  // Normalises the send-table parameters; bit_count must be 1 to 31. Absent values count as 0.
  static QuantizedFloat make(int32_t bit_count, std::optional<float> low_value,
                             std::optional<float> high_value, std::optional<int32_t> encode_flags);

  // One value: the flag bits that remain (low, high, zero; the first 1 decides), else
  // bit_count bits scaled into the range. A missing flag bit: (1, 0); value bits: (bit_count, rem).
  Result<float> read(BitReader& reader) const {
    if (encode_flags & (kRoundDown | kRoundUp | kEncodeZeroExactly)) [[unlikely]] {
      VESK_TRY_ASSIGN(const std::optional<float> exact, read_flags(reader));
      if (exact) return *exact;
    }
    VESK_TRY_ASSIGN(const uint64_t v, reader.read_bits(static_cast<uint32_t>(bit_count)));
    return low_value + (high_value - low_value) * (decode_mul * static_cast<float>(v));
  }
  // The most bits read() can take: the remaining flag bits and the value bits.
  uint64_t max_bits() const {
    return static_cast<uint64_t>(std::popcount(static_cast<uint32_t>(
               encode_flags & (kRoundDown | kRoundUp | kEncodeZeroExactly)))) +
           static_cast<uint64_t>(bit_count);
  }
  // read() for a caller that has checked max_bits() against the bits left (bit_count 0 to 64).
  [[gnu::always_inline]] float read_unchecked(BitReader& reader) const {
    if (encode_flags & (kRoundDown | kRoundUp | kEncodeZeroExactly)) [[unlikely]] {
      if ((encode_flags & kRoundDown) && reader.read_bit_unchecked()) return low_value;
      if ((encode_flags & kRoundUp) && reader.read_bit_unchecked()) return high_value;
      if ((encode_flags & kEncodeZeroExactly) && reader.read_bit_unchecked()) return 0.0f;
    }
    const uint64_t v = reader.read_bits_unchecked(static_cast<uint32_t>(bit_count));
    return low_value + (high_value - low_value) * (decode_mul * static_cast<float>(v));
  }
  // Consumes exactly the bits read() consumes.
  Result<void> skip(BitReader& reader) const {
    if (encode_flags & (kRoundDown | kRoundUp | kEncodeZeroExactly)) [[unlikely]] {
      VESK_TRY_ASSIGN(const std::optional<float> exact, read_flags(reader));
      if (exact) return {};
    }
    return reader.skip_bits(static_cast<uint32_t>(bit_count));
  }

  // "QuantizedFloat { bit_count: 8, encode_flags: 0, low_value: 0.0, ... }"
  std::string debug_string() const;

  bool operator==(const QuantizedFloat&) const = default;

 private:
  // The exact value chosen by the first set flag bit, or none when all flag bits are 0.
  Result<std::optional<float>> read_flags(BitReader& reader) const;
};

}  // namespace zentrel::entity::quantized_float
