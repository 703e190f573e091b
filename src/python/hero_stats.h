// The `Demo` method `_calculate_hero_stats`: converts the arguments, runs the hero-stat request
// without the interpreter lock and returns its JSON text; every calculation error is a ValueError.
#pragma once

#include "python/pyref.h"

namespace vesk::python {

PyObject* demo_calculate_hero_stats(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

inline constexpr const char* kCalculateHeroStatsDoc =
    "_calculate_hero_stats($self, directory, ticks, *, stats, mode=\"current\", steam_ids=None, heroes=None, "
    "explain=False, strict=True)\n--\n\nHero stats of the selected players at the given ticks, as JSON text.";

}  // namespace vesk::python
