// Argument parsing for methods and functions with the vector calling convention.
#pragma once

#include <filesystem>
#include <span>

#include "python/pyref.h"

namespace vesk::python {

// One parameter: its name and whether it must be given.
struct Param {
  const char* name;
  bool required = false;
};

// Matches `args` (nargs positional values, then the values of `kwnames`) against `params`. The
// first `positional` parameters may be passed by position, the rest only by keyword. Fills `out`
// (one slot per parameter) with borrowed references, null for an omitted parameter. Returns false
// with the usual TypeError set for too many positional values, an unknown or repeated keyword, or
// a missing required parameter.
bool parse_args(const char* function, std::span<const Param> params, size_t positional,
                PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::span<PyObject*> out);

// os.fspath(value) as a file-system path (str paths only). False with TypeError "{function}()
// argument '{name}' must be str or os.PathLike, not {type}" otherwise.
bool path_argument(const char* function, const char* name, PyObject* value,
                   std::filesystem::path& out);

// The catalog directory argument "directory": path_argument, and a path holding a NUL byte is
// refused with ValueError "vesk-data directory path contains a NUL byte". The file calls would
// read the path cut at the NUL, another directory; ValueError is what every catalog call raises
// for a directory it cannot read.
bool catalog_directory_argument(const char* function, PyObject* value, std::filesystem::path& out);

}  // namespace vesk::python
