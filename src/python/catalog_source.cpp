/*
 * Wraps the catalog reader so that a failed read becomes a ValueError spec carrying the catalog
 * error's text.
 */
#include "python/catalog_source.h"

namespace vesk::python {

vesk::util::Expected<vesk::CatalogNames, PyErrSpec> read_catalog_name_maps(
    const std::filesystem::path& directory) {
  auto names = vesk::CatalogNames::from_directory(directory);
  if (!names) return vesk::util::unexpected(PyErrSpec::value_error(names.error().to_string()));
  return std::move(*names);
}

}  // namespace vesk::python
