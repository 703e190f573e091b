/*
 * Renders Error values as text and checks the demo file stamp. to_string visits the variant with
 * one lambda per alternative. Command and PacketMessage embed their inner error's to_string, so a
 * chain of wrapped errors prints outermost first. The debug helpers give the Some/None and
 * bracketed-list forms that these messages use.
 */
#include "zentrel/error.h"

#include "util/overloaded.h"

#include <cstring>

namespace zentrel::error {

std::string debug_optional(std::optional<int64_t> value) {
  if (!value) return "None";
  return "Some(" + std::to_string(*value) + ")";
}

std::string debug_bytes(const uint8_t* data, size_t size) {
  std::string out = "[";
  // Each byte prints as a decimal number, comma separated; a size of zero gives [].
  for (size_t i = 0; i < size; ++i) {
    if (i) out += ", ";
    out += std::to_string(data[i]);
  }
  out += "]";
  return out;
}

bool is_demo_magic(const uint8_t* first8) {
  // first8 must point to at least 8 bytes, and the trailing NUL is part of the comparison.
  return std::memcmp(first8, "ZODOVI2\0", 8) == 0 || std::memcmp(first8, "PBDEMS2\0", 8) == 0;
}

std::string Error::to_string() const {
  return std::visit(
      vesk::util::Overloaded{
          [](const Io& e) { return "IO error: " + e.text; },
          [](const InvalidMagic& e) {
            return "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got " +
                   debug_bytes(e.bytes.data(), e.bytes.size()) + ")";
          },
          [](const UnexpectedEof& e) {
            return "unexpected end of data: needed " + std::to_string(e.needed_bits) +
                   " bits, have " + std::to_string(e.available_bits);
          },
          [](const Decompression& e) { return "decompression error: " + e.text; },
          [](const LimitExceeded& e) {
            return std::string(e.label) + " exceeds decode limit: " + std::to_string(e.actual) +
                   " > " + std::to_string(e.limit);
          },
          [](const Allocation& e) {
            return "could not reserve " + std::to_string(e.bytes) + " bytes for " + e.label;
          },
          [](const Command& e) {
            // The kind and tick print as None when unknown.
            return "command at byte " + std::to_string(e.offset) + " (command " +
                   debug_optional(e.kind) + ", tick " + debug_optional(e.tick) +
                   "): " + e.inner->to_string();
          },
          [](const PacketMessage& e) {
            std::optional<int64_t> type;
            // Widened from uint32 so that debug_optional can print it.
            if (e.message_type) type = *e.message_type;
            return "packet message at bit " + std::to_string(e.bit_position) + " (type " +
                   debug_optional(type) + "): " + e.inner->to_string();
          },
          [](const Parse& e) { return "parse error: " + e.text; },
      },
      v_);
}

}  // namespace zentrel::error
