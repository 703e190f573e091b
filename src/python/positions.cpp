// The `Demo` method `_player_positions`: hero id and map position of every player at the given
// ticks, from the light position pass without the interpreter lock.
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/snapshots/positions.h"
#include "python/args.h"
#include "python/demo.h"
#include "python/demo_members.h"
#include "python/demo_object.h"
#include "python/frames.h"
#include "python/snapshots.h"

namespace vesk::python {

namespace {

// Method name used as the prefix of every TypeError this file raises for a bad `ticks` argument.
constexpr const char* kMethod = "_player_positions";

// A sequence (not a str) of ints in the 32-bit signed range.
bool tick_list(PyObject* value, std::vector<int32_t>& out) {
  // Sets one TypeError naming the argument's type, so every rejection below reads the same,
  // including failures of CPython calls whose own error is cleared first.
  const auto refuse = [&] {
    PyErr_Format(PyExc_TypeError, "%s() argument 'ticks' must be a sequence of signed 32-bit ints, not %.200s",
                 kMethod, Py_TYPE(value)->tp_name);
    return false;
  };
  // str and bytes pass PySequence_Check but are refused, so a string is never split into
  // characters.
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) return refuse();
  PyRef items = PyRef::steal(PySequence_Fast(value, ""));
  if (!items) {
    PyErr_Clear();
    return refuse();
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  out.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    int too_large = 0;
    // A non-int item gets -1 without calling the converter, and the check below rejects it.
    // Example: 2**31 gives 2147483648, above the int32 maximum, and 2**70 sets the overflow flag;
    // both are refused.
    const long long v = PyLong_Check(item) ? PyLong_AsLongLongAndOverflow(item, &too_large) : -1;
    if (!PyLong_Check(item) || (v == -1 && PyErr_Occurred()) || too_large != 0 ||
        v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      PyErr_Clear();
      return refuse();
    }
    out.push_back(static_cast<int32_t>(v));
  }
  return true;
}

}  // namespace

PyObject* demo_player_positions(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"ticks", true}};
    PyObject* values[1] = {};
    if (!parse_args(kMethod, kParams, 1, args, nargs, kwnames, values)) return nullptr;
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    std::vector<int32_t> ticks;
    if (!tick_list(values[0], ticks)) return nullptr;
    if (ticks.empty())
      return PyErrSpec::value_error("_player_positions(): ticks must not be empty").raise();

    // The result is held in an optional so it can be built while the lock is released and still be
    // read after the lock is taken back at the end of the block.
    std::optional<vesk::snapshots::PassResult<std::vector<vesk::snapshots::PositionColumns>>> collected;
    {
      AllowThreads unlocked;
      collected.emplace(vesk::snapshots::collect_positions(demo->demo().parser(), ticks));
    }
    if (!*collected) return pass_error(collected->error()).raise();

    std::vector<std::vector<Column>> parts;
    parts.reserve((*collected)->size());
    for (auto& segment : **collected) parts.push_back(std::move(segment).into_columns());
    // Frees the core result, whose segments were moved out, before the Python frame is built.
    collected.reset();
    auto frame = df_from_parts(std::move(parts));
    if (!frame) {
      // A pending error means a Python exception is already set, so null is returned as is.
      if (frame.error().pending) return nullptr;
      return PyErrSpec::invalid_demo("Failed to create position DataFrame: " + frame.error().text).raise();
    }
    return frame->release();
  });
}

}  // namespace vesk::python
