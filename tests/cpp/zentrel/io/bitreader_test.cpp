/*
 * Tests the bit reader against hand-worked values and bit-by-bit references. It covers raw bit
 * reads at every position and width, byte runs at every alignment, 32- and 64-bit varints, the
 * ubitvar and ubitvarfp forms, coordinate, normal and angle floats, zero-terminated strings, and
 * the exact error text and position of each failing read. Inputs come either from literal bytes or
 * from the test BitWriter, usually both with exactly the encoded bits and with extra zero padding.
 * The reader reads in one word when enough bits remain and step by step near the end, and both
 * routes must give the same value and position.
 */
#include "zentrel/io/bitreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zentrel/bit_writer.h"

namespace zentrel::io::bitreader {
namespace {

using Bytes = std::vector<uint8_t>;
using vesk_test::BitWriter;

// EXPECT rather than ASSERT, so a start past the end is reported and the reader is still returned
// at position 0 onward.
BitReader reader_at(const Bytes& bytes, uint64_t start) {
  BitReader r(bytes);
  EXPECT_TRUE(r.skip_bits(start));
  return r;
}

TEST(BitReader, ReadBitsEdgeCases) {
  const Bytes nine = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x1F};
  {
    BitReader r(nine);
    // Little-endian: the first byte, 0x01, becomes the lowest byte of the value.
    EXPECT_EQ(*r.read_bits(64), 0xEFCDAB8967452301ull);
    EXPECT_EQ(r.position(), 64u);
    // 0 bits at the very end: 0, nothing consumed.
    EXPECT_TRUE(r.skip_bits(8));
    EXPECT_EQ(*r.read_bits(0), 0u);
    EXPECT_EQ(r.position(), 72u);
  }
  {
    // A 64-bit read at position 5 takes its top 5 bits from the ninth byte.
    BitReader r = reader_at(nine, 5);
    // Bits 5..63 of the first eight bytes shift down to 0..58, and the low 5 bits of 0x1F fill
    // bits 59..63.
    const uint64_t expected = (0xEFCDAB8967452301ull >> 5) | (uint64_t{0x1F} << 59);
    EXPECT_EQ(*r.read_bits(64), expected);
    EXPECT_EQ(r.position(), 69u);
  }
  {
    // Bits within a byte, lowest first; values spanning bytes are little-endian.
    const Bytes b = {0b10110100, 0b00000011};
    BitReader r(b);
    // Byte 0 holds bits 0..7 as 0,0,1,0,1,1,0,1. The first two give 0 and the next three give
    // 1,0,1 = 0b101. The last five are 1,0,1 from byte 0 followed by 1,1 from byte 1, which gives
    // 0b11101.
    EXPECT_EQ(*r.read_bits(2), 0b00u);
    EXPECT_EQ(*r.read_bits(3), 0b101u);
    EXPECT_EQ(*r.read_bits(5), 0b11101u);
    // 16 bits minus the 10 read leaves 6.
    EXPECT_EQ(r.remaining(), 6u);
  }
}

// Every read matches a bit-by-bit reference at every position and width.
TEST(BitReader, ReadBitsMatchesReference) {
  std::mt19937_64 rng(7);
  Bytes data(40);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  auto reference = [&](uint64_t pos, uint32_t n) {
    uint64_t v = 0;
    // Bit k of the value is bit (pos+k) % 8 of byte (pos+k) / 8.
    for (uint32_t k = 0; k < n; ++k) v |= uint64_t{(data[(pos + k) / 8] >> ((pos + k) % 8)) & 1u} << k;
    return v;
  };
  // pos runs to 320 inclusive and n to 64, so reads that end exactly at the end and reads that
  // pass it by one bit both occur.
  for (uint64_t pos = 0; pos <= data.size() * 8; ++pos) {
    for (uint32_t n = 0; n <= 64; ++n) {
      BitReader r = reader_at(data, pos);
      auto v = r.read_bits(n);
      if (pos + n <= data.size() * 8) {
        ASSERT_TRUE(v) << pos << " " << n;
        ASSERT_EQ(*v, reference(pos, n)) << pos << " " << n;
        ASSERT_EQ(r.position(), pos + n);
      } else {
        // A failing read leaves the position where it started.
        ASSERT_FALSE(v);
        ASSERT_EQ(r.position(), pos);
      }
    }
  }
}

TEST(BitReader, ReadBytes) {
  const Bytes src = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
  {
    BitReader r(src);
    Bytes out(3);
    ASSERT_TRUE(r.read_bytes(out));
    EXPECT_EQ(out, (Bytes{0x12, 0x34, 0x56}));
    EXPECT_EQ(r.position(), 24u);
  }
  // Unaligned: each byte joins the high part of one byte and the low part of the next; runs
  // longer than a word go through the block path.
  for (uint64_t start = 1; start < 8; ++start) {
    for (size_t len = 0; len <= 11; ++len) {
      BitReader r = reader_at(src, start);
      BitReader bitwise = reader_at(src, start);
      Bytes out(len);
      ASSERT_TRUE(r.read_bytes(out));
      for (size_t j = 0; j < len; ++j) EXPECT_EQ(out[j], *bitwise.read_bits(8)) << start << " " << j;
      EXPECT_EQ(r.position(), start + 8 * len);
    }
  }
  // Every bit offset and length up to five words, in a slice that ends with the run (so the last
  // load of the block paths touches the last byte) and in one with bytes to spare; one byte more
  // than the slice holds fails without moving.
  std::mt19937_64 rng(11);
  for (uint32_t shift = 0; shift < 8; ++shift) {
    for (size_t len = 0; len <= 40; ++len) {
      for (size_t spare : {size_t{0}, size_t{9}}) {
        // Just enough bytes for shift + 8·len bits, plus spare. For shift 3 and len 2, that is (3
        // + 16 + 7) / 8 = 3 bytes.
        Bytes data((shift + 8 * len + 7) / 8 + spare);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        BitReader r = reader_at(data, shift);
        BitReader bitwise = reader_at(data, shift);
        Bytes out(len);
        ASSERT_TRUE(r.read_bytes(out)) << shift << " " << len;
        for (size_t j = 0; j < len; ++j)
          ASSERT_EQ(out[j], *bitwise.read_bits(8)) << shift << " " << len << " " << j;
        ASSERT_EQ(r.position(), shift + 8 * len);
        // With no spare bytes, len + 1 bytes need 8 more bits than remain.
        if (spare == 0) {
          BitReader over = reader_at(data, shift);
          Bytes more(len + 1);
          ASSERT_FALSE(over.read_bytes(more));
          ASSERT_EQ(over.position(), shift);
        }
      }
    }
  }
  {
    // L = 0 succeeds at the very end.
    BitReader r = reader_at(src, 96);
    Bytes none;
    EXPECT_TRUE(r.read_bytes(none));
  }
}

TEST(BitReader, Varints) {
  const Bytes max32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  {
    BitReader r(max32);
    // Four groups of 7 bits plus 4 bits of 0x0F give 32 one bits in 40 bits.
    EXPECT_EQ(*r.read_uvarint32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.position(), 40u);
  }
  const Bytes ten = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  {
    // The 32-bit form stops after five groups and keeps only the fifth's low 4 bits.
    BitReader r(ten);
    EXPECT_EQ(*r.read_uvarint32(), 0xFFFFFFFFu);
    // 80 bits minus the five groups read leaves 40.
    EXPECT_EQ(r.remaining(), 40u);
  }
  {
    BitReader r(ten);
    // Nine 0xFF groups give 63 one bits, and the low bit of 0x01 gives the 64th.
    EXPECT_EQ(*r.read_uvarint64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(r.remaining(), 0u);
  }
  {
    BitReader r(ten);
    EXPECT_TRUE(r.skip_varint());
    EXPECT_EQ(r.remaining(), 0u);
  }
  // The one-word path (plenty of bits left) and the group-by-group path agree, at every shift.
  for (uint64_t v : {0ull, 1ull, 127ull, 128ull, 300ull, 16383ull, 1ull << 31, 0xFFFFFFFFull, 1ull << 35,
                     0x7FFFFFFFFFFFFFFFull, ~0ull}) {
    for (uint32_t shift = 0; shift < 8; ++shift) {
      BitWriter tight, padded;
      // tight holds shift zero bits and the varint only; padded adds 64 zero bits so the reader
      // can take its one-word path.
      tight.bits(0, shift).varint(v);
      padded.bits(0, shift).varint(v).bits(0, 64);
      for (const BitWriter* w : {&tight, &padded}) {
        BitReader a(w->data()), b(w->data()), c(w->data());
        ASSERT_TRUE(a.skip_bits(shift) && b.skip_bits(shift) && c.skip_bits(shift));
        EXPECT_EQ(*a.read_uvarint64(), v);
        EXPECT_EQ(a.position(), tight.size_bits());
        EXPECT_TRUE(c.skip_varint());
        EXPECT_EQ(c.position(), tight.size_bits());
        const uint32_t v32 = *b.read_uvarint32();
        // The 32-bit form reads at most five groups. For ~0, encoded in ten groups, it stops at
        // shift + 40.
        const uint64_t groups32 = std::min<uint64_t>((tight.size_bits() - shift) / 8, 5);
        EXPECT_EQ(b.position(), shift + 8 * groups32) << v;
        // Only values that fit 32 bits are compared; for wider values only the position is
        // checked.
        if (v <= 0xFFFFFFFFull) {
          EXPECT_EQ(v32, v);
        }
      }
    }
  }
  {
    // Groups at an unaligned position.
    BitWriter w;
    w.bits(0b101, 3).varint(300).varint(1);
    BitReader r(w.data());
    EXPECT_EQ(*r.read_bits(3), 0b101u);
    EXPECT_EQ(*r.read_uvarint32(), 300u);
    EXPECT_EQ(*r.read_uvarint64(), 1u);
    // 3 bits, then 16 for 300 (two groups), then 8 for 1, gives 27.
    EXPECT_EQ(r.position(), 27u);
  }
}

// The one-word 32-bit varint form against a group-by-group reference, on random words and on
// random words with every group count forced through the flags.
TEST(BitReader, Uvarint32OfWordMatchesGroups) {
  // Reads up to five little-endian groups from the word. The fifth is taken without looking at its
  // flag, and the uint32 shift by 28 keeps only its low 4 bits. The result pairs the value with
  // the bits consumed.
  auto reference = [](uint64_t w) {
    uint32_t v = 0;
    for (uint32_t g = 0; g < 5; ++g) {
      const uint32_t byte = static_cast<uint32_t>(w >> (8 * g)) & 0xFF;
      if (g == 4) return BitReader::Taken{v | (byte << 28), 40};
      v |= (byte & 0x7F) << (7 * g);
      if (!(byte & 0x80)) return BitReader::Taken{v, 8 * (g + 1)};
    }
    return BitReader::Taken{v, 40};
  };
  std::mt19937_64 rng(5);
  for (uint32_t i = 0; i < 100000; ++i) {
    uint64_t w = rng();
    const uint32_t groups = i % 6;  // 0: flags left as drawn
    if (groups) {
      // Sets the continuation flag on every group before the last one forced.
      for (uint32_t g = 0; g + 1 < groups; ++g) w |= uint64_t{0x80} << (8 * g);
      // Clears the flag on the last group unless it is the fifth. For example, groups 3 sets bit 7
      // of bytes 0 and 1 and clears it in byte 2, giving 24 bits.
      if (groups < 5) w &= ~(uint64_t{0x80} << (8 * (groups - 1)));
    }
    const auto want = reference(w);
    const auto got = BitReader::uvarint32_of(w);
    ASSERT_EQ(got.value, want.value) << std::hex << w;
    ASSERT_EQ(got.bits, want.bits) << std::hex << w;
    if (groups) {
      ASSERT_EQ(got.bits, 8 * groups) << std::hex << w;
    }
  }
}

TEST(BitReader, Ubitvar) {
  struct Case {
    const char* name;
    BitWriter bits;
    uint32_t value;
    uint64_t consumed;
  };
  // The 6-bit header's top two bits choose an extension of 0, 4, 8 or 28 bits, which goes above
  // the header's low 4 bits. For example, 21 = 0b010101 selects 4 bits, and 2 << 4 | 5 = 37 after
  // 10 bits.
  const Case cases[] = {
      {"value 5", BitWriter().bits(5, 6), 5, 6},
      {"top bits 1", BitWriter().bits(21, 6).bits(2, 4), 37, 10},
      {"top bits 2", BitWriter().bits(32 + 15, 6).bits(0xAB, 8), 0xABF, 14},
      {"top bits 3", BitWriter().bits(53, 6).bits(0xFFFFFFF, 28), 0xFFFFFFF5u, 34},
  };
  for (const auto& c : cases) {
    BitReader r(c.bits.data());
    EXPECT_EQ(*r.read_ubitvar(), c.value) << c.name;
    EXPECT_EQ(r.position(), c.consumed) << c.name;
  }
}

TEST(BitReader, UbitvarSlowPathNearEnd) {
  for (uint32_t v : {0u, 5u, 37u, 255u, 4095u, 0xABCDEFu, 0xFFFFFFFFu}) {
    BitWriter w;
    w.ubitvar(v);
    BitReader r(w.data());
    // The unpadded buffer holds fewer than 42 bits, so the reader must take its near-end path.
    ASSERT_LT(r.remaining(), 34u + 8);
    EXPECT_EQ(*r.read_ubitvar(), v);
    EXPECT_EQ(r.position(), w.size_bits());
    BitWriter padded;
    padded.ubitvar(v).bits(0, 40);
    BitReader fast(padded.data());
    EXPECT_EQ(*fast.read_ubitvar(), v);
    EXPECT_EQ(fast.position(), w.size_bits());
  }
}

TEST(BitReader, Ubitvarfp) {
  // Values on both sides of each payload width. The failure cases below show the widths: flag 1
  // gives 2 bits, 0001 gives 17, and four zero flags give 31.
  for (uint32_t v : {0u, 1u, 3u, 4u, 15u, 16u, 1023u, 1024u, (1u << 17) - 1, 1u << 17, 0x7FFFFFFFu}) {
    BitWriter w;
    w.ubitvarfp(v);
    BitReader slow(w.data());
    EXPECT_EQ(*slow.read_ubitvarfp(), v);
    EXPECT_EQ(slow.position(), w.size_bits());
    BitWriter padded;
    padded.ubitvarfp(v).bits(0, 40);
    BitReader fast(padded.data());
    EXPECT_EQ(*fast.read_ubitvarfp(), v);
    EXPECT_EQ(fast.position(), w.size_bits());
  }
  // A leading 1, then the payload bits 1, 0: the value 1 after 3 bits.
  const BitWriter w = BitWriter().code("1 1 0");
  BitReader r(w.data());
  EXPECT_EQ(*r.read_ubitvarfp(), 1u);
  EXPECT_EQ(r.position(), 3u);
}

TEST(BitReader, FloatsFromTheirBits) {
  struct Case {
    const char* name;
    BitWriter bits;
    std::function<Result<float>(BitReader&)> read;
    float value;
    uint64_t consumed;
  };
  auto coord = [](BitReader& r) { return r.read_bitcoord(); };
  auto normal = [](BitReader& r) { return r.read_bitnormal(); };
  const float step = 1.0f / 2047.0f;
  // A coord starts with two flags (integer present, fraction present) and then a sign if either is
  // set. The 14-bit integer is stored minus one and the 5-bit fraction counts 1/32 steps: 9 and 8
  // give -(10 + 0.25). A normal is a sign followed by an 11-bit magnitude times 1/2047. An angle
  // is value × 360 / 2^bits: 64 × 360 / 256 = 90.
  const Case cases[] = {
      {"coord zero", BitWriter().code("0 0"), coord, 0.0f, 2},
      {"coord fraction only, negative", BitWriter().code("0 1 1").bits(16, 5), coord, -0.5f, 8},
      {"coord integer only", BitWriter().code("1 0 0").bits(0, 14), coord, 1.0f, 17},
      {"coord largest", BitWriter().code("1 1 0").bits(16383, 14).bits(31, 5), coord,
       16384.0f + 31.0f / 32.0f, 22},
      {"coord negative both", BitWriter().code("1 1 1").bits(9, 14).bits(8, 5), coord, -10.25f, 22},
      {"normal largest", BitWriter().bit(0).bits(2047, 11), normal, 2047.0f * step, 12},
      {"normal negative", BitWriter().bit(1).bits(1000, 11), normal, -(1000.0f * step), 12},
      {"angle 8 bits", BitWriter().bits(64, 8), [](BitReader& r) { return r.read_bitangle(8); },
       90.0f, 8},
      {"angle 20 bits", BitWriter().bits(1, 20), [](BitReader& r) { return r.read_bitangle(20); },
       360.0f / 1048576.0f, 20},
  };
  for (const auto& c : cases) {
    BitReader r(c.bits.data());
    auto v = c.read(r);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
    EXPECT_EQ(r.position(), c.consumed) << c.name;
    // With plenty of bits after it the one-word path reads the same.
    BitWriter padded = c.bits;
    padded.bits(0, 40);
    BitReader p(padded.data());
    EXPECT_EQ(*c.read(p), c.value) << c.name;
    EXPECT_EQ(p.position(), c.consumed) << c.name;
  }
  // The normal constant and its largest product, as single-precision values.
  EXPECT_FLOAT_EQ(step, 0.00048851978f);
  // Sign 1 with magnitude 0 gives -0.0, which == alone can't tell from 0.0.
  const BitWriter w = BitWriter().bit(1).bits(0, 11);
  BitReader r(w.data());
  const float negative_zero = *r.read_bitnormal();
  EXPECT_TRUE(negative_zero == 0.0f && std::signbit(negative_zero));
}

TEST(BitReader, SkipBitcoordConsumesLikeRead) {
  // Prefixes for no value, fraction only, negative integer only, and both parts.
  for (const char* prefix : {"0 0", "0 1 0", "1 0 1", "1 1 0"}) {
    BitWriter w;
    w.code(prefix).bits(0x2AAA, 14).bits(0x15, 5).bits(0, 24);
    BitReader read(w.data()), skip(w.data());
    ASSERT_TRUE(read.read_bitcoord());
    ASSERT_TRUE(skip.skip_bitcoord());
    EXPECT_EQ(read.position(), skip.position()) << prefix;
    // Near the end, bit by bit.
    BitReader tail_read(w.data()), tail_skip(w.data());
    const uint64_t lead = w.size_bits() - 24 - 2;  // leaves fewer than 22 bits after the flags
    ASSERT_TRUE(tail_read.skip_bits(lead) && tail_skip.skip_bits(lead));
    auto a = tail_read.read_bitcoord();
    auto b = tail_skip.skip_bitcoord();
    // Near the end, skip and read must agree on success or failure as well as on position.
    EXPECT_EQ(bool(a), bool(b)) << prefix;
    if (a) {
      EXPECT_EQ(tail_read.position(), tail_skip.position()) << prefix;
    }
  }
}

TEST(BitReader, ReadStringInto) {
  {
    BitWriter w;
    w.bytes("abcdef").byte(0).byte('z');
    BitReader r(w.data());
    uint8_t buf[4];
    // A full buffer stops the copy at 4 bytes, but reading goes on through the terminator: 6
    // letters plus the zero make 7 bytes, 56 bits.
    EXPECT_EQ(*r.read_string_into(buf), 4u);
    EXPECT_EQ(std::string(buf, buf + 4), "abcd");
    EXPECT_EQ(r.position(), 56u);
  }
  {
    BitWriter w;
    w.bit(1).bytes("hi").byte(0);
    BitReader r(w.data());
    ASSERT_TRUE(r.read_bit());
    uint8_t buf[8];
    // An unaligned start, after one bit.
    EXPECT_EQ(*r.read_string_into(buf), 2u);
    EXPECT_EQ(std::string(buf, buf + 2), "hi");
  }
}

// Every failing read: the exact (needed, have) pair and where the position is left.
TEST(BitReader, FailuresNameNeededAndAvailableBits) {
  struct Case {
    const char* name;
    BitWriter bits;
    uint64_t start;
    std::function<std::string(BitReader&)> read;
    const char* text;
    uint64_t position;
  };
  // Maps success to "ok", so success and failure compare the same way against text.
  auto err = [](const auto& result) {
    return result ? std::string("ok") : result.error().to_string();
  };
  // Reads made of several steps leave the position after their last step that succeeded. For
  // example, the varint with two continued groups from bit 4 stops at 20, and the coord with flags
  // 1, 0 stops at 8. Single reads such as bits, bytes and angle leave the position at their start.
  // A width of 65 fails even though 72 bits remain.
  const Case cases[] = {
      {"bits 65", BitWriter().bits(0, 64).bits(0, 8), 0,
       [&](BitReader& r) { return err(r.read_bits(65)); },
       "unexpected end of data: needed 65 bits, have 72", 0},
      {"bits 4 with 3 left", BitWriter().byte(0xFF), 5,
       [&](BitReader& r) { return err(r.read_bits(4)); },
       "unexpected end of data: needed 4 bits, have 3", 5},
      {"bit at end", BitWriter().byte(0), 8, [&](BitReader& r) { return err(r.read_bit()); },
       "unexpected end of data: needed 1 bits, have 0", 8},
      {"skip past end", BitWriter().byte(0), 2, [&](BitReader& r) { return err(r.skip_bits(7)); },
       "unexpected end of data: needed 7 bits, have 6", 2},
      {"bytes", BitWriter().bits(0, 24), 3,
       [&](BitReader& r) { Bytes d(3); return err(r.read_bytes(d)); },
       "unexpected end of data: needed 24 bits, have 21", 3},
      {"bytes saturated", BitWriter().byte(0), 0,
       [&](BitReader& r) {
         // A destination longer than 2^61 bytes names the largest count; its storage is never
         // touched because the check fails first.
         uint8_t one = 0;
         return err(r.read_bytes(std::span<uint8_t>(&one, (uint64_t{1} << 61) + 1)));
       },
       "unexpected end of data: needed 18446744073709551615 bits, have 8", 0},
      {"uvarint32 first group", BitWriter().bits(0, 8), 1,
       [&](BitReader& r) { return err(r.read_uvarint32()); },
       "unexpected end of data: needed 8 bits, have 7", 1},
      {"uvarint32 later group", BitWriter().bits(0, 4).byte(0x80).byte(0x80), 4,
       [&](BitReader& r) { return err(r.read_uvarint32()); },
       "unexpected end of data: needed 8 bits, have 4", 20},
      {"uvarint64", BitWriter().bits(0, 4).byte(0xFF), 4,
       [&](BitReader& r) { return err(r.read_uvarint64()); },
       "unexpected end of data: needed 8 bits, have 4", 12},
      {"skip_varint", BitWriter().byte(0x81), 0, [&](BitReader& r) { return err(r.skip_varint()); },
       "unexpected end of data: needed 8 bits, have 0", 8},
      {"ubitvar header", BitWriter().byte(0), 3, [&](BitReader& r) { return err(r.read_ubitvar()); },
       "unexpected end of data: needed 6 bits, have 5", 3},
      {"ubitvar 4-bit extension", BitWriter().bits(21, 6).bits(0, 2), 0,
       [&](BitReader& r) { return err(r.read_ubitvar()); },
       "unexpected end of data: needed 4 bits, have 2", 6},
      {"ubitvar 8-bit extension", BitWriter().bits(32, 6).bits(0, 10), 0,
       [&](BitReader& r) { return err(r.read_ubitvar()); }, "ok", 14},
      {"ubitvar 8-bit extension cut", BitWriter().bits(0, 8).bits(32, 6).bits(0, 2), 8,
       [&](BitReader& r) { return err(r.read_ubitvar()); },
       "unexpected end of data: needed 8 bits, have 2", 14},
      {"ubitvar 28-bit extension", BitWriter().bits(53, 6).bits(0, 18), 0,
       [&](BitReader& r) { return err(r.read_ubitvar()); },
       "unexpected end of data: needed 28 bits, have 18", 6},
      {"ubitvarfp prefix", BitWriter().bits(0, 8), 5,
       [&](BitReader& r) { return err(r.read_ubitvarfp()); },
       "unexpected end of data: needed 1 bits, have 0", 8},
      {"ubitvarfp payload 2", BitWriter().bits(0, 7).bit(1), 7,
       [&](BitReader& r) { return err(r.read_ubitvarfp()); },
       "unexpected end of data: needed 2 bits, have 0", 8},
      {"ubitvarfp payload 31", BitWriter().bits(0, 24), 0,
       [&](BitReader& r) { return err(r.read_ubitvarfp()); },
       "unexpected end of data: needed 31 bits, have 20", 4},
      {"ubitvarfp payload 17", BitWriter().code("0 0 0 1").bits(0, 12), 0,
       [&](BitReader& r) { return err(r.read_ubitvarfp()); },
       "unexpected end of data: needed 17 bits, have 12", 4},
      {"coord flag", BitWriter().byte(0), 7, [&](BitReader& r) { return err(r.read_bitcoord()); },
       "unexpected end of data: needed 1 bits, have 0", 8},
      {"coord sign", BitWriter().bits(0, 6).code("1 0"), 6,
       [&](BitReader& r) { return err(r.read_bitcoord()); },
       "unexpected end of data: needed 1 bits, have 0", 8},
      {"coord integer", BitWriter().code("1 0 0").bits(0, 13), 0,
       [&](BitReader& r) { return err(r.read_bitcoord()); },
       "unexpected end of data: needed 14 bits, have 13", 3},
      {"coord fraction", BitWriter().code("1 1 0").bits(0, 14).bits(0, 7), 0,
       [&](BitReader& r) { return err(r.read_bitcoord()); }, "ok", 22},
      {"coord fraction cut", BitWriter().bits(0, 6).code("1 1 0").bits(0, 14).bits(0, 1), 6,
       [&](BitReader& r) { return err(r.read_bitcoord()); },
       "unexpected end of data: needed 5 bits, have 1", 23},
      {"skip coord integer", BitWriter().code("1 0 0").bits(0, 13), 0,
       [&](BitReader& r) { return err(r.skip_bitcoord()); },
       "unexpected end of data: needed 14 bits, have 13", 3},
      {"normal sign", BitWriter().byte(0), 8, [&](BitReader& r) { return err(r.read_bitnormal()); },
       "unexpected end of data: needed 1 bits, have 0", 8},
      {"normal magnitude", BitWriter().bits(0, 16), 0,
       [&](BitReader& r) { (void)r.read_bits(5); return err(r.read_bitnormal()); },
       "unexpected end of data: needed 11 bits, have 10", 6},
      {"angle", BitWriter().byte(0), 0, [&](BitReader& r) { return err(r.read_bitangle(20)); },
       "unexpected end of data: needed 20 bits, have 8", 0},
      {"string", BitWriter().bytes("abc"), 0,
       [&](BitReader& r) { uint8_t b[8]; return err(r.read_string_into(b)); },
       "unexpected end of data: needed 8 bits, have 0", 24},
  };
  // Each case starts at its own offset, so the bits left at the failing step are exact.
  for (const auto& c : cases) {
    BitReader r = reader_at(c.bits.data(), c.start);
    EXPECT_EQ(c.read(r), c.text) << c.name;
    EXPECT_EQ(r.position(), c.position) << c.name;
  }
}

}  // namespace
}  // namespace zentrel::io::bitreader
