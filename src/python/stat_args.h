// Argument conversion shared by the stat methods of `Demo`: sequences of integers or texts (a
// text is refused rather than split) and booleans; the catalog directory is args.h's. A conversion
// failure sets TypeError "{function}() argument '{name}' must be {expected}, not {type}" and
// returns false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "python/pyref.h"

namespace vesk::python::stat_args {

bool type_error(const char* function, const char* name, const char* expected, PyObject* value);
// A sequence (not a text) of ints that fit T (int32_t, int64_t, uint32_t or uint64_t).
template <class T>
bool int_list(const char* function, PyObject* value, const char* name, std::vector<T>& out);
// A str as UTF-8.
bool utf8(PyObject* item, std::string& out);
bool text_list(const char* function, PyObject* value, const char* name, std::vector<std::string>& out);
// Leaves `out` unchanged when the argument was omitted (null).
bool boolean(const char* function, PyObject* value, const char* name, bool& out);

}  // namespace vesk::python::stat_args
