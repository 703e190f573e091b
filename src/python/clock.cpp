// The inputs of the tick and match-clock conversions: the paused ticks of the world rows and the
// match clock that the game rules replicate at game over, each found once per demo.
#include <cmath>
#include <string>

#include "core/datasets/dataset.h"
#include "core/snapshots/keys.h"
#include "core/snapshots/match_clock_read.h"
#include "python/demo.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace {

// Wraps any failure in reading the pause state as an invalid-demo error with a common prefix.
vesk::util::Unexpected<PyErrSpec> pause_state_error(std::string text) {
  return vesk::util::unexpected(PyErrSpec::invalid_demo("Failed to read pause state: " + std::move(text)));
}

// The text of the pending Python exception, cleared.
std::string take_error() {
  // PyErr_GetRaisedException takes the pending exception and clears it.
  PyRef error = PyRef::steal(PyErr_GetRaisedException());
  PyRef text = error ? PyRef::steal(PyObject_Str(error.get())) : PyRef();
  const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  // Used both when no exception was pending and when its text could not be produced; either way no
  // exception is left set.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "unknown error";
  }
  return utf8;
}

// The column's values as a list, when the column exists with the dtype named `dtype`.
vesk::util::Expected<PyRef, PyErrSpec> column_list(PyObject* frame, const char* name, const char* dtype) {
  // get_column is called on the frame by method name; an absent column surfaces as the raised
  // exception's text.
  PyRef column = PyRef::steal(PyObject_CallMethod(frame, "get_column", "s", name));
  if (!column) return pause_state_error(take_error());
  PyRef type = PyRef::steal(PyObject_GetAttrString(column.get(), "dtype"));
  PyRef type_text = type ? PyRef::steal(PyObject_Str(type.get())) : PyRef();
  const char* text = type_text ? PyUnicode_AsUTF8(type_text.get()) : nullptr;
  if (text == nullptr) return pause_state_error(take_error());
  // The dtype is compared by its str text, so "Int32" must match exactly.
  if (std::string(text) != dtype)
    return pause_state_error("column '" + std::string(name) + "' has type " + text + ", not " + dtype);
  PyRef list = PyRef::steal(PyObject_CallMethod(column.get(), "to_list", nullptr));
  // A non-list result with no pending exception is reported as "unknown error".
  if (!list || !PyList_Check(list.get())) return pause_state_error(take_error());
  return list;
}

}  // namespace

// Computed once and cached in paused_ticks_. The world_ticks dataset is loaded only when it is not
// already in dataset_cache_.
vesk::util::Expected<std::span<const int32_t>, PyErrSpec> Demo::paused_ticks() {
  using vesk::datasets::Dataset;
  if (!paused_ticks_) {
    const size_t slot = vesk::datasets::slot(Dataset::world_ticks);
    if (!dataset_cache_[slot]) {
      const Dataset kinds[] = {Dataset::world_ticks};
      VESK_TRY(load_datasets(kinds));
      // Rechecked after loading, because load_datasets can succeed without filling this slot.
      if (!dataset_cache_[slot])
        return vesk::util::unexpected(PyErrSpec::runtime_error("dataset 'world_ticks' was not cached after loading"));
    }
    PyObject* frame = dataset_cache_[slot].get();
    VESK_TRY_ASSIGN(PyRef ticks, column_list(frame, "tick", "Int32"));
    VESK_TRY_ASSIGN(PyRef paused, column_list(frame, "is_paused", "Boolean"));
    std::vector<int32_t> out;
    // The shorter column bounds the loop, so columns of unequal length cannot index past either
    // list.
    const Py_ssize_t rows = std::min(PyList_GET_SIZE(ticks.get()), PyList_GET_SIZE(paused.get()));
    for (Py_ssize_t i = 0; i < rows; ++i) {
      PyObject* tick = PyList_GET_ITEM(ticks.get(), i);
      // A row counts only when its tick is not None and is_paused is exactly True. False and None
      // pauses are skipped.
      if (tick == Py_None || PyList_GET_ITEM(paused.get(), i) != Py_True) continue;
      out.push_back(static_cast<int32_t>(PyLong_AsLong(tick)));
    }
    paused_ticks_ = std::move(out);
  }
  return std::span<const int32_t>(*paused_ticks_);
}

// The game-over match clock is read once per demo. Later calls only rebuild the inputs from the
// cached values.
vesk::util::Expected<vesk::snapshots::MatchClockInputs, PyErrSpec> Demo::match_clock_inputs() {
  if (!match_clock_scanned_) {
    // The always-on event scan is what sets game_over_, so it must run before game_over_ is read.
    VESK_TRY(ensure_always_events_scanned(LockMode::Hold));
    std::optional<float> clock;
    if (game_over_) {
      auto read = vesk::snapshots::match_clock_at(parser_, game_over_->tick);
      if (!read) return vesk::util::unexpected(to_py_err(read.error()));
      clock = *read;
    }
    // nullopt is cached too, so a demo without game over is not scanned again.
    game_over_match_clock_ = clock;
    match_clock_scanned_ = true;
  }
  vesk::snapshots::MatchClockInputs inputs;
  inputs.tick_rate = facts_.tick_rate;
  if (game_over_) inputs.game_over_tick = game_over_->tick;
  inputs.game_over_match_clock = game_over_match_clock_;
  return inputs;
}

}  // namespace vesk::python
