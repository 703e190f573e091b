// The module function that hands the name maps of a catalog directory to Python.
#pragma once

#include "python/pyref.h"

namespace vesk::python {

// `_read_catalog_names(directory)`.
extern PyMethodDef kReadCatalogNames;

}  // namespace vesk::python
