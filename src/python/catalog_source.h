// The module's one call into the catalog reader: the five name maps of a catalog directory.
#pragma once

#include <filesystem>

#include "core/catalog/names.h"
#include "python/exceptions.h"
#include "util/expected.h"

namespace vesk::python {

// Reads the name maps of `directory` (in the order Python receives them). A catalog error is a
// ValueError carrying its text. Runs without the interpreter lock.
vesk::util::Expected<vesk::CatalogNames, PyErrSpec> read_catalog_name_maps(
    const std::filesystem::path& directory);

}  // namespace vesk::python
