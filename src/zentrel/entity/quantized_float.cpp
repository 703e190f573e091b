#include "zentrel/entity/quantized_float.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "zentrel/entity/saturating_cast.h"

namespace zentrel::entity::quantized_float {

namespace {

constexpr int32_t kZero = QuantizedFloat::kEncodeZeroExactly;
constexpr int32_t kIntegers = QuantizedFloat::kEncodeIntegersExactly;

// Shortest text that reads back as the same float, always with a point or an exponent.
std::string format_float(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  std::string text(buf, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The multiplier passes when range * m (in double precision) stays within the largest step both
// as a double and after truncation to an unsigned 32-bit count.
bool multiplier_fits(float range, float m, uint32_t max) {
  const double product = static_cast<double>(range) * static_cast<double>(m);
  if (std::isnan(product) || product > static_cast<double>(max)) return false;
  return saturating_cast<uint32_t>(product) <= max;
}

}  // namespace

QuantizedFloat QuantizedFloat::make(int32_t bit_count, std::optional<float> low_value,
                                    std::optional<float> high_value,
                                    std::optional<int32_t> encode_flags) {
  // Callers pass 1 to 31; the clamp only keeps other values from shifting out of range.
  int32_t bits = std::clamp(bit_count, 1, 31);
  float low = low_value.value_or(0.0f);
  float high = high_value.value_or(0.0f);
  int32_t flags = encode_flags.value_or(0);
  uint32_t steps = uint32_t{1} << bits;

  if (flags != 0) {
    // A flag is pointless when the range already makes its value exact.
    if (low == 0.0f) {
      if ((flags & kRoundDown) || ((flags & kRoundUp) && high == 0.0f)) flags &= ~kZero;
      if (flags & kZero) flags = (flags & ~kZero) | kRoundDown;
    } else if ((flags & kRoundUp) && high == 0.0f) {
      flags &= ~kZero;
    }
    if (!(low < 0.0f && 0.0f < high)) {
      if ((flags & kZero) && high == 0.0f) flags |= kRoundUp;
      flags &= ~kZero;
    }
    if (flags & kIntegers) flags &= ~(kRoundDown | kRoundUp | kZero);

    // The flagged end gets its own bit, so the steps cover the range less one step.
    const float offset = (high - low) / static_cast<float>(steps);
    if (flags & kRoundDown) {
      high -= offset;
    } else if (flags & kRoundUp) {
      low += offset;
    }

    if (flags & kIntegers) {
      // Low minus high, in wrapping 32-bit arithmetic like the engine's ints.
      int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(saturating_cast<int32_t>(low)) -
                                           static_cast<uint32_t>(saturating_cast<int32_t>(high)));
      if (delta < 1) delta = 1;
      const uint64_t true_range = uint64_t{1} << std::bit_width(static_cast<uint32_t>(delta));
      while ((uint64_t{1} << bits) < true_range) ++bits;
      steps = uint32_t{1} << bits;
      const float range_f = static_cast<float>(true_range);
      high = (low + range_f) - range_f / static_cast<float>(steps);
    }
  }

  const float range = high - low;
  const uint32_t max = static_cast<uint32_t>((uint64_t{1} << bits) - 1);
  const float m0 = static_cast<float>(static_cast<double>(max) / static_cast<double>(range));
  float mul = std::fabs(range) <= 0.001f ? static_cast<float>(max) : m0;
  if (!multiplier_fits(range, mul, max)) {
    mul = m0 * 0.7f;
    for (const float shrink : {0.9999f, 0.99f, 0.9f, 0.8f}) {
      if (multiplier_fits(range, m0 * shrink, max)) {
        mul = m0 * shrink;
        break;
      }
    }
  }
  const float decode_mul = 1.0f / static_cast<float>(steps - 1);

  // Drop the flags whose value the plain steps already hit exactly.
  auto round_trip = [&](float v) {
    const int32_t q = saturating_cast<int32_t>((v - low) * mul);
    return low + range * (decode_mul * static_cast<float>(q));
  };
  if ((flags & kRoundDown) && round_trip(std::min(low, high)) == low) flags &= ~kRoundDown;
  if ((flags & kRoundUp) && round_trip(std::max(low, high)) == high) flags &= ~kRoundUp;
  if (flags & kZero) {
    const float zero = low > 0.0f ? low : (high < 0.0f ? high : 0.0f);
    if (round_trip(zero) == 0.0f) flags &= ~kZero;
  }

  return QuantizedFloat{bits, flags, low, high, mul, decode_mul};
}

Result<std::optional<float>> QuantizedFloat::read_flags(BitReader& reader) const {
  if (encode_flags & kRoundDown) {
    VESK_TRY_ASSIGN(const bool set, reader.read_bit());
    if (set) return std::optional<float>(low_value);
  }
  if (encode_flags & kRoundUp) {
    VESK_TRY_ASSIGN(const bool set, reader.read_bit());
    if (set) return std::optional<float>(high_value);
  }
  if (encode_flags & kZero) {
    VESK_TRY_ASSIGN(const bool set, reader.read_bit());
    if (set) return std::optional<float>(0.0f);
  }
  return std::optional<float>();
}

std::string QuantizedFloat::debug_string() const {
  return "QuantizedFloat { bit_count: " + std::to_string(bit_count) +
         ", encode_flags: " + std::to_string(encode_flags) +
         ", low_value: " + format_float(low_value) + ", high_value: " + format_float(high_value) +
         ", high_low_mul: " + format_float(high_low_mul) +
         ", decode_mul: " + format_float(decode_mul) + " }";
}

}  // namespace zentrel::entity::quantized_float
