// A test-side protobuf encoder: builds message bytes field by field so that reader tests can state
// exactly what is on the wire, including malformed forms (wrong wire types, cut lengths, groups).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_test {

class ProtoWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  // Seven bits per byte, lowest group first, the top bit marking that more follow: 300 gives 0xAC
  // 0x02, and any value below 128 takes one byte.
  static Bytes varint_bytes(uint64_t v) {
    Bytes out;
    while (v >= 0x80) {
      out.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
    return out;
  }

  ProtoWriter& raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  ProtoWriter& raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ProtoWriter& varint(uint64_t v) { return raw(varint_bytes(v)); }
  // The field is widened before the shift so large field numbers keep their high bits; field 3
  // with wire type 0 gives key 0x18.
  ProtoWriter& key(uint32_t field, uint32_t wire_type) {
    return varint((static_cast<uint64_t>(field) << 3) | wire_type);
  }

  // Whole fields.
  ProtoWriter& uint(uint32_t field, uint64_t v) { return key(field, 0).varint(v); }
  // A negative int32/int64 goes on the wire as a ten-byte varint.
  ProtoWriter& sint_plain(uint32_t field, int64_t v) { return uint(field, static_cast<uint64_t>(v)); }
  // Maps small magnitudes of either sign to small values: v >> 63 is all ones for a negative v, so
  // -3 becomes 5 and 3 becomes 6.
  ProtoWriter& zigzag(uint32_t field, int64_t v) {
    return uint(field, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  }
  ProtoWriter& boolean(uint32_t field, bool v) { return uint(field, v ? 1 : 0); }
  ProtoWriter& fixed32(uint32_t field, uint32_t v) {
    key(field, 5);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return raw({b[0], b[1], b[2], b[3]});
  }
  ProtoWriter& f32(uint32_t field, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return fixed32(field, bits);
  }
  ProtoWriter& fixed64(uint32_t field, uint64_t v) {
    key(field, 1);
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    bytes_.insert(bytes_.end(), b, b + 8);
    return *this;
  }
  ProtoWriter& f64(uint32_t field, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return fixed64(field, bits);
  }
  // Length prefix, then the raw bytes; text, nested messages and packed runs all go through here.
  ProtoWriter& bytes(uint32_t field, const Bytes& v) { return key(field, 2).varint(v.size()).raw(v); }
  ProtoWriter& text(uint32_t field, std::string_view v) {
    return bytes(field, Bytes(v.begin(), v.end()));
  }
  ProtoWriter& message(uint32_t field, const ProtoWriter& m) { return bytes(field, m.bytes_); }
  // All values share one length prefix; an empty list writes the key and a zero length.
  ProtoWriter& packed(uint32_t field, std::initializer_list<uint64_t> values) {
    ProtoWriter body;
    for (uint64_t v : values) body.varint(v);
    return bytes(field, body.bytes_);
  }
  ProtoWriter& start_group(uint32_t field) { return key(field, 3); }
  ProtoWriter& end_group(uint32_t field) { return key(field, 4); }

  const Bytes& bytes() const { return bytes_; }
  // Lets a writer stand wherever bytes are expected, as in a case's input or raw() of another
  // writer.
  operator const Bytes&() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace vesk_test
