// The class `Demo` is assembled from fragments: each source file that adds members registers its
// methods, properties and slots with a static `DemoFragment`, and the type object is built once,
// on first use, from all of them. Order among fragments carries no meaning.
#pragma once

#include <span>

#include "python/pyref.h"

namespace vesk::python {

struct DemoFragment {
  std::span<const PyMethodDef> methods;
  std::span<const PyGetSetDef> getsets;
  std::span<const PyType_Slot> slots;
};

// Declared at namespace scope in the contributing file; runs when the library is loaded.
struct RegisterDemoFragment {
  explicit RegisterDemoFragment(DemoFragment fragment);
};

// The `Demo` type object (borrowed; kept for the life of the process), or null with a Python
// error set if it could not be built.
PyTypeObject* demo_type();

}  // namespace vesk::python
