/*
 * Checks saturating_cast and QuantizedFloat: how make turns a bit count, a range and encode flags
 * into stored fields, what the debug text prints, and how read and skip consume a bitstream. make
 * can move a bound or drop a flag before it computes the multipliers, so the set-up cases compare
 * whole structs. The read cases decode hand-written bits and require read and skip to stop at the
 * same bit, or to fail with the same error text.
 */
#include "zentrel/entity/quantized_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zentrel/bit_writer.h"
#include "zentrel/entity/saturating_cast.h"

namespace zentrel::entity::quantized_float {
namespace {

using vesk_test::BitWriter;
// Short aliases for the encode flags. The cases combine them with bitwise or and store them in
// encode_flags.
constexpr int32_t kDown = QuantizedFloat::kRoundDown;
constexpr int32_t kUp = QuantizedFloat::kRoundUp;
constexpr int32_t kZero = QuantizedFloat::kEncodeZeroExactly;
constexpr int32_t kInt = QuantizedFloat::kEncodeIntegersExactly;

// NaN becomes zero, fractions truncate toward zero (3.99 gives 3, -3.99 gives -3), and values
// outside the target type clamp to its bounds. 2147483648.0f is 2^31, one past the int32 maximum,
// so it gives 2147483647. 1e19 lies above the int64 maximum of about 9.22e18 but below the uint64
// one, so only the int64 cast clamps.
TEST(SaturatingCast, ClampsAndMapsNanToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(saturating_cast<uint32_t>(std::nan("")), 0u);
  EXPECT_EQ(saturating_cast<int32_t>(3.99f), 3);
  EXPECT_EQ(saturating_cast<int32_t>(-3.99f), -3);
  EXPECT_EQ(saturating_cast<int32_t>(2147483648.0f), 2147483647);
  EXPECT_EQ(saturating_cast<int32_t>(-2147483648.0f), -2147483647 - 1);
  EXPECT_EQ(saturating_cast<int32_t>(-1e30f), -2147483647 - 1);
  EXPECT_EQ(saturating_cast<int32_t>(2147483647.0), 2147483647);
  EXPECT_EQ(saturating_cast<uint32_t>(-0.5), 0u);
  EXPECT_EQ(saturating_cast<uint32_t>(-inf), 0u);
  EXPECT_EQ(saturating_cast<uint32_t>(4294967295.9), 4294967295u);
  EXPECT_EQ(saturating_cast<uint32_t>(inf), 4294967295u);
  EXPECT_EQ(saturating_cast<int64_t>(1e19), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturating_cast<uint64_t>(1e19), 10000000000000000000ull);
}

// The expected structs list bit_count, encode_flags, low_value, high_value, high_low_mul and
// decode_mul in that order. Round-down lowers high by one step of range / 2^bits: 256 / 256 = 1
// gives 255, and the multiplier 255 / 255 = 1. The straddling case keeps its flag, with multiplier
// 1023 / 200. The integers-exact case keeps its flag and expects high 1.9921875, which is 2 -
// 2/256.
TEST(QuantizedFloat, SetUpExamples) {
  struct Case {
    const char* name;
    int32_t bits;
    float low, high;
    int32_t flags;
    QuantizedFloat expected;
  };
  const Case cases[] = {
      {"plain 8 bits over [0, 1]", 8, 0.0f, 1.0f, 0, {8, 0, 0.0f, 1.0f, 255.0f, 1.0f / 255.0f}},
      {"round-down over [0, 256] is cleared", 8, 0.0f, 256.0f, kDown,
       {8, 0, 0.0f, 255.0f, 1.0f, 1.0f / 255.0f}},
      {"zero-exact straddling zero is kept", 10, -100.0f, 100.0f, kZero,
       {10, kZero, -100.0f, 100.0f, static_cast<float>(1023.0 / 200.0), 1.0f / 1023.0f}},
      {"zero-exact at low 0 becomes round-down, then cleared", 8, 0.0f, 10.0f, kZero,
       // 255 / 9.9609375 = 25.6 overshoots 255 once rounded to single precision, so the
       // multiplier is the first shrunk candidate.
       {8, 0, 0.0f, 9.9609375f, static_cast<float>(255.0 / 9.9609375) * 0.9999f, 1.0f / 255.0f}},
      {"integers-exact over [0, 100]", 8, 0.0f, 100.0f, kInt,
       {8, kInt, 0.0f, 1.9921875f, static_cast<float>(255.0 / 1.9921875), 1.0f / 255.0f}},
  };
  for (const auto& c : cases) {
    const QuantizedFloat q = QuantizedFloat::make(c.bits, c.low, c.high, c.flags);
    // On a mismatch the message prints both debug strings, so every field shows at once.
    EXPECT_EQ(q, c.expected) << c.name << "\n  got      " << q.debug_string() << "\n  expected "
                             << c.expected.debug_string();
  }
  // The multiplier of the straddling range, rounded to single precision.
  EXPECT_FLOAT_EQ(QuantizedFloat::make(10, -100.0f, 100.0f, kZero).high_low_mul, 5.1149998f);

  // Zero-exact with high 0 turns into round-up and moves the low value by one step.
  const QuantizedFloat up = QuantizedFloat::make(8, -10.0f, 0.0f, kZero);
  // One step here is 10 / 2^8 = 0.0390625, so low goes from -10 to -9.9609375.
  EXPECT_EQ(up.low_value, -9.9609375f);
  EXPECT_EQ(up.high_value, 0.0f);
  EXPECT_EQ(up.encode_flags & kZero, 0);

  // 31 bits: 2^31 steps as a positive count; the round-down offset shrinks the range.
  const QuantizedFloat wide = QuantizedFloat::make(31, 0.0f, 4096.0f, kDown | kUp);
  // With both round flags set, high drops by one step of 4096 / 2^31, and decode_mul must come out
  // as exactly 1 / 2^31.
  EXPECT_EQ(wide.bit_count, 31);
  EXPECT_EQ(wide.high_value, 4096.0f - 4096.0f / 2147483648.0f);
  EXPECT_EQ(wide.decode_mul, 1.0f / 2147483648.0f);

  // Absent parameters count as zero; a zero range takes the largest step count as multiplier.
  const QuantizedFloat empty = QuantizedFloat::make(4, std::nullopt, std::nullopt, std::nullopt);
  // The multiplier is 2^4 - 1 = 15 and decode_mul is 1/15.
  EXPECT_EQ(empty, (QuantizedFloat{4, 0, 0.0f, 0.0f, 15.0f, 1.0f / 15.0f}));
}

// Floats print with at least one decimal place, and 1/255 prints as 0.003921569.
TEST(QuantizedFloat, DebugText) {
  EXPECT_EQ(QuantizedFloat::make(8, 0.0f, 1.0f, 0).debug_string(),
            "QuantizedFloat { bit_count: 8, encode_flags: 0, low_value: 0.0, high_value: 1.0, "
            "high_low_mul: 255.0, decode_mul: 0.003921569 }");
}

// With all three flags set, a leading 1 gives the low value, 0 1 gives the high value and 0 0 1
// gives zero. With only zero-exact set, a single 1 bit gives zero. When every flag bit is 0,
// bit_count raw bits follow and decode to low + (high - low) * (decode_mul * raw). For example,
// raw 63 of 6 bits gives -1 + 3 * 1 = 2.
TEST(QuantizedFloat, ReadAndSkip) {
  struct Case {
    const char* name;
    QuantizedFloat q;
    BitWriter bits;
    float value;
    uint64_t consumed;
  };
  const QuantizedFloat unit = QuantizedFloat::make(8, 0.0f, 1.0f, 0);
  const QuantizedFloat zero_exact = QuantizedFloat::make(10, -100.0f, 100.0f, kZero);
  // Built field by field rather than through make, so all three flags stay set as written. Its
  // multiplier 21 is 63 / 3 for the range from -1 to 2.
  const QuantizedFloat all_flags{6, kDown | kUp | kZero, -1.0f, 2.0f, 21.0f, 1.0f / 63.0f};
  const Case cases[] = {
      {"raw 255 is the high value", unit, BitWriter().bits(255, 8), 1.0f, 8},
      {"raw 0 is the low value", unit, BitWriter().bits(0, 8), 0.0f, 8},
      {"raw 51", unit, BitWriter().bits(51, 8), 0.0f + 1.0f * (unit.decode_mul * 51.0f), 8},
      {"zero flag set", zero_exact, BitWriter().bit(1), 0.0f, 1},
      {"zero flag clear, raw 511", zero_exact, BitWriter().bit(0).bits(511, 10),
       -100.0f + 200.0f * (zero_exact.decode_mul * 511.0f), 11},
      {"low flag", all_flags, BitWriter().bit(1), -1.0f, 1},
      {"high flag", all_flags, BitWriter().bit(0).bit(1), 2.0f, 2},
      {"zero flag after the others", all_flags, BitWriter().code("0 0 1"), 0.0f, 3},
      {"no flag", all_flags, BitWriter().code("0 0 0").bits(63, 6), 2.0f, 9},
  };
  for (const auto& c : cases) {
    // Two readers over the same bytes, one for read and one for skip, so the bit position each
    // reaches can be checked against consumed.
    io::bitreader::BitReader read(c.bits.data()), skip(c.bits.data());
    auto v = c.q.read(read);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
    EXPECT_EQ(read.position(), c.consumed) << c.name;
    ASSERT_TRUE(c.q.skip(skip)) << c.name;
    EXPECT_EQ(skip.position(), c.consumed) << c.name;
  }
  // -100 + 200 * (511 / 1023) is about -0.098: why the zero flag is kept.
  EXPECT_NEAR(-100.0f + 200.0f * (zero_exact.decode_mul * 511.0f), -0.0977f, 1e-4);
}

// In the first case, the one-byte input read from bit 8 has nothing left for the zero flag. Read
// from bit 0, the flag takes one bit and leaves 7 of the 10 value bits. The plain 12-bit value
// finds only 8 bits.
TEST(QuantizedFloat, ReadFailures) {
  struct Case {
    const char* name;
    QuantizedFloat q;
    BitWriter bits;
    uint64_t start;
    const char* text;
  };
  const QuantizedFloat zero_exact = QuantizedFloat::make(10, -100.0f, 100.0f, kZero);
  const Case cases[] = {
      {"flag bit missing", zero_exact, BitWriter().byte(0), 8,
       "unexpected end of data: needed 1 bits, have 0"},
      {"value bits missing", zero_exact, BitWriter().byte(0), 0,
       "unexpected end of data: needed 10 bits, have 7"},
      {"plain value bits missing", QuantizedFloat::make(12, 0.0f, 1.0f, 0), BitWriter().byte(0), 0,
       "unexpected end of data: needed 12 bits, have 8"},
  };
  for (const auto& c : cases) {
    io::bitreader::BitReader read(c.bits.data()), skip(c.bits.data());
    ASSERT_TRUE(read.skip_bits(c.start) && skip.skip_bits(c.start));
    auto v = c.q.read(read);
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error().to_string(), c.text) << c.name;
    auto s = c.q.skip(skip);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().to_string(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace zentrel::entity::quantized_float
