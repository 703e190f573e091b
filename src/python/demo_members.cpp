// The main members of `Demo`: construction, release, `verify`, the header-fact properties and
// the players and banned-heroes frames.
#include <limits>
#include <string>

#include "python/demo_object.h"
#include "python/demo_members.h"
#include "python/exceptions.h"

namespace vesk::python {

namespace {

// The record is opened before the Python object is allocated, so a failed open or failed checks
// allocate nothing.
PyObject* demo_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    // The `$` in the format makes `preload` keyword-only. Its default is a borrowed reference to
    // the True singleton, as the `O` conversion also borrows.
    static const char* keywords[] = {"path", "preload", nullptr};
    PyObject* path = nullptr;
    PyObject* preload = Py_True;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:Demo", const_cast<char**>(keywords),
                                     &path, &preload)) {
      return nullptr;
    }
    if (!PyUnicode_Check(path)) {
      return PyErr_Format(PyExc_TypeError, "Demo() argument 'path' must be str, not %.200s",
                          Py_TYPE(path)->tp_name);
    }
    // Only True or False is accepted. Values such as 1 or None raise TypeError instead of being
    // read for truthiness.
    if (!PyBool_Check(preload)) {
      return PyErr_Format(PyExc_TypeError, "Demo() argument 'preload' must be bool, not %.200s",
                          Py_TYPE(preload)->tp_name);
    }
    Py_ssize_t size = 0;
    // This raises for strings that cannot be encoded, such as lone surrogates. The size keeps
    // embedded NULs, which `Demo::open` reports as a missing file.
    const char* utf8 = PyUnicode_AsUTF8AndSize(path, &size);
    if (utf8 == nullptr) return nullptr;

    auto record = Demo::open(std::string(utf8, static_cast<size_t>(size)), preload == Py_True);
    if (!record) return record.error().raise();

    // If allocation fails, `record` still owns the Demo and destroys it on return.
    PyRef self = PyRef::steal(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    DemoObject* object = as_demo_object(self.get());
    object->borrow = 0;
    // Ownership moves from the unique_ptr to the raw pointer, which `demo_dealloc` deletes.
    object->record = record->release();
    return self.release();
  });
}

void demo_dealloc(PyObject* self) {
  // The type is read before `tp_free`, because `self` is gone afterwards. The decref releases the
  // reference that each heap-type instance holds on its type.
  PyTypeObject* type = Py_TYPE(self);
  // Drops every cache and the file's bytes.
  delete as_demo_object(self)->record;
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* verify(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    // Null means acquisition failed with an exception set. `verify` raises the same error that
    // construction would have raised for these bytes.
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    if (auto checked = demo->demo().verify(); !checked) return checked.error().raise();
    Py_RETURN_TRUE;
  });
}

// A read-only property over the record, taken shared.
template <PyObject* (*Read)(const Demo&)>
PyObject* shared_property(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    return Read(demo->demo());
  });
}

// A read-only property that may fill a cache of the record, so it takes the object exclusively.
template <vesk::util::Expected<PyRef, PyErrSpec> (Demo::*Read)()>
PyObject* exclusive_frame_property(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    // Taken exclusively because `players` and `banned_heroes` may fill caches of the record.
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    auto frame = (demo->demo().*Read)();
    if (!frame) return frame.error().raise();
    // The PyRef's reference is handed to Python as the property's result.
    return frame->release();
  });
}

PyObject* read_path(const Demo& demo) {
  // Imports pathlib on each access and builds a new Path. Bytes of the stored path that are not
  // valid UTF-8 are replaced rather than raising.
  PyRef pathlib = PyRef::steal(PyImport_ImportModule("pathlib"));
  if (!pathlib) return nullptr;
  PyRef path_class = PyRef::steal(PyObject_GetAttrString(pathlib.get(), "Path"));
  if (!path_class) return nullptr;
  PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(
      demo.path().data(), static_cast<Py_ssize_t>(demo.path().size()), "replace"));
  if (!text) return nullptr;
  return PyObject_CallOneArg(path_class.get(), text.get());
}
PyObject* read_build(const Demo& demo) { return PyLong_FromLong(demo.facts().build); }
PyObject* read_map_name(const Demo& demo) {
  const std::string& name = demo.facts().map_name;
  return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "replace");
}
PyObject* read_match_id(const Demo& demo) {
  // No match id in the game rules gives None.
  if (!demo.facts().match_id) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*demo.facts().match_id);
}
PyObject* read_game_mode(const Demo& demo) { return PyLong_FromLongLong(demo.facts().game_mode); }
PyObject* read_tick_rate(const Demo& demo) { return PyLong_FromLong(demo.facts().tick_rate); }
PyObject* read_total_ticks(const Demo& demo) { return PyLong_FromLong(demo.facts().total_ticks); }
PyObject* read_total_seconds(const Demo& demo) {
  return PyFloat_FromDouble(static_cast<double>(demo.facts().total_seconds));
}
PyObject* read_total_clock_time(const Demo& demo) {
  // The float seconds are truncated toward zero, so 125.9 seconds gives "2:05".
  std::string text = clock_text(static_cast<double>(demo.facts().total_seconds));
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The first line followed by "--" and a blank line forms the signature CPython exposes as
// `__text_signature__`.
const char kClassDocText[] =
    "Demo(path, *, preload=True)\n--\n\n"
    "A Deadlock demo file.\n\n"
    "Args:\n"
    "    path: Path to the .dem file.\n"
    "    preload: Load kills, damage, and abilities together (default True).\n\n"
    "Raises:\n"
    "    FileNotFoundError: If the file does not exist.\n"
    "    InvalidDemoError: If the file is not a valid demo.";

}  // namespace

// Given external linkage so demo_type.cpp can use it as the class doc.
const char* const kDemoClassDoc = kClassDocText;

// These wrappers give the file-local functions external names for the member table in
// demo_type.cpp.
PyObject* demo_new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return demo_new(type, args, kwargs);
}
void demo_dealloc_entry(PyObject* self) { demo_dealloc(self); }
PyObject* demo_verify(PyObject* self, PyObject* unused) { return verify(self, unused); }
// Each getter instantiates a template with its reader. The closure argument is passed through and
// not used.
PyObject* get_path(PyObject* self, void* c) { return shared_property<read_path>(self, c); }
PyObject* get_total_ticks(PyObject* self, void* c) { return shared_property<read_total_ticks>(self, c); }
PyObject* get_total_seconds(PyObject* self, void* c) { return shared_property<read_total_seconds>(self, c); }
PyObject* get_total_clock_time(PyObject* self, void* c) { return shared_property<read_total_clock_time>(self, c); }
PyObject* get_build(PyObject* self, void* c) { return shared_property<read_build>(self, c); }
PyObject* get_map_name(PyObject* self, void* c) { return shared_property<read_map_name>(self, c); }
PyObject* get_match_id(PyObject* self, void* c) { return shared_property<read_match_id>(self, c); }
PyObject* get_game_mode(PyObject* self, void* c) { return shared_property<read_game_mode>(self, c); }
PyObject* get_tick_rate(PyObject* self, void* c) { return shared_property<read_tick_rate>(self, c); }
PyObject* get_players(PyObject* self, void* c) { return exclusive_frame_property<&Demo::players>(self, c); }
PyObject* get_banned_heroes(PyObject* self, void* c) {
  return exclusive_frame_property<&Demo::banned_heroes>(self, c);
}

}  // namespace vesk::python
