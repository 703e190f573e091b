#include "python/frames.h"

#include <atomic>
#include <cstring>

namespace vesk::python {

namespace {

// The Arrow C data interface (ABI-stable since Arrow 1.0).
constexpr int64_t kArrowFlagNullable = 2;

struct ArrowSchema {
  const char* format;
  const char* name;
  const char* metadata;
  int64_t flags;
  int64_t n_children;
  ArrowSchema** children;
  ArrowSchema* dictionary;
  void (*release)(ArrowSchema*);
  void* private_data;
};

struct ArrowArray {
  int64_t length;
  int64_t null_count;
  int64_t offset;
  int64_t n_buffers;
  int64_t n_children;
  const void** buffers;
  ArrowArray** children;
  ArrowArray* dictionary;
  void (*release)(ArrowArray*);
  void* private_data;
};

// Polars' version-0 series export: one field and its chunks. `Series._import` reads the struct by
// value, takes the chunks over and calls `release` on its own copy when done (or failed).
struct SeriesExport {
  ArrowSchema* field;
  ArrowArray** arrays;
  size_t len;
  void (*release)(SeriesExport*);
  void* private_data;
};

std::atomic<int64_t> live_exports{0};

struct SchemaPrivate {
  std::string name;
  std::vector<ArrowSchema*> children;
};

void release_schema(ArrowSchema* schema) {
  auto* priv = static_cast<SchemaPrivate*>(schema->private_data);
  for (ArrowSchema* child : priv->children) {
    if (child->release != nullptr) child->release(child);
    delete child;
  }
  delete priv;
  schema->release = nullptr;
}

// Fills `schema` for `node` and its children; nothing is allocated once it returns normally.
void build_schema(const ExportNode& node, std::string name, ArrowSchema* schema) {
  auto priv = std::make_unique<SchemaPrivate>();
  priv->name = std::move(name);
  priv->children.reserve(node.children.size());
  // Children are owned by `priv` as soon as they exist, so a failure below frees them.
  struct Cleanup {
    SchemaPrivate* priv;
    ~Cleanup() {
      if (priv == nullptr) return;
      for (ArrowSchema* child : priv->children) {
        if (child->release != nullptr) child->release(child);
        delete child;
      }
    }
  } cleanup{priv.get()};
  for (const ExportNode& child : node.children) {
    auto child_schema = std::make_unique<ArrowSchema>();
    build_schema(child, "item", child_schema.get());
    priv->children.push_back(child_schema.release());
  }
  cleanup.priv = nullptr;
  *schema = ArrowSchema{node.format,
                        priv->name.c_str(),
                        nullptr,
                        kArrowFlagNullable,
                        static_cast<int64_t>(priv->children.size()),
                        priv->children.empty() ? nullptr : priv->children.data(),
                        nullptr,
                        release_schema,
                        priv.get()};
  priv.release();
}

struct ArrayPrivate {
  std::vector<const void*> buffers;
  std::vector<std::shared_ptr<void>> owners;
  std::vector<ArrowArray*> children;
  // Set when the array is released; only the top-level array of a series carries one.
  std::shared_ptr<std::atomic<bool>> released;
};

void release_array(ArrowArray* array) {
  auto* priv = static_cast<ArrayPrivate*>(array->private_data);
  for (ArrowArray* child : priv->children) {
    // A consumer may have moved a child out, leaving its release null.
    if (child->release != nullptr) child->release(child);
    delete child;
  }
  if (priv->released) priv->released->store(true);
  delete priv;
  array->release = nullptr;
  live_exports.fetch_sub(1, std::memory_order_relaxed);
}

void build_array(ExportNode&& node, ArrowArray* array, std::shared_ptr<std::atomic<bool>> released) {
  auto priv = std::make_unique<ArrayPrivate>();
  priv->buffers = std::move(node.buffers);
  priv->owners = std::move(node.owners);
  priv->released = std::move(released);
  priv->children.reserve(node.children.size());
  struct Cleanup {
    ArrayPrivate* priv;
    ~Cleanup() {
      if (priv == nullptr) return;
      for (ArrowArray* child : priv->children) {
        if (child->release != nullptr) child->release(child);
        delete child;
      }
    }
  } cleanup{priv.get()};
  for (ExportNode& child : node.children) {
    auto child_array = std::make_unique<ArrowArray>();
    build_array(std::move(child), child_array.get(), nullptr);
    priv->children.push_back(child_array.release());
  }
  cleanup.priv = nullptr;
  *array = ArrowArray{node.length,
                      node.null_count,
                      0,
                      static_cast<int64_t>(priv->buffers.size()),
                      static_cast<int64_t>(priv->children.size()),
                      priv->buffers.data(),
                      priv->children.empty() ? nullptr : priv->children.data(),
                      nullptr,
                      release_array,
                      priv.get()};
  priv.release();
  live_exports.fetch_add(1, std::memory_order_relaxed);
}

struct ExportPrivate {
  ExportPrivate() = default;
  ExportPrivate(const ExportPrivate&) = delete;
  ExportPrivate& operator=(const ExportPrivate&) = delete;
  ~ExportPrivate() {
    if (field.release != nullptr) field.release(&field);
  }

  ArrowSchema field{};
  std::vector<ArrowArray*> arrays;
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
};

void release_export(SeriesExport* series) {
  // The chunks belong to whoever imported them; only the field and the chunk list are ours.
  auto* priv = static_cast<ExportPrivate*>(series->private_data);
  priv->released->store(true);
  delete priv;
  series->release = nullptr;
}

// The text of a Python exception; "unknown error" when it has none that can be read.
std::string error_text(PyObject* error) {
  PyRef text = PyRef::steal(PyObject_Str(error));
  if (!text) {
    PyErr_Clear();
    return "unknown error";
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "unknown error";
  }
  return std::string(utf8, static_cast<size_t>(size));
}

// A failed Python call whose error is to reach the caller unchanged; it stays set.
FrameError pending_error() { return FrameError{{}, true}; }

// Drops the tracebacks of `error` and of the errors it was raised from or during. Their frames
// may hold objects that the data-frame library built before it failed; dropping them lets those
// release the columns they took over now rather than whenever the error is dropped.
void drop_tracebacks(PyObject* error) {
  // The chain is short in practice; the bound keeps a chain that loops from spinning.
  PyObject* chain[16];
  size_t count = 0;
  chain[count++] = error;
  for (size_t i = 0; i < count; ++i) {
    PyException_SetTraceback(chain[i], Py_None);
    for (PyRef next : {PyRef::steal(PyException_GetCause(chain[i])),
                       PyRef::steal(PyException_GetContext(chain[i]))}) {
      // Each error of the chain is kept alive by the one before it, so borrowing is enough.
      if (next && count < std::size(chain)) chain[count++] = next.get();
    }
  }
}

// True when `error` is the data-frame library's own refusal (an instance of its base error
// class), as opposed to a failure of the interpreter (memory ran out) or of the library itself.
bool is_library_refusal(PyObject* polars, PyObject* error) {
  PyRef exceptions = PyRef::steal(PyObject_GetAttrString(polars, "exceptions"));
  PyRef base = exceptions ? PyRef::steal(PyObject_GetAttrString(exceptions.get(), "PolarsError")) : PyRef();
  if (!base) {
    PyErr_Clear();
    return false;
  }
  int refused = PyObject_IsInstance(error, base.get());
  if (refused < 0) PyErr_Clear();
  return refused == 1;
}

// The outcome of a failed call into the data-frame library, whose error `error` was taken: a
// refusal becomes its text; anything else is set again, to be raised unchanged.
FrameError library_failure(PyObject* polars, PyRef error) {
  if (!error) return FrameError{"unknown error", false};
  if (is_library_refusal(polars, error.get())) return FrameError{error_text(error.get()), false};
  PyErr_SetRaisedException(error.release());
  return pending_error();
}

// True when `a` and `b` have one layout: the same formats, their children's included.
bool same_layout(const ExportNode& a, const ExportNode& b) {
  if (std::strcmp(a.format, b.format) != 0 || a.children.size() != b.children.size()) return false;
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!same_layout(a.children[i], b.children[i])) return false;
  return true;
}

// Releases every exported chunk that Polars did not take over; decided last, once every object
// that Polars built has been dropped.
struct ChunkGuard {
  std::vector<ArrowArray>& arrays;
  const std::vector<std::shared_ptr<std::atomic<bool>>>& released;
  bool taken = false;
  ~ChunkGuard() {
    if (taken) return;
    // Only chunks with a flag were built; an allocation failure may stop the building early.
    for (size_t i = 0; i < released.size(); ++i)
      if (!released[i]->load() && arrays[i].release != nullptr) arrays[i].release(&arrays[i]);
  }
};

// Hands one column to `polars.Series._import`, its parts (same name and type) as the series'
// chunks in order, none of them copied. Every buffer is released exactly once: by Polars when it
// took the chunk over (it may then fail, and releases the chunk itself), otherwise here.
vesk::util::Expected<PyRef, FrameError> import_series(PyObject* polars, PyObject* import_fn,
                                                      std::vector<Column>&& parts) {
  std::string name = parts.front().name();
  std::vector<ExportNode> nodes;
  nodes.reserve(parts.size());
  for (Column& part : parts) {
    auto node = std::move(part).into_export();
    if (!node) return vesk::util::unexpected(FrameError{std::move(node).error(), false});
    nodes.push_back(std::move(*node));
    // The field is described once, from the first part; a chunk of another layout would be misread.
    if (!same_layout(nodes.front(), nodes.back()))
      return vesk::util::unexpected(FrameError{"parts of column " + name + " differ in type", false});
  }

  auto priv = std::make_unique<ExportPrivate>();
  build_schema(nodes.front(), std::move(name), &priv->field);

  std::vector<ArrowArray> arrays(nodes.size());
  std::vector<std::shared_ptr<std::atomic<bool>>> released;
  released.reserve(nodes.size());
  ChunkGuard guard{arrays, released};
  for (size_t i = 0; i < nodes.size(); ++i) {
    released.push_back(std::make_shared<std::atomic<bool>>(false));
    build_array(std::move(nodes[i]), &arrays[i], released.back());
  }
  priv->arrays.reserve(arrays.size());
  for (ArrowArray& array : arrays) priv->arrays.push_back(&array);
  auto export_released = priv->released;
  SeriesExport series_export{&priv->field, priv->arrays.data(), priv->arrays.size(), release_export,
                             priv.get()};
  priv.release();

  PyRef address = PyRef::steal(PyLong_FromVoidPtr(&series_export));
  PyRef series = address ? PyRef::steal(PyObject_CallOneArg(import_fn, address.get())) : PyRef();
  PyRef error;
  if (!series && address) {
    error = PyRef::steal(PyErr_GetRaisedException());
    if (error) drop_tracebacks(error.get());
  }

  if (!export_released->load()) series_export.release(&series_export);
  // A successful import moved every chunk out; Polars releases them with the series.
  if (series) {
    guard.taken = true;
    return series;
  }
  if (!address) return vesk::util::unexpected(pending_error());
  return vesk::util::unexpected(library_failure(polars, std::move(error)));
}

}  // namespace

vesk::util::Expected<PyRef, FrameError> df_from_columns(std::vector<Column> columns) {
  std::vector<std::vector<Column>> parts;
  parts.push_back(std::move(columns));
  return df_from_parts(std::move(parts));
}

vesk::util::Expected<PyRef, FrameError> df_from_parts(std::vector<std::vector<Column>> parts) {
  auto pending = [] { return vesk::util::unexpected(pending_error()); };
  const size_t width = parts.empty() ? 0 : parts.front().size();
  for (const auto& part : parts) {
    if (part.size() != width) return vesk::util::unexpected(FrameError{"frame parts differ in width", false});
  }
  PyRef polars = PyRef::steal(PyImport_ImportModule("polars"));
  if (!polars) return pending();
  PyRef series_class = PyRef::steal(PyObject_GetAttrString(polars.get(), "Series"));
  if (!series_class) return pending();
  PyRef import_fn = PyRef::steal(PyObject_GetAttrString(series_class.get(), "_import"));
  if (!import_fn) return pending();
  PyRef frame_class = PyRef::steal(PyObject_GetAttrString(polars.get(), "DataFrame"));
  if (!frame_class) return pending();

  PyRef series_list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(width)));
  if (!series_list) return pending();
  for (size_t i = 0; i < width; ++i) {
    std::vector<Column> chunks;
    chunks.reserve(parts.size());
    for (auto& part : parts) chunks.push_back(std::move(part[i]));
    auto series = import_series(polars.get(), import_fn.get(), std::move(chunks));
    if (!series) return vesk::util::unexpected(std::move(series).error());
    PyList_SET_ITEM(series_list.get(), static_cast<Py_ssize_t>(i), series->release());
  }
  PyRef frame = PyRef::steal(PyObject_CallOneArg(frame_class.get(), series_list.get()));
  if (!frame) {
    return vesk::util::unexpected(
        library_failure(polars.get(), PyRef::steal(PyErr_GetRaisedException())));
  }
  return frame;
}

PyRef clone_frame(PyObject* frame) {
  return PyRef::steal(PyObject_CallMethod(frame, "clone", nullptr));
}

int64_t live_column_exports() { return live_exports.load(std::memory_order_relaxed); }

}  // namespace vesk::python
