// The Python class `Demo`: its type object, built once from the one table of its members.
#pragma once

#include "python/pyref.h"

namespace vesk::python {

// The `Demo` type object (borrowed; kept for the life of the process), or null with a Python
// error set if it could not be built.
PyTypeObject* demo_type();

}  // namespace vesk::python
