// The error of the game-side demo library: a decoder error carried unchanged, or one of the
// library's own failures. Texts shared with the decoder read the same either way; callers that
// need to tell them apart look at the variant.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "proto/wire/decode_error.h"
#include "util/expected.h"
#include "zentrel/error.h"

namespace vesk::error {

// Variants in their fixed order; `Error::index()` is the variant number.
struct Demo {
  zentrel::error::Error inner;
};
struct Io {
  int os_error = 0;  // errno, so that callers can pick the matching OS error kind
  std::string text;
};
struct InvalidMagic {
  std::array<uint8_t, 8> bytes{};
};
struct UnexpectedEof {
  uint64_t needed_bits = 0;
  uint64_t available_bits = 0;
};
struct Protobuf {
  vesk_proto::wire::DecodeError inner;
};
struct Decompression {
  std::string text;
};
struct UnknownCommand {
  uint32_t command = 0;
};
struct Parse {
  std::string text;
};

class Error {
 public:
  using Variant = std::variant<Demo, Io, InvalidMagic, UnexpectedEof, Protobuf, Decompression,
                               UnknownCommand, Parse>;

  template <class V>
    requires(std::same_as<std::remove_cvref_t<V>, Demo> || std::same_as<std::remove_cvref_t<V>, Io> ||
             std::same_as<std::remove_cvref_t<V>, InvalidMagic> ||
             std::same_as<std::remove_cvref_t<V>, UnexpectedEof> ||
             std::same_as<std::remove_cvref_t<V>, Protobuf> ||
             std::same_as<std::remove_cvref_t<V>, Decompression> ||
             std::same_as<std::remove_cvref_t<V>, UnknownCommand> ||
             std::same_as<std::remove_cvref_t<V>, Parse>)
  Error(V&& v) : v_(std::forward<V>(v)) {}

  // A decoder error that reaches the game side becomes Demo, unchanged.
  Error(zentrel::error::Error inner) : v_(Demo{std::move(inner)}) {}
  // A protobuf decode error becomes Protobuf.
  Error(vesk_proto::wire::DecodeError inner) : v_(Protobuf{std::move(inner)}) {}

  static Error parse(std::string text) { return Parse{std::move(text)}; }
  static Error decompression(std::string text) { return Decompression{std::move(text)}; }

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

  std::string to_string() const;

 private:
  Variant v_;
};

}  // namespace vesk::error

namespace vesk {

template <class T>
using Result = util::Expected<T, error::Error>;

}  // namespace vesk
