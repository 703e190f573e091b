#include "python/exceptions.h"

namespace vesk::python {

namespace {

// A once-created exception class. Only touched with the interpreter lock held.
struct ExceptionCell {
  const char* qualified_name;
  PyObject* (*base)();
  PyObject* cls = nullptr;

  PyObject* get() {
    if (cls == nullptr) {
      // No docstring and no extra attributes: the class is its name and its base.
      cls = PyErr_NewExceptionWithDoc(qualified_name, nullptr, base(), nullptr);
    }
    return cls;
  }
};

PyObject* exception_base() { return PyExc_Exception; }
PyObject* base_exception_base() { return PyExc_BaseException; }

ExceptionCell invalid_demo_cell{"_vesk.InvalidDemoError", exception_base};
ExceptionCell demo_header_cell{"_vesk.DemoHeaderError", exception_base};
ExceptionCell demo_info_cell{"_vesk.DemoInfoError", exception_base};
ExceptionCell demo_message_cell{"_vesk.DemoMessageError", exception_base};
ExceptionCell not_street_brawl_cell{"_vesk.NotStreetBrawlError", exception_base};
ExceptionCell internal_fault_cell{"_vesk.InternalFault", base_exception_base};

PyObject* value_error_class() { return PyExc_ValueError; }
PyObject* runtime_error_class() { return PyExc_RuntimeError; }
PyObject* type_error_class() { return PyExc_TypeError; }

}  // namespace

PyObject* invalid_demo_error() { return invalid_demo_cell.get(); }
PyObject* demo_header_error() { return demo_header_cell.get(); }
PyObject* demo_info_error() { return demo_info_cell.get(); }
PyObject* demo_message_error() { return demo_message_cell.get(); }
PyObject* not_street_brawl_error() { return not_street_brawl_cell.get(); }
PyObject* internal_fault() { return internal_fault_cell.get(); }

PyErrSpec PyErrSpec::value_error(std::string message) {
  return {value_error_class, std::move(message)};
}
PyErrSpec PyErrSpec::runtime_error(std::string message) {
  return {runtime_error_class, std::move(message)};
}
PyErrSpec PyErrSpec::type_error(std::string message) {
  return {type_error_class, std::move(message)};
}
PyErrSpec PyErrSpec::invalid_demo(std::string message) {
  return {invalid_demo_error, std::move(message)};
}

PyErrSpec PyErrSpec::pending() {
  // No class: raise() then leaves the pending error as it is.
  return {[]() -> PyObject* { return nullptr; }, {}};
}

PyObject* PyErrSpec::raise() const {
  PyObject* type = cls();
  if (type == nullptr) {
    // Creating the class failed, or pending(): the error is set, unless a caller broke that rule.
    if (!PyErr_Occurred()) raise_internal_fault("a failed call set no error");
    return nullptr;
  }
  // Decode leniently: a message is ours or carries file text, and must never fail to raise.
  PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return nullptr;
  // One str argument: OSError subclasses then leave `errno` unset.
  PyErr_SetObject(type, text.get());
  return nullptr;
}

PyObject* raise_internal_fault(const char* text) {
  PyObject* type = internal_fault();
  if (type != nullptr) PyErr_SetString(type, text);
  return nullptr;
}

}  // namespace vesk::python
