// The dataset members of `Demo`: `available_datasets`, `load` and the 22 dataset properties.
#include <cstdint>
#include <string>
#include <vector>

#include "core/datasets/dataset.h"
#include "python/demo_members.h"
#include "python/demo_object.h"
#include "python/exceptions.h"

namespace vesk::python {

namespace ds = vesk::datasets;

// Lists every dataset name in kDatasetNames order. It needs no demo and ignores self.
PyObject* demo_available_datasets(PyObject*, PyObject*) {
  return guarded([&]() -> PyObject* {
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(ds::kDatasetCount)));
    if (!list) return nullptr;
    for (size_t i = 0; i < ds::kDatasetCount; ++i) {
      const std::string_view name = ds::kDatasetNames[i];
      PyObject* text = PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
      if (text == nullptr) return nullptr;
      // PyList_SET_ITEM takes the reference to text. An early return drops the list with its
      // unfilled slots still null.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
    }
    return list.release();
  });
}

// Runs in two passes: every argument is type-checked and copied first, then every name is
// resolved. load_datasets runs only after all names are known, so no dataset is loaded when a name
// is unknown.
PyObject* demo_load(PyObject* self, PyObject* args) {
  return guarded([&]() -> PyObject* {
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    const Py_ssize_t count = PyTuple_GET_SIZE(args);
    std::vector<ds::Dataset> kinds;
    kinds.reserve(static_cast<size_t>(count));
    std::vector<std::string> texts;
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyTuple_GET_ITEM(args, i);
      if (!PyUnicode_Check(item)) {
        return PyErr_Format(PyExc_TypeError, "load() argument 'datasets' must be str, not %.200s",
                            Py_TYPE(item)->tp_name);
      }
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
      if (utf8 == nullptr) return nullptr;
      // The UTF-8 text is copied into an owned string for the second pass.
      texts.emplace_back(utf8, static_cast<size_t>(size));
    }
    for (const std::string& text : texts) {
      const auto kind = ds::from_str(text);
      if (!kind) return PyErrSpec::value_error(ds::unknown_dataset_message(text)).raise();
      kinds.push_back(*kind);
    }
    if (auto loaded = demo->demo().load_datasets(kinds); !loaded) return loaded.error().raise();
    Py_RETURN_NONE;
  });
}

PyObject* get_dataset(PyObject* self, void* closure) {
  return guarded([&]() -> PyObject* {
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    // The closure holds the Dataset enumerator as an integer, supplied by the getset entry for
    // each property.
    const auto kind = static_cast<ds::Dataset>(reinterpret_cast<uintptr_t>(closure));
    auto frame = demo->demo().dataset(kind);
    if (!frame) return frame.error().raise();
    // Ownership of the frame reference passes to the caller.
    return frame->release();
  });
}

}  // namespace vesk::python
