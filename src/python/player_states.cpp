// The `Demo` method `_player_states`: its argument checks, the player-state pass without the
// interpreter lock, and the hand-over of its columns to Polars.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/player_states/columns.h"
#include "python/args.h"
#include "python/demo_members.h"
#include "python/demo_object.h"
#include "python/exceptions.h"
#include "python/frames.h"

namespace vesk::python {

namespace {

using vesk::player_states::PlayerStateQuery;

// This method name starts every TypeError message raised by int_sequence_argument.
constexpr const char* kMethod = "_player_states";

// None or omitted: absent. Otherwise a sequence (not a str) of ints within [lowest, highest].
template <class T>
bool int_sequence_argument(const char* name, PyObject* value, std::optional<std::vector<T>>& out) {
  if (value == nullptr || value == Py_None) return true;
  // Every rejection raises the same TypeError naming the expected element type, replacing any
  // Python error that caused it. That is why each path clears the error before calling refuse.
  const auto refuse = [&] {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a sequence of %s, not %.200s", kMethod,
                 name, std::is_signed_v<T> ? "signed 32-bit ints" : "unsigned 64-bit ints",
                 Py_TYPE(value)->tp_name);
    return false;
  };
  // A str is refused even though it is a sequence, because its items are characters, not ints.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return refuse();
  // PySequence_Fast gives a list or tuple. Its items are then read by index as borrowed
  // references.
  PyRef items = PyRef::steal(PySequence_Fast(value, ""));
  if (!items) {
    PyErr_Clear();
    return refuse();
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<T> values;
  values.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    // PyNumber_Index accepts ints and objects with __index__ and refuses floats, so 1.0 raises the
    // TypeError.
    PyRef number = PyRef::steal(PyNumber_Index(PySequence_Fast_GET_ITEM(items.get(), i)));
    if (!number) {
      PyErr_Clear();
      return refuse();
    }
    if constexpr (std::is_signed_v<T>) {
      const long long v = PyLong_AsLongLong(number.get());
      // The range check follows T. For int32_t, a tick of 2147483648 is above the maximum and is
      // refused.
      if ((v == -1 && PyErr_Occurred()) || v < std::numeric_limits<T>::min() ||
          v > std::numeric_limits<T>::max()) {
        PyErr_Clear();
        return refuse();
      }
      values.push_back(static_cast<T>(v));
    } else {
      // A negative int or one above 2**64-1 makes this return (unsigned long long)-1 with an error
      // set, and that error leads to refusal.
      const unsigned long long v = PyLong_AsUnsignedLongLong(number.get());
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return refuse();
      }
      values.push_back(static_cast<T>(v));
    }
  }
  // `out` is assigned only after every element has passed, so a refused argument leaves it
  // untouched.
  out = std::move(values);
  return true;
}

}  // namespace

PyObject* demo_player_states(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"directory", true}, {"ticks"}, {"steam_ids"}};
    PyObject* values[3] = {};
    // Only directory may be passed positionally; ticks and steam_ids must be given by keyword.
    if (!parse_args(kMethod, kParams, 1, args, nargs, kwnames, values)) return nullptr;
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;

    std::filesystem::path directory;
    if (!catalog_directory_argument(kMethod, values[0], directory)) return nullptr;
    PlayerStateQuery query;
    if (!int_sequence_argument<int32_t>("ticks", values[1], query.ticks)) return nullptr;
    std::optional<std::vector<uint64_t>> steam_ids;
    if (!int_sequence_argument<uint64_t>("steam_ids", values[2], steam_ids)) return nullptr;
    // The steam ids are moved into the query's own container type; when the argument is absent,
    // query.steam_ids stays unset.
    if (steam_ids) query.steam_ids.emplace(steam_ids->begin(), steam_ids->end());

    vesk::player_states::PlayerStateColumns frame;
    // The lambda runs without the interpreter lock, so it returns a PyErrSpec instead of raising.
    // The error is raised after AllowThreads has taken the lock back.
    auto collected = [&]() -> vesk::util::Expected<std::vector<Column>, PyErrSpec> {
      AllowThreads unlocked;
      auto done = vesk::player_states::collect_player_states(demo->demo().parser(), directory, query, frame);
      if (!done) return vesk::util::unexpected(PyErrSpec::value_error(done.error().to_string()));
      // `frame` is filled by collect_player_states and then consumed here into the columns handed
      // to Polars.
      return std::move(frame).into_columns();
    }();
    if (!collected) return collected.error().raise();
    auto built = df_from_columns(std::move(*collected));
    if (!built && built.error().pending) return nullptr;  // the Python error is set
    if (!built) return PyErrSpec::invalid_demo(std::move(built.error().text)).raise();
    // The new frame's reference passes to the caller.
    return built->release();
  });
}

}  // namespace vesk::python
