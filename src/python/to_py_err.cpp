/*
 * Maps core errors to a PyErrSpec, the exception class and message raised later. A vesk error is
 * first flattened into CoreErrorParts, and a switch on its kind picks the class and text. An I/O
 * error picks an OSError subclass by its error number from a table, or plain OSError when the
 * number is unlisted or 0. Bad magic and parse errors become invalid-demo errors with an "Invalid
 * demo file" prefix; other errors keep their display text. Classes are carried as functions
 * returning the PyExc_ globals, read only when the spec is raised.
 */
#include "python/to_py_err.h"

#include <cerrno>
#include <cstring>

#include "util/os_error.h"
#include "zentrel/error.h"

namespace vesk::python {

namespace {

// One row of the error-number table: the number, and a function returning its exception class.
struct OsErrorClass {
  int os_error;
  PyObject* (*cls)();
};

// The errno table of CPython's own OSError subclasses.
const OsErrorClass kOsErrorClasses[] = {
    {ENOENT, [] { return PyExc_FileNotFoundError; }},
    {EACCES, [] { return PyExc_PermissionError; }},
    {EPERM, [] { return PyExc_PermissionError; }},
    {ECONNREFUSED, [] { return PyExc_ConnectionRefusedError; }},
    {ECONNRESET, [] { return PyExc_ConnectionResetError; }},
    {ECONNABORTED, [] { return PyExc_ConnectionAbortedError; }},
    {EPIPE, [] { return PyExc_BrokenPipeError; }},
    {EEXIST, [] { return PyExc_FileExistsError; }},
    {EAGAIN, [] { return PyExc_BlockingIOError; }},
    {EWOULDBLOCK, [] { return PyExc_BlockingIOError; }},
    {ENOTDIR, [] { return PyExc_NotADirectoryError; }},
    {EISDIR, [] { return PyExc_IsADirectoryError; }},
    {ETIMEDOUT, [] { return PyExc_TimeoutError; }},
    {EINTR, [] { return PyExc_InterruptedError; }},
    {ENOMEM, [] { return PyExc_MemoryError; }},
};

PyObject* os_error_base() { return PyExc_OSError; }

// Returns the class function rather than the class. The first matching row wins, so where EAGAIN
// and EWOULDBLOCK share a value the result is the same. An error number of 0 marks an I/O error
// raised by the core itself and always gives OSError.
PyErrSpec::ClassFn os_error_class_fn(int os_error) {
  if (os_error != 0) {
    for (const auto& row : kOsErrorClasses) {
      if (row.os_error == os_error) return row.cls;
    }
  }
  return os_error_base;
}

}  // namespace

PyObject* os_error_class(int os_error) { return os_error_class_fn(os_error)(); }

std::string os_error_text(int os_error) { return vesk::util::os_error_text(os_error); }

// The Other kind falls out of the switch, so its display text is used unchanged as the
// invalid-demo message.
PyErrSpec to_py_err(CoreErrorParts error) {
  switch (error.kind) {
    case CoreErrorParts::Kind::Io:
      return {os_error_class_fn(error.os_error), std::move(error.text)};
    case CoreErrorParts::Kind::InvalidMagic:
      return PyErrSpec::invalid_demo(
          "Invalid demo file: bad magic bytes " +
          zentrel::error::debug_bytes(error.magic.data(), error.magic.size()));
    case CoreErrorParts::Kind::Parse:
      return PyErrSpec::invalid_demo("Invalid demo file: " + error.text);
    case CoreErrorParts::Kind::Other:
      break;
  }
  return PyErrSpec::invalid_demo(std::move(error.text));
}

}  // namespace vesk::python

namespace vesk::python {

// The variants are tested in order: Io, InvalidMagic, Parse. Any other variant is reduced to its
// to_string() text.
PyErrSpec to_py_err(const vesk::error::Error& error) {
  if (const auto* io = error.get<vesk::error::Io>()) return to_py_err(CoreErrorParts::io(io->os_error, io->text));
  if (const auto* magic = error.get<vesk::error::InvalidMagic>()) {
    return to_py_err(CoreErrorParts::invalid_magic(magic->bytes));
  }
  if (const auto* parse = error.get<vesk::error::Parse>()) return to_py_err(CoreErrorParts::parse(parse->text));
  return to_py_err(CoreErrorParts::other(error.to_string()));
}

}  // namespace vesk::python
