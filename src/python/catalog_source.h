// The module's one call into the catalog reader: the five name maps of a catalog directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "python/exceptions.h"
#include "util/expected.h"

namespace vesk::python {

// The name maps in the order Python receives them. Member names and key types are those of the
// catalog reader's `CatalogNames`, so the conversion below works on either.
struct CatalogNameMaps {
  std::unordered_map<int64_t, std::string> hero_names;
  std::unordered_map<uint32_t, std::string> ability_names;
  std::unordered_map<std::string, std::string> ability_display_names;
  std::unordered_map<uint32_t, std::string> modifier_names;
  std::unordered_map<uint32_t, std::string> breakable_prop_names;
};

// Reads the name maps of `directory`. A catalog error is a ValueError carrying its text. Runs
// without the interpreter lock.
vesk::util::Expected<CatalogNameMaps, PyErrSpec> read_catalog_name_maps(
    const std::filesystem::path& directory);

}  // namespace vesk::python
