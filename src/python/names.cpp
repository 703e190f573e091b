/*
 * Provides the module's id-to-name functions. names_dict turns a table of rows into a new dict.
 * names_function, instantiated once per table, wraps names_dict as a no-argument Python function.
 * kNameFunctions pairs each function with its Python name and docstring for registration.
 */
#include "python/names.h"

#include "python/exceptions.h"

namespace vesk::python {

PyRef names_dict(std::span<const NameRow> rows) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  for (const NameRow& row : rows) {
    PyRef key = PyRef::steal(PyLong_FromLongLong(row.id));
    PyRef value = PyRef::steal(PyUnicode_FromString(row.name));
    // On any failure the partly filled dict is dropped, and the Python error set by the failing
    // call is left for the caller. A repeated id would keep its last row's name.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return {};
  }
  return dict;
}

namespace {

// The table is bound by reference as a template argument, so each instantiation reads its own
// static table and needs no state of its own.
template <const auto& kRows>
PyObject* names_function(PyObject*, PyObject*) {
  return guarded([] { return names_dict(kRows).release(); });
}

}  // namespace

PyMethodDef kNameFunctions[5] = {
    {"team_names", names_function<kTeamNames>, METH_NOARGS,
     "team_names()\n--\n\nReturn a mapping of team number to team name."},
    {"game_mode_names", names_function<kGameModeNames>, METH_NOARGS,
     "game_mode_names()\n--\n\nReturn a mapping of game mode ID to game mode name."},
    {"patron_phase_names", names_function<kPatronPhaseNames>, METH_NOARGS,
     "patron_phase_names()\n--\n\nReturn a mapping of patron phase ID to phase name."},
    {"hitgroup_names", names_function<kHitgroupNames>, METH_NOARGS,
     "hitgroup_names()\n--\n\nReturn a mapping of hit group ID to hit group name."},
    {"lifestate_names", names_function<kLifestateNames>, METH_NOARGS,
     "lifestate_names()\n--\n\nReturn a mapping of life state ID to life state name."},
};

}  // namespace vesk::python
