// The error of the player-state pass: reading the catalog file, parsing it, the catalog's and the
// pass's own messages, and the demo errors of the replay. Each shows its own text unchanged.
#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <variant>

#include "core/catalog/directory.h"
#include "core/error.h"
#include "core/json/reader.h"
#include "util/expected.h"

namespace vesk::player_states {

class StateError {
 public:
  struct Io {
    data::IoError error;
  };
  struct Json {
    json::JsonError error;  // its message ends with the position when the reader knows it
  };
  struct Demo {
    error::Error error;
  };
  struct Message {
    std::string text;
  };
  using Variant = std::variant<Io, Json, Demo, Message>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  StateError(V&& v) : v_(std::forward<V>(v)) {}

  static StateError message(std::string text) { return Message{std::move(text)}; }

  size_t index() const { return v_.index(); }
  template <class V>
  const V* get() const {
    return std::get_if<V>(&v_);
  }

  std::string to_string() const;

 private:
  Variant v_;
};

template <class T>
using StateResult = util::Expected<T, StateError>;

}  // namespace vesk::player_states
