// The module function `_read_catalog_names`.
#include "python/catalog.h"

#include <string>
#include <type_traits>

#include "python/args.h"
#include "python/catalog_source.h"

namespace vesk::python {

namespace {

// Each overload returns an empty PyRef with the exception set when the conversion fails;
// map_to_dict picks the overload by key and value type.
PyRef to_python(int64_t value) { return PyRef::steal(PyLong_FromLongLong(value)); }
PyRef to_python(uint32_t value) { return PyRef::steal(PyLong_FromUnsignedLong(value)); }
PyRef to_python(const std::string& value) {
  return PyRef::steal(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()),
                                           "replace"));
}

// On any failure, returns an empty PyRef with the exception set; the partly filled dict is dropped
// with its PyRef.
template <class Map>
PyRef map_to_dict(const Map& map) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : map) {
    PyRef py_key = to_python(key);
    PyRef py_value = to_python(value);
    if (!py_key || !py_value || PyDict_SetItem(dict.get(), py_key.get(), py_value.get()) < 0) {
      return {};
    }
  }
  return dict;
}

template <class Names>
PyRef names_tuple(const Names& names) {
  // The tuple's order is hero, ability, ability display, modifier and breakable prop names. All
  // five dicts are built before any is checked.
  PyRef dicts[] = {map_to_dict(names.hero_names), map_to_dict(names.ability_names),
                   map_to_dict(names.ability_display_names), map_to_dict(names.modifier_names),
                   map_to_dict(names.breakable_prop_names)};
  for (const PyRef& dict : dicts) {
    if (!dict) return {};
  }
  // PyTuple_Pack takes its own references, so the local PyRefs still release theirs.
  return PyRef::steal(PyTuple_Pack(5, dicts[0].get(), dicts[1].get(), dicts[2].get(),
                                   dicts[3].get(), dicts[4].get()));
}

PyObject* read_catalog_names(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"directory", true}};
    PyObject* directory = nullptr;
    // The output span is the single `directory` slot.
    if (!parse_args("_read_catalog_names", kParams, 1, args, nargs, kwnames, {&directory, 1})) {
      return nullptr;
    }
    std::filesystem::path path;
    if (!catalog_directory_argument("_read_catalog_names", directory, path)) return nullptr;

    // The catalog is read with the interpreter lock released. The lock is held again before the
    // error is raised or the tuple is built.
    auto names = [&] {
      AllowThreads unlocked;
      return read_catalog_name_maps(path);
    }();
    if (!names) return names.error().raise();
    return names_tuple(*names).release();
  });
}

}  // namespace

// The fastcall signature differs from PyCFunction. The cast goes through void(*)() and relies on
// the METH_FASTCALL | METH_KEYWORDS flags.
PyMethodDef kReadCatalogNames = {
    "_read_catalog_names", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_catalog_names)),
    METH_FASTCALL | METH_KEYWORDS,
    "_read_catalog_names(directory)\n--\n\n"
    "Read name maps from a verified vesk-data directory. Acquisition lives in Python's data "
    "module."};

}  // namespace vesk::python
