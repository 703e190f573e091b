// A test-side bit writer: the inverse of the bit reader, least significant bit first, so tests
// can state bit by bit what a stream holds (including streams cut at any bit).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk_test {

class BitWriter {
 public:
  // The low n bits of v (n <= 64), lowest first.
  BitWriter& bits(uint64_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) bit((v >> i) & 1);
    return *this;
  }
  BitWriter& bit(bool b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
    ++count_;
    return *this;
  }
  // Bits in reading order written as '0'/'1' characters; blanks are ignored ("1 1 0 1").
  BitWriter& code(std::string_view text) {
    for (char c : text)
      if (c == '0' || c == '1') bit(c == '1');
    return *this;
  }
  BitWriter& byte(uint8_t b) { return bits(b, 8); }
  BitWriter& bytes(std::string_view s) {
    for (char c : s) byte(static_cast<uint8_t>(c));
    return *this;
  }
  // Protobuf-style varint in 8-bit groups at the current bit position.
  BitWriter& varint(uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    return byte(static_cast<uint8_t>(v));
  }
  BitWriter& zigzag32(int32_t v) {
    return varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
  }
  // The engine's variable-length integer (the shortest form).
  BitWriter& ubitvar(uint32_t v) {
    if (v < 16) return bits(v, 6);
    if (v < 256) return bits((v & 15) | 16, 6).bits(v >> 4, 4);
    if (v < 4096) return bits((v & 15) | 32, 6).bits(v >> 4, 8);
    return bits((v & 15) | 48, 6).bits(v >> 4, 28);
  }
  // The field-path variable-length integer (the shortest form).
  BitWriter& ubitvarfp(uint32_t v) {
    if (v < 4) return bit(1).bits(v, 2);
    if (v < 16) return bits(0b10, 2).bits(v, 4);
    if (v < 1024) return bits(0b100, 3).bits(v, 10);
    if (v < (1u << 17)) return bits(0b1000, 4).bits(v, 17);
    return bits(0, 4).bits(v, 31);
  }

  uint64_t size_bits() const { return count_; }
  const std::vector<uint8_t>& data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t count_ = 0;
};

}  // namespace vesk_test
