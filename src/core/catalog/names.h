// The name catalogs: game ids and internal names of a catalog directory mapped to the names that
// people read, for the module function `_read_catalog_names`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "core/catalog/directory.h"
#include "util/expected.h"

namespace vesk {

struct CatalogNames {
  absl::flat_hash_map<int64_t, std::string> hero_names;
  absl::flat_hash_map<uint32_t, std::string> ability_names;
  absl::flat_hash_map<std::string, std::string> ability_display_names;
  absl::flat_hash_map<uint32_t, std::string> modifier_names;
  absl::flat_hash_map<uint32_t, std::string> breakable_prop_names;

  // Reads the four files afresh; every file is checked before the next one is read.
  static util::Expected<CatalogNames, data::DataError> from_directory(
      const std::filesystem::path& directory);
};

// Adds key -> name; a key that already holds the same name is left as it is, one that holds
// another name is the error "conflicting catalog names: {} and {}" (the name held first).
template <class Map, class Key>
util::Expected<void, data::DataError> insert(Map& map, Key key, std::string name) {
  auto [it, added] = map.try_emplace(std::move(key), std::move(name));
  if (added || it->second == name) return {};
  return util::unexpected(
      data::DataError::message("conflicting catalog names: " + it->second + " and " + name));
}

}  // namespace vesk
