#include "python/demo_type.h"

#include <vector>

#include "python/demo_object.h"

namespace vesk::python {

namespace {

// A function-local static, so that registrations from other files never run before it exists.
std::vector<DemoFragment>& fragments() {
  static std::vector<DemoFragment> registered;
  return registered;
}

PyTypeObject* build_type() {
  // The type object points into these tables for the life of the process.
  static std::vector<PyMethodDef> methods;
  static std::vector<PyGetSetDef> getsets;
  static std::vector<PyType_Slot> slots;
  methods.clear();
  getsets.clear();
  slots.clear();
  for (const DemoFragment& fragment : fragments()) {
    methods.insert(methods.end(), fragment.methods.begin(), fragment.methods.end());
    getsets.insert(getsets.end(), fragment.getsets.begin(), fragment.getsets.end());
    slots.insert(slots.end(), fragment.slots.begin(), fragment.slots.end());
  }
  methods.push_back({nullptr, nullptr, 0, nullptr});
  getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  slots.push_back({Py_tp_methods, methods.data()});
  slots.push_back({Py_tp_getset, getsets.data()});
  slots.push_back({0, nullptr});

  // No module of its own: the class reports "builtins" and is published only as `_vesk.Demo`.
  static PyType_Spec spec{"builtins.Demo", static_cast<int>(sizeof(DemoObject)), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

RegisterDemoFragment::RegisterDemoFragment(DemoFragment fragment) {
  fragments().push_back(fragment);
}

PyTypeObject* demo_type() {
  static PyTypeObject* type = nullptr;  // built with the interpreter lock held
  if (type == nullptr) type = build_type();
  return type;
}

}  // namespace vesk::python
