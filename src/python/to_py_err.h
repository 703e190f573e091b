// The one route from core errors to Python exceptions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "python/exceptions.h"

namespace vesk::python {

// What the mapping reads of a core error. Only three variants are told apart; every other
// variant travels as its own display text.
struct CoreErrorParts {
  enum class Kind { Io, InvalidMagic, Parse, Other };

  Kind kind = Kind::Other;
  int os_error = 0;  // Io: the error number; 0 for an I/O error the core raised itself
  std::string text;  // Io: the I/O error's text; Parse: the parse text; Other: the display text
  std::array<uint8_t, 8> magic{};  // InvalidMagic: the first 8 bytes of the file

  static CoreErrorParts io(int os_error, std::string text) {
    return {Kind::Io, os_error, std::move(text), {}};
  }
  static CoreErrorParts invalid_magic(const std::array<uint8_t, 8>& magic) {
    return {Kind::InvalidMagic, 0, {}, magic};
  }
  static CoreErrorParts parse(std::string text) { return {Kind::Parse, 0, std::move(text), {}}; }
  static CoreErrorParts other(std::string text) { return {Kind::Other, 0, std::move(text), {}}; }
};

// The OSError subclass that CPython uses for an error number; OSError for any other number.
PyObject* os_error_class(int os_error);

// The I/O error text of an operating-system error: "{description} (os error {number})".
std::string os_error_text(int os_error);

// Chooses the exception class and message for a core error; never fails, needs no interpreter
// lock until the result is raised.
PyErrSpec to_py_err(CoreErrorParts error);
PyErrSpec to_py_err(const vesk::error::Error& error);

}  // namespace vesk::python
