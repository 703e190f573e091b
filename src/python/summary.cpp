// `Demo.summary()`: the six post-match tables. The tables themselves come from the core
// (core/summary); this file reads the roster from the players frame, runs the decode without the
// interpreter lock, hands the columns to the frame layer and caches the frames.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/summary/frame_columns.h"
#include "core/summary/summary.h"
#include "python/demo.h"
#include "python/demo_object.h"
#include "python/demo_members.h"
#include "python/frames.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace {

// Pairs the message text with demo_message_error, the class every refusal on the summary path is
// reported under.
PyErrSpec demo_message(std::string text) { return {demo_message_error, std::move(text)}; }

// The text of the pending Python exception, which is cleared.
std::string take_error_text() {
  // PyErr_GetRaisedException takes the pending exception and clears it. With none pending it gives
  // null, so `text` stays empty and the function returns "unknown error".
  PyRef error = PyRef::steal(PyErr_GetRaisedException());
  PyRef text = error ? PyRef::steal(PyObject_Str(error.get())) : PyRef();
  Py_ssize_t size = 0;
  // If str() or the UTF-8 conversion fails, a new exception is pending. It is cleared here so the
  // caller returns a spec with no stray exception set.
  const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "unknown error";
  }
  // Uses the reported size rather than searching for a terminator, so a message with embedded NULs
  // keeps its full length.
  return std::string(utf8, static_cast<size_t>(size));
}

// The roster of the players frame's `steam_id` column, which must be UInt64; the frame library's
// refusal becomes DemoMessageError.
vesk::util::Expected<vesk::summary::Roster, PyErrSpec> roster_of(PyObject* players) {
  // Reads the exception pending at the moment it is called, so each failing step below reports the
  // frame library's own message as DemoMessageError text.
  auto refused = [] { return vesk::util::unexpected(demo_message(take_error_text())); };
  PyRef column = PyRef::steal(PyObject_CallMethod(players, "get_column", "s", "steam_id"));
  if (!column) return refused();
  PyRef polars = PyRef::steal(PyImport_ImportModule("polars"));
  PyRef uint64 = polars ? PyRef::steal(PyObject_GetAttrString(polars.get(), "UInt64")) : PyRef();
  PyRef dtype = PyRef::steal(PyObject_GetAttrString(column.get(), "dtype"));
  if (!uint64 || !dtype) return refused();
  // Returns -1 when the comparison itself raised, 0 for a different dtype and 1 for UInt64.
  int is_uint64 = PyObject_RichCompareBool(dtype.get(), uint64.get(), Py_EQ);
  if (is_uint64 < 0) return refused();
  // A column of another dtype gives a message naming that dtype's str(). For an Int64 column it
  // reads "invalid series dtype: expected `UInt64`, got `Int64` for `steam_id`".
  if (is_uint64 == 0) {
    PyRef shown = PyRef::steal(PyObject_Str(dtype.get()));
    const char* name = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
    if (name == nullptr) return refused();
    return vesk::util::unexpected(
        demo_message(std::string("invalid series dtype: expected `UInt64`, got `") + name + "` for `steam_id`"));
  }
  // to_list gives Python ints, with None for null rows. Nulls are kept as nullopt in row order, so
  // positions match the frame's rows.
  PyRef values = PyRef::steal(PyObject_CallMethod(column.get(), "to_list", nullptr));
  if (!values || !PyList_Check(values.get())) return refused();
  std::vector<std::optional<uint64_t>> steam_ids;
  steam_ids.reserve(static_cast<size_t>(PyList_GET_SIZE(values.get())));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i) {
    PyObject* value = PyList_GET_ITEM(values.get(), i);
    if (value == Py_None) {
      steam_ids.push_back(std::nullopt);
      continue;
    }
    // All ones is also a valid id, so only PyErr_Occurred tells a real UINT64_MAX from a negative,
    // oversized or non-int value.
    unsigned long long id = PyLong_AsUnsignedLongLong(value);
    if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return refused();
    steam_ids.push_back(id);
  }
  return vesk::summary::build_roster(steam_ids);
}

vesk::util::Expected<PyRef, PyErrSpec> frame_of(vesk::summary::Table&& table) {
  auto frame = df_from_columns(vesk::summary::into_frame_columns(std::move(table)));
  // A failure of the interpreter rather than a refusal of the library is raised unchanged.
  if (!frame && frame.error().pending) return vesk::util::unexpected(PyErrSpec::pending());
  // Any other failure is the frame library refusing the columns. build_failure wraps its text as
  // DemoMessageError.
  if (!frame) return vesk::util::unexpected(demo_message(vesk::summary::build_failure(frame.error().text)));
  return std::move(*frame);
}

}  // namespace

// The cache is assigned only after all six frames are built. A failure at any step leaves it
// empty, so the next call starts over from the players frame.
vesk::util::Expected<void, PyErrSpec> Demo::ensure_summary() {
  if (summary_cache_) return {};
  VESK_TRY_ASSIGN(PyRef players_frame, players());
  VESK_TRY_ASSIGN(vesk::summary::Roster roster, roster_of(players_frame.get()));

  // The lambda is invoked at once, so AllowThreads holds the lock released only for
  // decode_summary. The lock is back before frame_of calls into Python.
  auto decoded = [&] {
    AllowThreads unlocked;
    return vesk::summary::decode_summary(parser_, roster);
  }();
  if (!decoded) {
    // The decode error is a variant. A std::string alternative becomes DemoMessageError; any other
    // alternative is a core error mapped by to_py_err.
    return std::visit(
        [](auto&& error) -> vesk::util::Expected<void, PyErrSpec> {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(error)>, std::string>) {
            return vesk::util::unexpected(demo_message(std::move(error)));
          } else {
            return vesk::util::unexpected(to_py_err(error));
          }
        },
        std::move(decoded).error());
  }

  vesk::summary::SummaryTables& tables = *decoded;
  SummaryFrames built;
  // This order must match SummaryFrames::kNames, because summary() pairs frames[i] with kNames[i].
  vesk::summary::Table* in_order[] = {&tables.snapshots, &tables.last_hits, &tables.objectives,
                                      &tables.damage,    &tables.healing,   &tables.gold_sources};
  for (size_t i = 0; i < built.frames.size(); ++i) {
    // Each table is moved out into its frame. An early return here leaves summary_cache_ unset.
    VESK_TRY_ASSIGN(built.frames[i], frame_of(std::move(*in_order[i])));
  }
  summary_cache_ = std::move(built);
  return {};
}

// Builds a new dict on every call, holding clone_frame's result for each cached frame rather than
// the cached object itself.
vesk::util::Expected<PyRef, PyErrSpec> Demo::summary() {
  VESK_TRY(ensure_summary());
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return vesk::util::unexpected(PyErrSpec::pending());
  for (size_t i = 0; i < SummaryFrames::kNames.size(); ++i) {
    PyRef clone = clone_frame(summary_cache_->frames[i].get());
    if (!clone) return vesk::util::unexpected(PyErrSpec::pending());
    const std::string_view name = SummaryFrames::kNames[i];
    PyRef key = PyRef::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    // PyDict_SetItem does not steal its arguments. `key` and `clone` drop their own references at
    // the end of each iteration.
    if (!key || PyDict_SetItem(dict.get(), key.get(), clone.get()) < 0) {
      return vesk::util::unexpected(PyErrSpec::pending());
    }
  }
  return dict;
}

PyObject* demo_summary(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    // A null from acquire is returned to Python as it is.
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    auto dict = demo->demo().summary();
    if (!dict) return dict.error().raise();
    // release() hands the new dict reference to the caller.
    return dict->release();
  });
}

}  // namespace vesk::python
