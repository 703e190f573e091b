// The module's init entry: one module object per process, refused in a second interpreter.
#include <atomic>
#include <cstdint>

#include "python/catalog.h"
#include "python/demo_type.h"
#include "python/exceptions.h"
#include "python/names.h"

namespace vesk::python {

namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_vesk",
    "Python bindings for the Vesk Deadlock demo parser.",
    0,  // no per-module state; a second import calls the init entry, which returns the same object
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The interpreter that first initialised the module (-1: none yet), and the module object.
std::atomic<int64_t> owner_interpreter{-1};
PyObject* module_object = nullptr;  // touched only with the interpreter lock held

bool add(PyObject* module, const char* name, PyObject* value) {
  return value != nullptr && PyModule_AddObjectRef(module, name, value) == 0;
}

bool add_function(PyObject* module, PyMethodDef& def) {
  PyRef name = PyRef::steal(PyModule_GetNameObject(module));
  if (!name) return false;
  PyRef function = PyRef::steal(PyCFunction_NewEx(&def, nullptr, name.get()));
  return function && PyModule_AddObjectRef(module, def.ml_name, function.get()) == 0;
}

PyObject* create_module() {
  PyRef module = PyRef::steal(PyModule_Create(&module_def));
  if (!module) return nullptr;
  PyObject* m = module.get();
  if (!add(m, "Demo", reinterpret_cast<PyObject*>(demo_type()))) return nullptr;
  if (!add_function(m, kReadCatalogNames)) return nullptr;
  for (PyMethodDef& def : kNameFunctions) {
    if (!add_function(m, def)) return nullptr;
  }
  if (!add(m, "InvalidDemoError", invalid_demo_error()) ||
      !add(m, "DemoHeaderError", demo_header_error()) ||
      !add(m, "DemoInfoError", demo_info_error()) ||
      !add(m, "DemoMessageError", demo_message_error()) ||
      !add(m, "NotStreetBrawlError", not_street_brawl_error())) {
    return nullptr;
  }
  return module.release();
}

PyObject* init_module() {
  int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (interpreter < 0) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    return nullptr;
  }
  int64_t expected = -1;
  if (!owner_interpreter.compare_exchange_strong(expected, interpreter) &&
      expected != interpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "_vesk does not support sub-interpreters: it can be imported by one "
                    "interpreter per process");
    return nullptr;
  }
  if (module_object == nullptr) module_object = create_module();
  return Py_XNewRef(module_object);
}

}  // namespace

}  // namespace vesk::python

PyMODINIT_FUNC PyInit__vesk() {
  return vesk::python::guarded([] { return vesk::python::init_module(); });
}
