/*
 * Converts Python call arguments into C++ integer lists, string lists and bools, each failure
 * setting a Python exception and returning false. Type mismatches raise a TypeError naming the
 * function, the argument, the expected form and the actual type. int_list is compiled for four
 * element types through the explicit instantiations at the end.
 */
#include "python/stat_args.h"

#include <limits>
#include <type_traits>

namespace vesk::python::stat_args {

// Always returns false so callers can return it directly once the TypeError is set.
bool type_error(const char* function, const char* name, const char* expected, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %.200s", function, name, expected,
               Py_TYPE(value)->tp_name);
  return false;
}

template <class T>
bool int_list(const char* function, PyObject* value, const char* name, std::vector<T>& out) {
  constexpr const char* kExpected = "a sequence of int";
  // str and bytes pass PySequence_Check but are refused so they are not read as element sequences.
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) {
    return type_error(function, name, kExpected, value);
  }
  PyRef items = PyRef::steal(PySequence_Fast(value, "not a sequence"));
  // Here the conversion's own exception is kept rather than replaced.
  if (!items) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // bool is an int subclass, so it is refused explicitly: True is not accepted as 1.
    if (!PyLong_Check(item) || PyBool_Check(item)) return type_error(function, name, kExpected, value);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if constexpr (std::is_same_v<T, uint64_t>) {
      // Negatives are refused. Above the long long range, for example 2**63, the value is read
      // again as unsigned, giving 9223372036854775808; past 2**64-1 that read fails and its error
      // becomes the TypeError.
      if (overflow < 0 || (overflow == 0 && v < 0)) return type_error(function, name, kExpected, value);
      if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(item);
        if (PyErr_Occurred()) {
          PyErr_Clear();
          return type_error(function, name, kExpected, value);
        }
        out.push_back(u);
        continue;
      }
      out.push_back(static_cast<uint64_t>(v));
    } else {
      // Example for int32_t: -2**31-1 is below the minimum and refused; for int64_t only the
      // overflow flag can refuse a value.
      if (overflow != 0 || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return type_error(function, name, kExpected, value);
      }
      out.push_back(static_cast<T>(v));
    }
  }
  return true;
}

// Copies the UTF-8 bytes with their length, so an embedded NUL is kept; a failed encoding leaves
// its exception set.
bool utf8(PyObject* item, std::string& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(item, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<size_t>(size));
  return true;
}

bool text_list(const char* function, PyObject* value, const char* name, std::vector<std::string>& out) {
  constexpr const char* kExpected = "a sequence of str";
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) {
    return type_error(function, name, kExpected, value);
  }
  PyRef items = PyRef::steal(PySequence_Fast(value, "not a sequence"));
  if (!items) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(item)) return type_error(function, name, kExpected, value);
    std::string text;
    if (!utf8(item, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool boolean(const char* function, PyObject* value, const char* name, bool& out) {
  // Omitted leaves `out` at the caller's default; only True and False are accepted, not ints.
  if (value == nullptr) return true;
  if (!PyBool_Check(value)) return type_error(function, name, "bool", value);
  out = value == Py_True;
  return true;
}

template bool int_list<int32_t>(const char*, PyObject*, const char*, std::vector<int32_t>&);
template bool int_list<int64_t>(const char*, PyObject*, const char*, std::vector<int64_t>&);
template bool int_list<uint32_t>(const char*, PyObject*, const char*, std::vector<uint32_t>&);
template bool int_list<uint64_t>(const char*, PyObject*, const char*, std::vector<uint64_t>&);

}  // namespace vesk::python::stat_args
