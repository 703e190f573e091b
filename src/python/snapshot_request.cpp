// The `Demo` method `_snapshots`: its argument checks, the ticks of named event datasets, the
// choice between seeking to a few ticks and one segmented replay, and the frame or dict result.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/snapshots/event_ticks.h"
#include "core/snapshots/tick_selection.h"
#include "python/args.h"
#include "python/demo.h"
#include "python/demo_members.h"
#include "python/demo_object.h"
#include "python/frames.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace {

namespace snap = vesk::snapshots;
namespace ds = vesk::datasets;
using ds::Dataset;

// Method name used as the prefix of the TypeError and OverflowError messages raised by the
// argument checks below.
constexpr const char* kMethod = "_snapshots";

// Wraps an error spec as the unexpected branch, so a helper can return it whatever its Expected
// value type.
vesk::util::Unexpected<PyErrSpec> fail(PyErrSpec spec) { return vesk::util::unexpected(std::move(spec)); }

// Always returns false, so a check can end with `return refuse_type(...)` after the TypeError
// naming the method, the argument, the wanted form and the actual type is set.
bool refuse_type(const char* name, const char* wanted, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %.200s", kMethod, name, wanted,
               Py_TYPE(value)->tp_name);
  return false;
}

// None or omitted: absent. One str, or a sequence (not a str) of str.
bool str_or_list(const char* name, PyObject* value, std::optional<std::vector<std::string>>& out) {
  // Leaving `out` unset here is what lets the caller tell an omitted argument from an empty list.
  if (value == nullptr || value == Py_None) return true;
  const auto text_of = [](PyObject* item, std::string& text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
    // A str that cannot be encoded leaves the conversion's own exception set and reports failure.
    if (utf8 == nullptr) return false;
    text.assign(utf8, static_cast<size_t>(size));
    return true;
  };
  std::vector<std::string> texts;
  // A single str becomes a one-element list, so one name and a list holding that name give the
  // same result.
  if (PyUnicode_Check(value)) {
    if (!text_of(value, texts.emplace_back())) return false;
    out = std::move(texts);
    return true;
  }
  const char* wanted = "a str or a sequence of str";
  if (!PySequence_Check(value)) return refuse_type(name, wanted, value);
  PyRef items = PyRef::steal(PySequence_Fast(value, ""));
  // The conversion's own error is cleared and replaced by the uniform TypeError.
  if (!items) {
    PyErr_Clear();
    return refuse_type(name, wanted, value);
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // The TypeError names the whole value, not the offending item.
    if (!PyUnicode_Check(item)) return refuse_type(name, wanted, value);
    if (!text_of(item, texts.emplace_back())) return false;
  }
  out = std::move(texts);
  return true;
}

// An int in the 32-bit signed range; `overflow` raises OverflowError for an int out of range,
// otherwise every failure is a TypeError naming the argument.
bool int32_of(const char* name, PyObject* value, bool overflow, int32_t& out) {
  if (!PyLong_Check(value)) return refuse_type(name, "int", value);
  int too_large = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value, &too_large);
  // Only a failure other than overflow lands here, since overflow is reported through `too_large`
  // and not as an exception.
  if (v == -1 && PyErr_Occurred()) return false;
  // Example: 3000000000 fits in long long but exceeds 2147483647, so it is refused like 2**70,
  // whose overflow flag is set.
  if (too_large != 0 || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    if (overflow) {
      PyErr_Format(PyExc_OverflowError, "%s() argument '%s' out of range for a 32-bit signed int", kMethod, name);
      return false;
    }
    return refuse_type(name, "an int in the 32-bit signed range", value);
  }
  out = static_cast<int32_t>(v);
  return true;
}

// Omitted or None leaves `out` empty; a value out of range raises OverflowError rather than
// TypeError.
bool optional_int32(const char* name, PyObject* value, std::optional<int32_t>& out) {
  if (value == nullptr || value == Py_None) return true;
  int32_t v = 0;
  if (!int32_of(name, value, true, v)) return false;
  out = v;
  return true;
}

// One int, or a sequence of ints, each in the 32-bit signed range.
bool int_or_list(const char* name, PyObject* value, std::optional<std::vector<int32_t>>& out) {
  if (value == nullptr || value == Py_None) return true;
  std::vector<int32_t> ticks;
  const char* wanted = "an int or a sequence of ints in the 32-bit signed range";
  if (PyLong_Check(value)) {
    // A single int becomes a one-element list; out of range it is a TypeError, because `overflow`
    // is false.
    if (!int32_of(name, value, false, ticks.emplace_back())) return false;
    out = std::move(ticks);
    return true;
  }
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return refuse_type(name, wanted, value);
  PyRef items = PyRef::steal(PySequence_Fast(value, ""));
  if (!items) {
    PyErr_Clear();
    return refuse_type(name, wanted, value);
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // PyLong_Check comes first so int32_of never sees a non-int; any item failure, range or
    // conversion, is cleared and reported as one TypeError naming the whole argument.
    if (!PyLong_Check(item) || !int32_of(name, item, false, ticks.emplace_back())) {
      PyErr_Clear();
      return refuse_type(name, wanted, value);
    }
  }
  out = std::move(ticks);
  return true;
}

// Halfway between the largest finite float and 2^128: from here on a double rounds to infinity
// (the tie goes to the even side, which is 2^128).
constexpr double kFloatOverflow = 0x1.ffffffp127;

// A float (ints converted) narrowed to 32 bits by rounding to nearest; only what rounds past the
// largest finite float becomes an infinity. The overflow is spelled out because a double beyond
// the float range is no defined conversion.
bool optional_seconds(PyObject* value, std::optional<float>& out) {
  if (value == nullptr || value == Py_None) return true;
  // Ints are accepted and converted; True and False pass PyLong_Check and become 1.0 and 0.0.
  if (!PyFloat_Check(value) && !PyLong_Check(value)) return refuse_type("seconds", "a float", value);
  const double v = PyFloat_AsDouble(value);  // OverflowError for an int beyond a double
  if (v == -1.0 && PyErr_Occurred()) return false;
  // Example: 1e39 and -1e300 become +inf and -inf, while 3.0e38 is below the threshold and narrows
  // to the nearest float.
  if (std::fabs(v) >= kFloatOverflow) {
    out = std::signbit(v) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  } else {
    out = static_cast<float>(v);  // NaN stays NaN
  }
  return true;
}

// The tick column's non-null values, when the frame has a 32-bit signed column "tick".
vesk::util::Expected<bool, PyErrSpec> add_tick_column(PyObject* frame, absl::flat_hash_set<int32_t>& ticks) {
  // Every Python failure below returns `pending`, leaving the exception set by the failing call
  // for the caller to raise.
  PyRef names = PyRef::steal(PyObject_GetAttrString(frame, "columns"));
  if (!names) return fail(PyErrSpec::pending());
  PyRef key = PyRef::steal(PyUnicode_FromString("tick"));
  if (!key) return fail(PyErrSpec::pending());
  const int has = PySequence_Contains(names.get(), key.get());
  if (has < 0) return fail(PyErrSpec::pending());
  // A frame without a `tick` column yields false, not an error, so the caller can word its own
  // ValueError.
  if (has == 0) return false;
  PyRef column = PyRef::steal(PyObject_CallMethod(frame, "get_column", "s", "tick"));
  if (!column) return fail(PyErrSpec::pending());
  PyRef dtype = PyRef::steal(PyObject_GetAttrString(column.get(), "dtype"));
  if (!dtype) return fail(PyErrSpec::pending());
  PyRef dtype_text = PyRef::steal(PyObject_Str(dtype.get()));
  if (!dtype_text) return fail(PyErrSpec::pending());
  const char* text = PyUnicode_AsUTF8(dtype_text.get());
  if (text == nullptr) return fail(PyErrSpec::pending());
  // The dtype is compared by its string form, so any other integer width also yields false.
  if (std::string(text) != "Int32") return false;
  PyRef present = PyRef::steal(PyObject_CallMethod(column.get(), "drop_nulls", nullptr));
  if (!present) return fail(PyErrSpec::pending());
  PyRef values = PyRef::steal(PyObject_CallMethod(present.get(), "to_list", nullptr));
  // Nulls were dropped first so every list item is an int; duplicate ticks collapse in the set.
  if (!values || !PyList_Check(values.get())) return fail(PyErrSpec::pending());
  const Py_ssize_t count = PyList_GET_SIZE(values.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    const long v = PyLong_AsLong(PyList_GET_ITEM(values.get(), i));
    if (v == -1 && PyErr_Occurred()) return fail(PyErrSpec::pending());
    // The narrowing keeps the value because the column was confirmed Int32.
    ticks.insert(static_cast<int32_t>(v));
  }
  return true;
}

// Built by appends: gcc 12 sees a false overlap (-Wrestrict) in `"'" + std::string(...) + "'"`.
std::string quoted(Dataset kind) {
  // Wraps the dataset's name in single quotes for the ValueError messages of event_ticks.
  std::string out = "'";
  out += ds::name(kind);
  out += '\'';
  return out;
}

}  // namespace

// Collects the set of ticks at which the named event datasets have rows. Every name is resolved
// first, so an unknown one fails before any work. Cached kinds are read from their frames. When
// each uncached kind has an event message type, those kinds come from one scan of the demo with
// the lock released; otherwise all requested kinds go through the dataset load.
vesk::util::Expected<absl::flat_hash_set<int32_t>, PyErrSpec> Demo::event_ticks(
    std::span<const std::string> names) {
  std::vector<Dataset> kinds;
  kinds.reserve(names.size());
  for (const std::string& name : names) {
    const auto kind = ds::from_str(name);
    if (!kind) return fail(PyErrSpec::value_error(ds::unknown_dataset_message(name)));
    kinds.push_back(*kind);
  }
  std::vector<Dataset> missing;
  // `missing` keeps the kinds with no cached frame; a repeated name gives a repeated entry.
  for (const Dataset kind : kinds)
    if (!dataset_cache_[ds::slot(kind)]) missing.push_back(kind);

  absl::flat_hash_set<int32_t> ticks;
  bool needs_entities = false;
  // One uncached kind with no event message type is enough to switch to the dataset load.
  for (const Dataset kind : missing) needs_entities |= !snap::event_message_type(kind).has_value();
  if (needs_entities) {
    // Is passed every requested kind, not only the missing ones; afterwards each must have a frame
    // with an Int32 tick column, or the call fails with ValueError.
    VESK_TRY(load_datasets(kinds));
    for (const Dataset kind : kinds) {
      const PyRef& frame = dataset_cache_[ds::slot(kind)];
      if (!frame) {
        return fail(PyErrSpec::value_error("snapshots(events=): " + quoted(kind) +
                                           " is not an event dataset with a tick column"));
      }
      VESK_TRY_ASSIGN(const bool read, add_tick_column(frame.get(), ticks));
      if (!read)
        return fail(PyErrSpec::value_error("snapshots(events=): " + quoted(kind) + " has no i32 `tick` column"));
    }
    return ticks;
  }

  for (const Dataset kind : kinds) {
    const PyRef& frame = dataset_cache_[ds::slot(kind)];
    // A kind without a cached frame is left to the scan below.
    if (!frame) continue;
    VESK_TRY_ASSIGN(const bool read, add_tick_column(frame.get(), ticks));
    if (!read)
      return fail(PyErrSpec::value_error("snapshots(events=): " + quoted(kind) + " has no i32 tick column"));
  }
  if (missing.empty()) return ticks;
  std::optional<vesk::util::Expected<void, snap::EventScanError>> scanned;
  {
    AllowThreads unlocked;
    // The scan receives the set that already holds the cached kinds' ticks, and on success that
    // set is returned.
    scanned.emplace(snap::scan_event_ticks(parser_, missing, ticks));
  }
  if (!*scanned) {
    // An undecodable event becomes the demo-message exception with its text; any other failure is
    // a core error mapped by to_py_err.
    if (const auto* bad = std::get_if<snap::UndecodableEvent>(&scanned->error()))
      return fail(PyErrSpec{demo_message_error, bad->text});
    return fail(to_py_err(std::get<vesk::error::Error>(scanned->error())));
  }
  return ticks;
}

PyObject* demo_snapshots(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"datasets"}, {"ticks"},    {"every"},   {"seconds"},
                                        {"events"},   {"start_tick"}, {"end_tick"}};
    PyObject* values[7] = {};
    if (!parse_args(kMethod, kParams, 1, args, nargs, kwnames, values)) return nullptr;
    // A failed acquire ends the call with null before any argument is converted.
    auto held = ExclusiveDemo::acquire(self);
    if (!held) return nullptr;
    Demo& demo = held->demo();

    std::optional<std::vector<std::string>> datasets, events;
    std::optional<std::vector<int32_t>> ticks;
    std::optional<int32_t> every, start_tick, end_tick;
    std::optional<float> seconds;
    // The checks run left to right and stop at the first failure, so only one exception is set.
    if (!str_or_list("datasets", values[0], datasets) || !int_or_list("ticks", values[1], ticks) ||
        !optional_int32("every", values[2], every) || !optional_seconds(values[3], seconds) ||
        !str_or_list("events", values[4], events) || !optional_int32("start_tick", values[5], start_tick) ||
        !optional_int32("end_tick", values[6], end_tick))
      return nullptr;

    // With `datasets` omitted or None, the result is the player_ticks frame alone.
    const std::vector<std::string> names = datasets.value_or(std::vector<std::string>{"player_ticks"});
    auto kinds = snap::requested_kinds(names);
    if (!kinds) return PyErrSpec::value_error(std::move(kinds).error()).raise();
    auto stride = snap::request_stride(every, seconds, demo.facts().tick_rate);
    if (!stride) return PyErrSpec::value_error(std::move(stride).error()).raise();

    snap::TickRequest request;
    request.start_tick = start_tick;
    request.end_tick = end_tick;
    request.stride = *stride;
    // True only for a non-empty `ticks` with `events` omitted or empty.
    request.ticks_only = ticks && !ticks->empty() && (!events || events->empty());
    if (events) {
      // An empty `events` list still reaches event_ticks and yields an empty set.
      auto event_ticks = demo.event_ticks(*events);
      if (!event_ticks) return event_ticks.error().raise();
      request.selected = std::move(*event_ticks);
    }
    // Explicit ticks join the event ticks in one set, so a tick given both ways is selected once.
    if (ticks) request.selected.insert(ticks->begin(), ticks->end());

    // Placeholder because the result type has no empty state; each case below either returns or
    // assigns it.
    vesk::util::Expected<SnapshotFrames, PyErrSpec> frames = fail(PyErrSpec::runtime_error(""));
    switch (snap::choose_path(request)) {
      case snap::TickPath::NoSelector:
        return PyErrSpec::value_error(
                   "snapshots(): specify at least one of `ticks`, `every`, `seconds`, `events`, or "
                   "`start_tick` / `end_tick`")
            .raise();
      case snap::TickPath::Seek:
        // The seek path gets the selected ticks in ascending order.
        frames = demo.seek_snapshots(*kinds, snap::sorted_ticks(request.selected));
        break;
      case snap::TickPath::Segmented: {
        std::vector<int32_t> strided;
        // The distinct ticks are read only when a stride was given, with the lock released;
        // otherwise `strided` stays empty.
        if (request.stride) {
          std::optional<vesk::Result<std::vector<int32_t>>> distinct;
          {
            AllowThreads unlocked;
            distinct.emplace(demo.parser().distinct_ticks());
          }
          if (!*distinct) return to_py_err(distinct->error()).raise();
          strided = snap::strided_ticks(**distinct, *request.stride);
        }
        frames = demo.build_snapshots_parallel(*kinds, snap::segmented_predicate(request, strided));
        break;
      }
    }
    if (!frames) return frames.error().raise();

    // Any name other than player_ticks and world_ticks picks troopers. A frame that was not built
    // sets RuntimeError and yields a null reference.
    const auto frame_of = [&](const std::string& name) -> PyRef {
      const PyRef& frame = name == "player_ticks" ? frames->player_ticks
                           : name == "world_ticks" ? frames->world_ticks
                                                   : frames->troopers;
      if (!frame) {
        PyErrSpec::runtime_error("snapshot dataset '" + name + "' was not built").raise();
        return PyRef();
      }
      return clone_frame(frame.get());
    };
    // One requested name returns its frame directly; several return a dict keyed by name, where a
    // repeated name keeps one entry.
    if (names.size() == 1) return frame_of(names.front()).release();
    PyRef result = PyRef::steal(PyDict_New());
    if (!result) return nullptr;
    for (const std::string& name : names) {
      PyRef frame = frame_of(name);
      // A null frame already carries its RuntimeError, and the partly filled dict is released by
      // its PyRef.
      if (!frame) return nullptr;
      if (PyDict_SetItemString(result.get(), name.c_str(), frame.get()) < 0) return nullptr;
    }
    return result.release();
  });
}

}  // namespace vesk::python
