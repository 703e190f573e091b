/*
 * Matches vectorcall arguments to named parameter slots and converts path arguments to filesystem
 * paths. parse_args only borrows references and reports TypeErrors worded like CPython's own.
 * path_argument follows the os.fspath protocol by hand, and catalog_directory_argument adds a
 * NUL-byte check on top of it.
 */
#include "python/args.h"

#include <algorithm>
#include <string>

namespace vesk::python {

bool parse_args(const char* function, std::span<const Param> params, size_t positional,
                PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::span<PyObject*> out) {
  // Every slot is reset first, so an omitted parameter reads as null even when the caller's buffer
  // held older values.
  std::fill(out.begin(), out.end(), nullptr);
  // PyVectorcall_NARGS masks off the offset flag that may be set in nargs.
  size_t given = static_cast<size_t>(PyVectorcall_NARGS(static_cast<size_t>(nargs)));
  if (given > positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu positional argument%s (%zu given)",
                 function, positional, positional == 1 ? "" : "s", given);
    return false;
  }
  // Positional values fill the first slots in order. Because given never exceeds positional, no
  // keyword-only slot is filled here.
  for (size_t i = 0; i < given; ++i) out[i] = args[i];

  Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // params.size() marks "not found" for the linear name scan.
    size_t index = params.size();
    for (size_t i = 0; i < params.size(); ++i) {
      if (PyUnicode_CompareWithASCIIString(key, params[i].name) == 0) {
        index = i;
        break;
      }
    }
    if (index == params.size()) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      return false;
    }
    // Any slot that is already filled is refused, whether a positional value or an earlier keyword
    // filled it.
    if (out[index] != nullptr) {
      PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)",
                   function, params[index].name, index + 1);
      return false;
    }
    // Keyword values follow the positional values in args. For example, with 2 positional values,
    // keyword k=0 is args[2].
    out[index] = args[given + static_cast<size_t>(k)];
  }

  // Required parameters are checked only after all keywords are placed, so a required parameter
  // may come by either route.
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].required && out[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", function,
                   params[i].name, i + 1);
      return false;
    }
  }
  return true;
}

bool path_argument(const char* function, const char* name, PyObject* value,
                   std::filesystem::path& out) {
  auto wrong_type = [&] {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str or os.PathLike, not %.200s",
                 function, name, Py_TYPE(value)->tp_name);
    return false;
  };
  // The path protocol by hand: PyOS_FSPath reports any failure of its method lookup, running out
  // of memory included, as a wrong type; here a failed call keeps its own error.
  PyRef path;
  // bytes pass this branch but are refused below, because only str results are accepted.
  if (PyUnicode_Check(value) || PyBytes_Check(value)) {
    path = PyRef::borrow(value);
  } else {
    // __fspath__ is looked up on the type, not the instance, as os.fspath does.
    PyRef method = PyRef::steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__fspath__"));
    // A lookup failure other than AttributeError, such as MemoryError, keeps its own exception.
    if (!method && !PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    if (!method) {
      PyErr_Clear();
      return wrong_type();
    }
    // The result may be bytes or anything else; the str check below rejects all of these.
    path = PyRef::steal(PyObject_CallOneArg(method.get(), value));
    if (!path) return false;
  }
  if (!PyUnicode_Check(path.get())) return wrong_type();
  // The path is encoded with the filesystem encoding and error handler.
  PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) return false;
  out = std::filesystem::path(std::string(PyBytes_AS_STRING(encoded.get()),
                                          static_cast<size_t>(PyBytes_GET_SIZE(encoded.get()))));
  return true;
}

bool catalog_directory_argument(const char* function, PyObject* value, std::filesystem::path& out) {
  if (!path_argument(function, "directory", value, out)) return false;
  if (out.native().find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "vesk-data directory path contains a NUL byte");
    return false;
  }
  return true;
}

}  // namespace vesk::python
