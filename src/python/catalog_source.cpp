#include "python/catalog_source.h"

namespace vesk::python {

namespace {
PyObject* not_implemented_class() { return PyExc_NotImplementedError; }
}  // namespace

vesk::util::Expected<CatalogNameMaps, PyErrSpec> read_catalog_name_maps(
    const std::filesystem::path&) {
  return vesk::util::unexpected(
      PyErrSpec{not_implemented_class, "the catalog reader is not linked into this build"});
}

}  // namespace vesk::python
