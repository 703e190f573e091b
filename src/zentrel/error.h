// The decoder's error value and the bounds every size and count read from a demo is checked
// against before it is used.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <stdexcept>
#include <variant>

#include "util/expected.h"

namespace zentrel::error {

class Error;

// Variants in their fixed order; `Error::index()` is the variant number.
struct Io {
  int os_error = 0;  // errno, so that callers can pick the matching OS error kind
  std::string text;  // the operating system's description
};
struct InvalidMagic {
  std::array<uint8_t, 8> bytes{};
};
struct UnexpectedEof {
  uint64_t needed_bits = 0;
  uint64_t available_bits = 0;
};
struct Decompression {
  std::string text;  // the Snappy reader's description of the failure
};
struct LimitExceeded {
  uint64_t limit = 0;
  uint64_t actual = 0;
  const char* label = "";
};
struct Allocation {
  uint64_t bytes = 0;
  const char* label = "";
};
struct Command {
  uint64_t offset = 0;
  std::shared_ptr<const Error> inner;
  std::optional<int32_t> kind;
  std::optional<int32_t> tick;
};
struct PacketMessage {
  uint64_t bit_position = 0;
  std::shared_ptr<const Error> inner;
  std::optional<uint32_t> message_type;
};
struct Parse {
  std::string text;
};

class Error {
 public:
  using Variant = std::variant<Io, InvalidMagic, UnexpectedEof, Decompression, LimitExceeded,
                               Allocation, Command, PacketMessage, Parse>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  Error(V&& v) : v_(std::forward<V>(v)) {}

  static Error io(int os_error, std::string text) { return Io{os_error, std::move(text)}; }
  static Error eof(uint64_t needed_bits, uint64_t available_bits) {
    return UnexpectedEof{needed_bits, available_bits};
  }
  // A reader that works in whole bytes reports eight bits per byte.
  static Error eof_bytes(uint64_t needed, uint64_t available) {
    return UnexpectedEof{needed * 8, available * 8};
  }
  static Error decompression(std::string text) { return Decompression{std::move(text)}; }
  static Error limit(uint64_t limit, uint64_t actual, const char* label) {
    return LimitExceeded{limit, actual, label};
  }
  static Error allocation(uint64_t bytes, const char* label) { return Allocation{bytes, label}; }
  static Error command(uint64_t offset, Error inner, std::optional<int32_t> kind,
                       std::optional<int32_t> tick) {
    return Command{offset, std::make_shared<const Error>(std::move(inner)), kind, tick};
  }
  static Error packet_message(uint64_t bit_position, Error inner,
                              std::optional<uint32_t> message_type) {
    return PacketMessage{bit_position, std::make_shared<const Error>(std::move(inner)),
                         message_type};
  }
  static Error parse(std::string text) { return Parse{std::move(text)}; }

  size_t index() const { return v_.index(); }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(v_);
  }
  template <class V>
  const V* get() const {
    return std::get_if<V>(&v_);
  }
  const Variant& variant() const { return v_; }

  // The message text, with nested errors written in full.
  std::string to_string() const;

 private:
  Variant v_;
};

template <class T>
using Result = vesk::util::Expected<T, Error>;

// The debug rendering of an optional number: Some(7) or None.
std::string debug_optional(std::optional<int64_t> value);
// The debug rendering of a byte list: [80, 75, 3].
std::string debug_bytes(const uint8_t* data, size_t size);

// The 8 leading bytes of a demo file: the stamp of the format ("ZODOVI2\0") or the engine's own
// stamp that real recordings carry ("PBDEMS2\0"). Both are accepted everywhere the magic is checked.
bool is_demo_magic(const uint8_t* first8);

}  // namespace zentrel::error

namespace zentrel {

using error::Result;

// Bounds on sizes and counts read from a demo. A value equal to a bound passes; a larger one fails
// with LimitExceeded before anything is reserved.
struct DecodeLimits {
  uint64_t encoded_command_body = 64ull << 20;
  uint64_t decompressed_command_body = 256ull << 20;
  uint64_t packet_message = 64ull << 20;
  uint64_t string_table_data = 64ull << 20;
  uint64_t decompressed_string_table_data = 256ull << 20;
  uint64_t string_table_entries = 1ull << 20;
  uint64_t string_table_user_data = 8ull << 20;
  uint64_t decoded_field_bytes = 1ull << 20;
  uint64_t network_classes = 65536;
  uint64_t network_class_id = 65535;
  uint64_t flattened_serializers = 65536;
  uint64_t serializer_fields = 1ull << 20;
  uint64_t serializer_symbols = 1ull << 20;
  uint64_t fixed_array_elements = 65536;
  uint64_t packet_entity_updates = 16384;
  uint64_t entity_field_paths = 65536;

  bool operator==(const DecodeLimits&) const = default;

  // Fails with LimitExceeded when value > limit.
  static Result<void> check(uint64_t limit, uint64_t value, const char* label) {
    if (value > limit) return vesk::util::unexpected(error::Error::limit(limit, value, label));
    return {};
  }
};

// Grows a buffer to hold `bytes`, turning a failed reservation into the Allocation error rather
// than letting std::bad_alloc escape.
template <class Buffer>
error::Result<void> try_reserve(Buffer& buffer, uint64_t bytes, const char* label) {
  try {
    if (bytes > buffer.max_size()) throw std::length_error("too large");
    buffer.reserve(static_cast<size_t>(bytes));
  } catch (const std::exception&) {
    return vesk::util::unexpected(error::Error::allocation(bytes, label));
  }
  return {};
}

}  // namespace zentrel
