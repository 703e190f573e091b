// Frame assembly: the hand-over of column buffers (core/datasets/columns.h) to Polars. Each
// column is exported through the Arrow C data interface inside Polars' version-0 series export and rebuilt with `polars.Series._import`; the series are then
// assembled with `polars.DataFrame`. The Arrow buffers are the column buffers themselves (moved,
// not copied); Polars frees them through the release callbacks when it drops the series.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/datasets/columns.h"
#include "python/pyref.h"
#include "util/expected.h"

namespace vesk::python {

using vesk::datasets::ArrowNumber;
using vesk::datasets::Bools;
using vesk::datasets::Column;
using vesk::datasets::ColumnBuffer;
using vesk::datasets::ExportNode;
using vesk::datasets::is_valid_utf8;
using vesk::datasets::keep_buffer;
using vesk::datasets::kEmptyBuffer;
using vesk::datasets::Lists;
using vesk::datasets::Strings;
using vesk::datasets::Validity;
using vesk::datasets::Values;

// Why a frame could not be built: the data-frame library's refusal, or a column's own reason, as
// `text`; or, when `pending`, a failed Python call (memory ran out, the library failed to load)
// whose exception is left set, to reach the caller unchanged.
struct FrameError {
  std::string text;
  bool pending = false;
};

// Builds a Polars DataFrame from the columns, in order. Its height is that of the first column (0
// with no columns); Polars rejects columns of another length and repeated names, and that
// rejection is the error. Needs the interpreter lock.
vesk::util::Expected<PyRef, FrameError> df_from_columns(std::vector<Column> columns);

// One DataFrame from the columns of several parts (same names and types in the same order, as
// the segments of one pass give them): each column's parts become its chunks, in part order, so
// the rows are those of the parts stacked, and no buffer is copied or joined. Fails when the
// parts differ in width or in a column's type.
vesk::util::Expected<PyRef, FrameError> df_from_parts(std::vector<std::vector<Column>> parts);

// A new DataFrame sharing the columns of `frame` (Polars buffers are reference-counted), so that
// Python's changes to it never reach a cached frame. Null with a Python error set on failure.
PyRef clone_frame(PyObject* frame);

// The number of exported Arrow arrays not yet released: 0 whenever no frame built here is alive.
int64_t live_column_exports();

}  // namespace vesk::python
