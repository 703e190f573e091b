// The `Demo` methods `_calculate_ability_stats` and `_imbues`: convert the arguments, run the
// request without the interpreter lock and return its JSON text; every calculation error is a
// ValueError carrying the error's text.
#pragma once

#include "python/pyref.h"

namespace vesk::python {

PyObject* demo_calculate_ability_stats(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* demo_imbues(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

inline constexpr const char* kCalculateAbilityStatsDoc =
    "_calculate_ability_stats($self, directory, ticks, *, stats, mode=\"current\", steam_ids=None, "
    "abilities=None, include_items=False, explain=False, strict=True)\n--\n\n"
    "Ability stats of the selected players' abilities (and items) at the given ticks, as JSON text.";
inline constexpr const char* kImbuesDoc =
    "_imbues($self, directory, ticks, *, steam_ids=None)\n--\n\n"
    "Imbue bindings of the selected players at the given ticks and their imbue-only effects, as JSON text.";

}  // namespace vesk::python
