/*
 * Checks ByteReader's 32-bit unsigned varint reads and its bounded takes against tables of input
 * bytes, expected values and resulting positions, including the error text a short read produces.
 */
#include "zentrel/io/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrel::io::reader {
namespace {

struct VarintCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<uint32_t> value;  // nothing: the read fails with the unexpected-end text
  uint64_t position;              // after the read, successful or not
};

// The fifth-byte cases show that only that byte's low four bits count and that the read stops
// after it whatever its continuation bit.
TEST(ReadUvarint32, Table) {
  const VarintCase cases[] = {
      {"zero", {0x00}, 0u, 1},
      {"one byte max", {0x7f}, 127u, 1},
      {"two bytes", {0x80, 0x01}, 128u, 2},
      {"stops at first low byte", {0x05, 0x80}, 5u, 1},
      {"all ones (tick -1)", {0xff, 0xff, 0xff, 0xff, 0x0f}, 0xffffffffu, 5},
      {"fifth byte 0xFF counts as 0x0F and ends", {0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, 0xffffffffu, 5},
      {"fifth byte high bits dropped", {0x80, 0x80, 0x80, 0x80, 0x10}, 0u, 5},
      {"empty", {}, std::nullopt, 0},
      {"cut after continuation", {0x80}, std::nullopt, 1},
      {"cut before fifth byte", {0xff, 0xff, 0xff, 0xff}, std::nullopt, 4},
  };
  for (const auto& c : cases) {
    ByteReader reader(c.bytes);
    auto r = reader.read_uvarint32();
    if (c.value) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
      EXPECT_EQ(*r, *c.value) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      // Every truncated varint reports the same text, needing one more byte with none left,
      // however many bytes it already consumed.
      EXPECT_EQ(r.error().to_string(), "unexpected end of data: needed 8 bits, have 0") << c.name;
    }
    // Position is checked on failure too: a truncated varint leaves the reader past the bytes it
    // consumed.
    EXPECT_EQ(reader.position(), c.position) << c.name;
  }
}

TEST(ByteReaderTake, BoundedByRemainingBytes) {
  const std::vector<uint8_t> bytes{1, 2, 3};
  // The reader starts at offset 1, so two of the three bytes remain.
  ByteReader reader(bytes, 1);
  auto over = reader.take(3);
  ASSERT_FALSE(over);
  // Sizes in the error are in bits: three bytes asked is 24, two remaining is 16.
  EXPECT_EQ(over.error().to_string(), "unexpected end of data: needed 24 bits, have 16");
  // A failed take leaves the position where it was.
  EXPECT_EQ(reader.position(), 1u);
  auto ok = reader.take(2);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
  EXPECT_EQ(reader.remaining(), 0u);
  // A position past the end still reports zero remaining rather than underflowing.
  reader.set_position(10);
  EXPECT_EQ(reader.remaining(), 0u);
}

}  // namespace
}  // namespace zentrel::io::reader
