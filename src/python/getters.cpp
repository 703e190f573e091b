// The text form of `Demo`.
#include "python/demo_object.h"
#include "python/demo_type.h"
#include "python/exceptions.h"

namespace vesk::python {

namespace {

// Decoding with "replace" means bytes that are not valid UTF-8 never make repr() or str() raise.
PyObject* demo_text(PyObject* self) {
  return guarded([&]() -> PyObject* {
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    std::string text = demo->demo().display_text();
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  });
}

// repr() and str() both give the same text.
const PyType_Slot kSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(demo_text)},
    {Py_tp_str, reinterpret_cast<void*>(demo_text)},
};

const RegisterDemoFragment kFragment({{}, {}, kSlots});

}  // namespace

}  // namespace vesk::python
