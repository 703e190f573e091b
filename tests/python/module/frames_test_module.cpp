// `_vesk_frames_test`: a test-only extension module over the frame layer of `_vesk`, so that
// every column kind can be round-tripped through Polars without widening `_vesk` itself. Built
// by the C++ test build only, never installed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/frames.h"

namespace {

using vesk::python::Bools;
using vesk::python::Column;
using vesk::python::ExportNode;
using vesk::python::Lists;
using vesk::python::PyRef;
using vesk::python::Strings;
using vesk::python::Values;

// Row i of every kind; the Python tests compute the same values. With nulls, every row with
// i % 3 == 1 is null.
bool is_null(bool nulls, int64_t i) { return nulls && i % 3 == 1; }

// Signed rows are i*7-3, unsigned rows i*7+250 and float rows i*0.5-1.25, so row 2 gives 11, 264
// and -0.25. Values are narrowed with static_cast, so in u8 row 1's 257 becomes 1.
template <class T>
Values<T> numbers(int64_t rows, bool nulls) {
  Values<T> column;
  for (int64_t i = 0; i < rows; ++i) {
    // A null row still takes a row, so nulls and values share one row numbering.
    if (is_null(nulls, i)) {
      column.push_null();
    } else if constexpr (std::is_floating_point_v<T>) {
      column.push(static_cast<T>(static_cast<double>(i) * 0.5 - 1.25));
    } else if constexpr (std::is_signed_v<T>) {
      column.push(static_cast<T>(i * 7 - 3));
    } else {
      column.push(static_cast<T>(static_cast<uint64_t>(i) * 7 + 250));
    }
  }
  return column;
}

// Even rows are true and odd rows false, unless the row is null.
Bools bools(int64_t rows, bool nulls) {
  Bools column;
  for (int64_t i = 0; i < rows; ++i) is_null(nulls, i) ? column.push_null() : column.push(i % 2 == 0);
  return column;
}

// Writes i % 20 letters 's' followed by i in decimal, so lengths vary: text_of(3) is "sss3" and
// text_of(21) is "s21".
std::string text_of(int64_t i) { return std::string(static_cast<size_t>(i % 20), 's') + std::to_string(i); }

Strings strings(int64_t rows, bool nulls) {
  Strings column;
  for (int64_t i = 0; i < rows; ++i) is_null(nulls, i) ? column.push_null() : column.push(text_of(i));
  return column;
}

// Row i holds i % 4 strings, text_of(i*4 + j). Row 0 is an empty list rather than null, and row 2
// holds text_of(8) and text_of(9).
Lists<Strings> string_lists(int64_t rows, bool nulls) {
  Lists<Strings> column;
  for (int64_t i = 0; i < rows; ++i) {
    if (is_null(nulls, i)) {
      column.push_null();
      continue;
    }
    std::vector<std::string> items;
    for (int64_t j = 0; j < i % 4; ++j) items.push_back(text_of(i * 4 + j));
    column.push(items);
  }
  return column;
}

// Items go straight into the shared values column and close_row ends the row, unlike string_lists,
// which pushes a whole vector. Row 3 holds 3*j-5 for j = 0..2, i.e. -5, -2, 1. In list_u32 the
// negatives wrap, so -5 becomes 4294967291.
template <class T>
Lists<Values<T>> number_lists(int64_t rows, bool nulls) {
  Lists<Values<T>> column;
  for (int64_t i = 0; i < rows; ++i) {
    if (is_null(nulls, i)) {
      column.push_null();
      continue;
    }
    for (int64_t j = 0; j < i % 4; ++j) column.values().push(static_cast<T>(i * j - 5));
    column.close_row();
  }
  return column;
}

// Sixteen columns in a fixed order, each kind under its own name.
std::vector<Column> all_kinds(int64_t rows, bool nulls) {
  std::vector<Column> columns;
  columns.emplace_back("i8", numbers<int8_t>(rows, nulls));
  columns.emplace_back("i16", numbers<int16_t>(rows, nulls));
  columns.emplace_back("i32", numbers<int32_t>(rows, nulls));
  columns.emplace_back("i64", numbers<int64_t>(rows, nulls));
  columns.emplace_back("u8", numbers<uint8_t>(rows, nulls));
  columns.emplace_back("u16", numbers<uint16_t>(rows, nulls));
  columns.emplace_back("u32", numbers<uint32_t>(rows, nulls));
  columns.emplace_back("u64", numbers<uint64_t>(rows, nulls));
  columns.emplace_back("f32", numbers<float>(rows, nulls));
  columns.emplace_back("f64", numbers<double>(rows, nulls));
  columns.emplace_back("bool", bools(rows, nulls));
  columns.emplace_back("str", strings(rows, nulls));
  columns.emplace_back("list_str", string_lists(rows, nulls));
  columns.emplace_back("list_i32", number_lists<int32_t>(rows, nulls));
  columns.emplace_back("list_i64", number_lists<int64_t>(rows, nulls));
  columns.emplace_back("list_u32", number_lists<uint32_t>(rows, nulls));
  return columns;
}

// A column whose format no Arrow reader knows: Polars refuses it before reading the array.
struct UnknownFormat {
  // One row, matching the single value pushed in into_export.
  size_t size() const { return 1; }
  // Exports a valid one-value int32 array, then replaces its format string with one that no reader
  // knows.
  std::optional<std::string> into_export(ExportNode& node) && {
    Values<int32_t> values;
    values.push(1);
    std::move(values).into_export(node);
    node.format = "zz";
    return std::nullopt;
  }
};

// The frame, or the frame layer's refusal raised as ValueError.
PyObject* frame_or_raise(vesk::util::Expected<PyRef, vesk::python::FrameError> frame) {
  if (!frame && frame.error().pending) return nullptr;
  if (!frame) {
    PyErr_SetString(PyExc_ValueError, frame.error().text.c_str());
    return nullptr;
  }
  return frame->release();
}

PyObject* build(std::vector<Column> columns) {
  return frame_or_raise(vesk::python::df_from_columns(std::move(columns)));
}

PyObject* build_parts(std::vector<std::vector<Column>> parts) {
  return frame_or_raise(vesk::python::df_from_parts(std::move(parts)));
}

PyObject* py_all_kinds(PyObject*, PyObject* args) {
  long long rows = 0;
  int nulls = 0;
  // rows is a Python int and nulls any object tested for truth; a negative row count gives empty
  // columns because every loop starts at 0.
  if (!PyArg_ParseTuple(args, "Lp", &rows, &nulls)) return nullptr;
  return build(all_kinds(rows, nulls != 0));
}

PyObject* py_all_kinds_parts(PyObject*, PyObject* args) {
  // One part of every kind per entry of a list of row counts, each numbered from row 0.
  PyObject* counts = nullptr;
  int nulls = 0;
  // O! rejects anything but a list. Each item must convert to a long long, and a failed conversion
  // returns with Python's error set.
  if (!PyArg_ParseTuple(args, "O!p", &PyList_Type, &counts, &nulls)) return nullptr;
  std::vector<std::vector<Column>> parts;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(counts); ++i) {
    const long long rows = PyLong_AsLongLong(PyList_GET_ITEM(counts, i));
    if (rows == -1 && PyErr_Occurred()) return nullptr;
    parts.push_back(all_kinds(rows, nulls != 0));
  }
  return build_parts(std::move(parts));
}

PyObject* py_mismatched_parts(PyObject*, PyObject* args) {
  // Two parts whose second has one column more ("width") or an Int32 column ("type").
  const char* how = nullptr;
  if (!PyArg_ParseTuple(args, "s", &how)) return nullptr;
  std::vector<std::vector<Column>> parts(2);
  parts[0].emplace_back("a", numbers<int64_t>(2, false));
  // Any text other than "width" builds the type mismatch.
  if (std::string_view(how) == "width") {
    parts[1].emplace_back("a", numbers<int64_t>(2, false));
    parts[1].emplace_back("b", numbers<int64_t>(2, false));
  } else {
    parts[1].emplace_back("a", numbers<int32_t>(2, false));
  }
  return build_parts(std::move(parts));
}

PyObject* py_columns(PyObject*, PyObject* args) {
  // Named int64 columns of the given lengths: ("a", 2), ("b", 3), ...
  PyObject* spec = nullptr;
  if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &spec)) return nullptr;
  std::vector<Column> columns;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(spec); ++i) {
    const char* name = nullptr;
    long long rows = 0;
    // Each item must be a (str, int) tuple; otherwise PyArg_ParseTuple sets the error and nothing
    // is built.
    if (!PyArg_ParseTuple(PyList_GET_ITEM(spec, i), "sL", &name, &rows)) return nullptr;
    columns.emplace_back(name, numbers<int64_t>(rows, false));
  }
  return build(std::move(columns));
}

PyObject* py_strings(PyObject*, PyObject* args) {
  // One string column from a list of bytes values (None for null), taken as they are.
  PyObject* values = nullptr;
  if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &values)) return nullptr;
  Strings column;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values); ++i) {
    PyObject* item = PyList_GET_ITEM(values, i);
    if (item == Py_None) {
      column.push_null();
    } else if (PyBytes_Check(item)) {
      // The size comes from the bytes object, so embedded zero bytes are kept.
      column.push(std::string_view(PyBytes_AS_STRING(item), static_cast<size_t>(PyBytes_GET_SIZE(item))));
    } else {
      PyErr_SetString(PyExc_TypeError, "bytes or None expected");
      return nullptr;
    }
  }
  std::vector<Column> columns;
  columns.emplace_back("s", std::move(column));
  return build(std::move(columns));
}

PyObject* py_unknown_format(PyObject*, PyObject*) {
  std::vector<Column> columns;
  columns.emplace_back("ok", numbers<int64_t>(1, false));
  // The refused column has valid columns on both sides, so the refusal happens in the middle of
  // the frame.
  columns.emplace_back("bad", UnknownFormat{});
  columns.emplace_back("never", numbers<int64_t>(1, false));
  return build(std::move(columns));
}

// METH_O passes the frame object itself, and the clone's reference is released to the caller.
PyObject* py_clone(PyObject*, PyObject* frame) { return vesk::python::clone_frame(frame).release(); }

PyObject* py_live_exports(PyObject*, PyObject*) {
  // Reports the count of column exports not yet released, which tests can compare before and after
  // a frame is dropped.
  return PyLong_FromLongLong(vesk::python::live_column_exports());
}

// Each docstring begins "name(args)\n--\n\n", which CPython reads as the text signature; the table
// ends with an all-null sentinel.
PyMethodDef kFunctions[] = {
    {"all_kinds", py_all_kinds, METH_VARARGS, "all_kinds(rows, nulls)\n--\n\nOne column of every kind."},
    {"all_kinds_parts", py_all_kinds_parts, METH_VARARGS,
     "all_kinds_parts(rows, nulls)\n--\n\nOne frame from a part of every kind per row count."},
    {"mismatched_parts", py_mismatched_parts, METH_VARARGS,
     "mismatched_parts(how)\n--\n\nParts that differ in width or type."},
    {"columns", py_columns, METH_VARARGS, "columns(spec)\n--\n\nInt64 columns [(name, rows)]."},
    {"strings", py_strings, METH_VARARGS, "strings(values)\n--\n\nA string column from bytes."},
    {"unknown_format", py_unknown_format, METH_NOARGS, "unknown_format()\n--\n\nA refused column."},
    {"clone", py_clone, METH_O, "clone(frame)\n--\n\nclone_frame."},
    {"live_exports", py_live_exports, METH_NOARGS, "live_exports()\n--\n\nUnreleased arrays."},
    {nullptr, nullptr, 0, nullptr},
};

// An m_size of -1 gives the module no per-module state area.
PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_vesk_frames_test", nullptr, -1, kFunctions,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

// CPython looks up the init function as PyInit_ followed by the module name, hence the double
// underscore before vesk_frames_test.
PyMODINIT_FUNC PyInit__vesk_frames_test() { return PyModule_Create(&kModule); }
