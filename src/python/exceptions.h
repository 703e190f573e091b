// The module's exception classes, Python errors as values, and the guard that keeps C++
// exceptions from unwinding into the interpreter.
#pragma once

#include "python/pyref.h"

#include <new>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace vesk::python {

// Each class is created once per process, on first use, and never released. They return a
// borrowed reference, or null with a Python error set if the class could not be created. Raisers
// ask these cells, never the module, so rebinding a module attribute changes nothing.
PyObject* invalid_demo_error();
PyObject* demo_header_error();
PyObject* demo_info_error();
PyObject* demo_message_error();
PyObject* not_street_brawl_error();
// Derived from BaseException so that `except Exception` does not swallow a broken invariant.
PyObject* internal_fault();

// A Python exception described but not created yet: it can be built and moved without the
// interpreter lock (inside a long pass) and is raised once the lock is held again.
struct PyErrSpec {
  using ClassFn = PyObject* (*)();

  ClassFn cls;
  std::string message;

  static PyErrSpec value_error(std::string message);
  static PyErrSpec runtime_error(std::string message);
  static PyErrSpec type_error(std::string message);
  static PyErrSpec invalid_demo(std::string message);
  // The Python exception that is already set (by a failed C API call), raised unchanged.
  static PyErrSpec pending();

  // Sets the exception as the current Python error; returns null so that an entry point can
  // `return spec.raise();`.
  PyObject* raise() const;
};

// Raises the internal-fault exception with `text`; returns null.
PyObject* raise_internal_fault(const char* text);

// Runs the body of a Python entry point. A C++ exception that escapes the body becomes a Python
// exception: an allocation failure MemoryError, anything else the internal fault; so does a null
// result without a Python error. `R` is the entry point's C result: a pointer (null on error) or
// an int (-1 on error).
template <class F>
auto guarded(F&& body) noexcept -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  auto failed = [] {
    if constexpr (std::is_pointer_v<R>) {
      return static_cast<R>(nullptr);
    } else {
      return static_cast<R>(-1);
    }
  };
  try {
    R result = body();
    if constexpr (std::is_pointer_v<R>) {
      // A failure must reach the caller as an exception, never as a bare null.
      if (result == nullptr && !PyErr_Occurred()) raise_internal_fault("call failed without an error");
    }
    return result;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
  } catch (...) {
    raise_internal_fault("unknown internal fault");
  }
  return failed();
}

}  // namespace vesk::python
