#include "proto/wire/cursor.h"

namespace vesk_proto::wire {

const char* wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "?";
}

void key_failure(uint64_t key, Failure& f) {
  if (key > 0xffffffffull) {
    f.fail("invalid key value: " + std::to_string(key));
  } else if (const uint64_t wire = key & 7; wire > 5) {
    f.fail("invalid wire type value: " + std::to_string(wire));
  } else {
    f.fail("invalid tag value: 0");
  }
}

bool wire_type_mismatch(WireType found, WireType expected, Failure& f) {
  return f.fail(std::string("invalid wire type: ") + wire_type_name(found) + " (expected " +
                wire_type_name(expected) + ")");
}

bool skip_field(Cursor& c, WireType type, uint32_t number, int budget, Failure& f) {
  if (budget <= 0) return f.fail("recursion limit reached");
  uint64_t skip = 0;
  switch (type) {
    case WireType::Varint: {
      uint64_t ignored = 0;
      return read_varint(c, ignored, f);
    }
    case WireType::ThirtyTwoBit: skip = 4; break;
    case WireType::SixtyFourBit: skip = 8; break;
    case WireType::LengthDelimited:
      if (!read_varint(c, skip, f)) return false;
      break;
    case WireType::StartGroup:
      for (;;) {
        uint32_t inner_number;
        WireType inner_type;
        if (!read_key(c, inner_number, inner_type, f)) return false;
        if (inner_type == WireType::EndGroup) {
          if (inner_number != number) return f.fail("unexpected end group tag");
          break;
        }
        if (!skip_field(c, inner_type, inner_number, budget - 1, f)) return false;
      }
      break;
    case WireType::EndGroup: return f.fail("unexpected end group tag");
  }
  if (skip > c.remaining()) return f.fail("buffer underflow");
  c.p += skip;
  return true;
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t load_word(const uint8_t* s) {
  uint64_t word;
  std::memcpy(&word, s, 8);
  return word;
}

// Whether all `n` bytes are ASCII. Texts here are mostly short names: the last word is read
// overlapping the one before it rather than byte by byte.
bool is_ascii(const uint8_t* s, size_t n) {
  if (n < 8) {
    if (n >= 4) {
      uint32_t first, last;
      std::memcpy(&first, s, 4);
      std::memcpy(&last, s + n - 4, 4);
      return ((first | last) & 0x80808080u) == 0;
    }
    uint8_t any = 0;
    for (size_t i = 0; i < n; ++i) any |= s[i];
    return any < 0x80;
  }
  uint64_t any = load_word(s + n - 8);
  for (size_t i = 0; i + 8 < n; i += 8) any |= load_word(s + i);
  return (any & kHighBits) == 0;
}

}  // namespace

bool is_valid_utf8(const uint8_t* s, size_t n) {
  if (is_ascii(s, n)) return true;
  size_t i = 0;
  while (i < n) {
    // Plain ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      if (load_word(s + i) & kHighBits) break;
      i += 8;
    }
    if (i >= n) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp;
    if ((b & 0xe0) == 0xc0) {
      len = 2;
      cp = b & 0x1f;
    } else if ((b & 0xf0) == 0xe0) {
      len = 3;
      cp = b & 0x0f;
    } else if ((b & 0xf8) == 0xf0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const uint8_t cont = s[i + k];
      if ((cont & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cont & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

}  // namespace vesk_proto::wire
