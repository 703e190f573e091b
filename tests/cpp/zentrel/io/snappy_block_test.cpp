/*
 * Tests decompress, which expands a Snappy block into a caller's buffer after checking the block's
 * declared length against a limit and reports each kind of malformed input with its own error
 * text. Blocks are built with the snappy library, so the expected output is known.
 */
#include "zentrel/io/snappy_block.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <string>
#include <vector>

namespace zentrel::io::snappy_block {
namespace {

using Bytes = std::vector<uint8_t>;

// Returns the library's raw block, which begins with the uncompressed length as a varint.
Bytes compress(const std::string& text) {
  std::string out;
  snappy::Compress(text.data(), text.size(), &out);
  return Bytes(out.begin(), out.end());
}

constexpr uint64_t kLimit = 1000;

TEST(SnappyBlock, Decompresses) {
  const std::string text(900, 'x');
  const Bytes block = compress(text);
  // Ensures the 900 bytes really were compressed, so decompress must expand them.
  ASSERT_LT(block.size(), 100u);
  // The buffer starts non-empty to show decompress replaces its contents rather than appending to
  // them.
  Bytes buffer{9, 9, 9};
  ASSERT_TRUE(decompress(block, kLimit, "test data", buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
  // An empty payload is the single header byte 0.
  ASSERT_TRUE(decompress(Bytes{0x00}, kLimit, "test data", buffer));
  EXPECT_TRUE(buffer.empty());
}

struct FailCase {
  const char* name;
  Bytes block;
  const char* text;
};

TEST(SnappyBlock, Failures) {
  // This block declares 1001 bytes, one over kLimit.
  Bytes over_limit = compress(std::string(1001, 'y'));
  Bytes corrupt = compress("hello hello hello hello");
  // Flipping the last byte and appending a stray one spoils the block's tail.
  corrupt.back() ^= 0xff;
  corrupt.push_back(0xff);
  const FailCase cases[] = {
      {"empty", {}, "decompression error: empty input"},
      {"cut header", {0x80, 0x80}, "decompression error: invalid length header"},
      {"header longer than ten bytes", Bytes(11, 0x80), "decompression error: invalid length header"},
      {"length 2^32", {0x80, 0x80, 0x80, 0x80, 0x10}, "decompression error: decompressed length too large"},
      {"over the limit", over_limit, "test data exceeds decode limit: 1001 > 1000"},
      // At the limit the length passes, but five bytes cannot expand to a thousand.
      {"at the limit, too little data", {0xe8, 0x07, 0x00, 0x61, 0x62}, "decompression error: corrupt input"},
      {"corrupt data", corrupt, "decompression error: corrupt input"},
      {"short literal", {0x05, 0x10, 0x61}, "decompression error: corrupt input"},
  };
  for (const auto& c : cases) {
    Bytes buffer{1, 2, 3};
    // The context name passed here is the one that appears in the limit error text.
    auto r = decompress(c.block, kLimit, "test data", buffer);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), c.text) << c.name;
    // After every failure the buffer is empty, holding neither its old bytes nor partial output.
    EXPECT_TRUE(buffer.empty()) << c.name;
  }
}

}  // namespace
}  // namespace zentrel::io::snappy_block
