// A byte cursor over a borrowed slice, for the whole-byte parts of a demo: the command framing and
// the header reads.
#pragma once

#include <cstdint>
#include <span>

#include "zentrel/error.h"

namespace zentrel::io::reader {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data, uint64_t position = 0)
      : data_(data), position_(position) {}

  std::span<const uint8_t> data() const { return data_; }
  uint64_t len() const { return data_.size(); }
  uint64_t position() const { return position_; }
  void set_position(uint64_t position) { position_ = position; }
  // Bytes from the position to the end; 0 when the position is past the end.
  uint64_t remaining() const { return position_ < data_.size() ? data_.size() - position_ : 0; }

  // Reads an unsigned varint of at most five bytes: seven value bits per byte, least significant
  // group first. The fifth byte always ends it and only its low four bits count (bits 28 to 31),
  // as the engine writes 32-bit varints. Running out of bytes fails with UnexpectedEof (8, 0).
  Result<uint32_t> read_uvarint32() {
    uint32_t value = 0;
    for (int shift = 0; shift < 28; shift += 7) {
      if (position_ >= data_.size()) return truncated();
      const uint8_t byte = data_[position_++];
      value |= static_cast<uint32_t>(byte & 0x7f) << shift;
      if (byte < 0x80) return value;
    }
    if (position_ >= data_.size()) return truncated();
    value |= static_cast<uint32_t>(data_[position_++] & 0x0f) << 28;
    return value;
  }

  // Moves past `count` bytes, or fails with UnexpectedEof (count, remaining; counted in bits)
  // without moving.
  Result<std::span<const uint8_t>> take(uint64_t count);

 private:
  static vesk::util::Unexpected<error::Error> truncated();

  std::span<const uint8_t> data_;
  uint64_t position_ = 0;
};

}  // namespace zentrel::io::reader
