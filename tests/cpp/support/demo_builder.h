// A test-side writer of small demo files: the 16-byte header and framed commands, so that framing
// and header tests state exactly which bytes they feed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <snappy.h>

#include "support/proto_writer.h"

namespace vesk_test {

// A command body as the recorder compresses it (the caller sets the compression flag).
inline std::vector<uint8_t> snappy_compressed(const std::vector<uint8_t>& data) {
  std::string out;
  snappy::Compress(reinterpret_cast<const char*>(data.data()), data.size(), &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

class DemoBuilder {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit DemoBuilder(const char* magic = "ZODOVI2") : bytes_(16, 0) {
    std::memcpy(bytes_.data(), magic, std::min<size_t>(std::strlen(magic), 8));
  }

  DemoBuilder& file_info_offset(uint32_t offset) { return put_u32(8, offset); }
  DemoBuilder& spawn_groups_offset(uint32_t offset) { return put_u32(12, offset); }

  // A command: kind (the compression flag included when the caller sets it), tick, size, body.
  DemoBuilder& command(uint32_t kind, uint32_t tick, const Bytes& body = {}) {
    varint(kind).varint(tick).varint(body.size());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  DemoBuilder& varint(uint64_t v) { return raw(ProtoWriter::varint_bytes(v)); }
  DemoBuilder& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  DemoBuilder& raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }

  // File offset of the next command written.
  uint32_t offset() const { return static_cast<uint32_t>(bytes_.size()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  DemoBuilder& put_u32(size_t at, uint32_t v) {
    std::memcpy(bytes_.data() + at, &v, 4);
    return *this;
  }

  Bytes bytes_;
};

}  // namespace vesk_test
