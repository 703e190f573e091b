// Low-level wire reading: keys, varints, fixed-width values and length prefixes over a byte range.
// Every read is bounded by the end of the whole input; nested messages carry their own limit,
// checked by the message loop after the fields are read.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "proto/wire/decode_error.h"

namespace vesk_proto::wire {

enum class WireType : uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

const char* wire_type_name(WireType type);

// Nesting budget of a top-level decode: entering a nested message or group spends one level.
inline constexpr int kRecursionBudget = 100;

struct Cursor {
  const uint8_t* p;
  const uint8_t* end;

  size_t remaining() const { return static_cast<size_t>(end - p); }
};

// Where a failing read leaves its description; the message loops add the field path on the way out.
struct Failure {
  DecodeError* error;

  bool fail(std::string description) {
    *error = DecodeError(std::move(description));
    return false;
  }
};

// Reads a varint of up to ten bytes; fails on an empty input, a cut-off varint or a tenth byte
// above 1.
inline bool read_varint(Cursor& c, uint64_t& out) {
  if (c.p < c.end && *c.p < 0x80) {
    out = *c.p++;
    return true;
  }
  // Two-byte values (field numbers and indices up to 16383) without the loop.
  if (c.end - c.p >= 2 && c.p[1] < 0x80) {
    out = static_cast<uint64_t>(c.p[0] & 0x7f) | static_cast<uint64_t>(c.p[1]) << 7;
    c.p += 2;
    return true;
  }
  uint64_t value = 0;
  const uint8_t* p = c.p;
  for (int count = 0; count < 10 && p < c.end; ++count) {
    const uint8_t byte = *p++;
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * count);
    if (byte < 0x80) {
      if (count == 9 && byte >= 2) return false;
      c.p = p;
      out = value;
      return true;
    }
  }
  return false;
}

inline bool read_varint(Cursor& c, uint64_t& out, Failure& f) {
  return read_varint(c, out) || f.fail("invalid varint");
}

inline bool read_fixed32(Cursor& c, uint32_t& out, Failure& f) {
  if (c.remaining() < 4) return f.fail("buffer underflow");
  std::memcpy(&out, c.p, 4);  // the project targets little-endian machines
  c.p += 4;
  return true;
}

inline bool read_fixed64(Cursor& c, uint64_t& out, Failure& f) {
  if (c.remaining() < 8) return f.fail("buffer underflow");
  std::memcpy(&out, c.p, 8);
  c.p += 8;
  return true;
}

// Reads a length prefix and checks that the bytes are there; `len` is then safe to use.
inline bool read_length(Cursor& c, size_t& len, Failure& f) {
  uint64_t value = 0;
  if (!read_varint(c, value, f)) return false;
  if (value > c.remaining()) return f.fail("buffer underflow");
  len = static_cast<size_t>(value);
  return true;
}

// The failures of read_key and check_wire_type, kept out of line: every field of every message
// passes those two. key_failure only describes the fault: read_key's own `return false` shows the
// compiler that every `true` return has set the key.
[[gnu::cold]] void key_failure(uint64_t key, Failure& f);
[[gnu::cold]] bool wire_type_mismatch(WireType found, WireType expected, Failure& f);

// Reads a field key: a 32-bit value with a wire type of 0 to 5 and a field number above 0.
inline bool read_key(Cursor& c, uint32_t& number, WireType& type, Failure& f) {
  uint64_t key = 0;
  if (!read_varint(c, key, f)) return false;
  if (key > 0xffffffffull || (key & 7) > 5 || (key >> 3) == 0) [[unlikely]] {
    key_failure(key, f);
    return false;
  }
  number = static_cast<uint32_t>(key >> 3);
  type = static_cast<WireType>(key & 7);
  return true;
}

inline bool check_wire_type(WireType found, WireType expected, Failure& f) {
  if (found == expected) [[likely]]
    return true;
  return wire_type_mismatch(found, expected, f);
}

// Skips one field of any wire type (groups with everything nested in them) under the budget.
bool skip_field(Cursor& c, WireType type, uint32_t number, int budget, Failure& f);

bool is_valid_utf8(const uint8_t* data, size_t size);

}  // namespace vesk_proto::wire
