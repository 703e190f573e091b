// The tick and match-clock members of `Demo`: recording seconds without pauses, the match clock
// from the game-over facts, and their clock texts.
#include <limits>
#include <optional>
#include <string>

#include "core/snapshots/clock.h"
#include "python/args.h"
#include "python/demo_members.h"
#include "python/demo_object.h"

namespace vesk::python {

namespace snap = vesk::snapshots;

namespace {

using Inputs = snap::MatchClockInputs;

// Returns null with an exception set when the str cannot be created.
PyObject* text_object(const std::string& text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The `tick` argument as a 32-bit signed int; null with TypeError or OverflowError naming it.
std::optional<int32_t> tick_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  // tick is the one required parameter and may be passed by position.
  static constexpr Param kParams[] = {{"tick", true}};
  PyObject* value = nullptr;
  if (!parse_args(function, kParams, 1, args, nargs, kwnames, std::span<PyObject*>(&value, 1)))
    return std::nullopt;
  // PyLong_Check also accepts bool, since bool subclasses int.
  if (!PyLong_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s() argument 'tick' must be int, not %.200s", function,
                 Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  int overflow = 0;
  // Values beyond long long set `overflow` instead of raising.
  const long long tick = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (tick == -1 && PyErr_Occurred()) return std::nullopt;
  // For example, 2147483648 passes the long long read but exceeds the int32 maximum, so it becomes
  // OverflowError.
  if (overflow != 0 || tick < std::numeric_limits<int32_t>::min() || tick > std::numeric_limits<int32_t>::max()) {
    PyErr_Format(PyExc_OverflowError, "%s() argument 'tick' does not fit a 32-bit signed integer", function);
    return std::nullopt;
  }
  return static_cast<int32_t>(tick);
}

// The paused ticks when the facts need them, otherwise none (the arithmetic then ignores them).
vesk::util::Expected<std::span<const int32_t>, PyErrSpec> paused_if(Demo& demo, bool needed) {
  // When the pauses are not needed, an empty span avoids loading the world_ticks dataset.
  if (!needed) return std::span<const int32_t>();
  return demo.paused_ticks();
}

// The facts and paused ticks for the pre-game offset; none when the tick rate is 0.
vesk::util::Expected<std::optional<std::pair<Inputs, std::span<const int32_t>>>, PyErrSpec> pregame_facts(Demo& demo) {
  // A tick rate of 0 gives no offset at all, and the clock inputs are not read.
  if (demo.facts().tick_rate == 0) return std::nullopt;
  VESK_TRY_ASSIGN(Inputs in, demo.match_clock_inputs());
  // Paused ticks are loaded only when both the game-over tick and its match clock are known.
  VESK_TRY_ASSIGN(auto paused, paused_if(demo, in.game_over_tick && in.game_over_match_clock));
  return std::make_pair(in, paused);
}

vesk::util::Expected<std::optional<float>, PyErrSpec> regulation(Demo& demo) {
  if (demo.facts().tick_rate == 0) return std::nullopt;
  VESK_TRY_ASSIGN(Inputs in, demo.match_clock_inputs());
  // Here the paused ticks are needed only when the game-over tick is known but its match clock is
  // not, the opposite case from pregame_facts.
  VESK_TRY_ASSIGN(auto paused, paused_if(demo, in.game_over_tick && !in.game_over_match_clock));
  return snap::regulation_seconds(in, paused);
}

// A method of one `tick` argument: the object taken exclusively, then the tick converted.
template <PyObject* (*Body)(Demo&, int32_t)>
PyObject* tick_method(const char* name, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // The demo is taken exclusively before the tick is parsed, so a busy demo fails before the
    // argument is checked.
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    const auto tick = tick_argument(name, args, nargs, kwnames);
    if (!tick) return nullptr;
    return Body(demo->demo(), *tick);
  });
}

// Getter wrapper: takes the demo exclusively and runs Body under guarded.
template <PyObject* (*Body)(Demo&)>
PyObject* exclusive_property(PyObject* self) {
  return guarded([&]() -> PyObject* {
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    return Body(demo->demo());
  });
}

PyObject* seconds_of(Demo& demo, int32_t tick) {
  const int32_t rate = demo.facts().tick_rate;
  // A tick rate of 0 gives 0.0 without loading the paused ticks.
  if (rate == 0) return PyFloat_FromDouble(0.0);
  auto paused = demo.paused_ticks();
  if (!paused) return paused.error().raise();
  return PyFloat_FromDouble(snap::active_seconds(*paused, tick, rate));
}

PyObject* clock_of(Demo& demo, int32_t tick) {
  const int32_t rate = demo.facts().tick_rate;
  // The clock for a zero tick rate is the text of 0 seconds, again without the paused ticks.
  if (rate == 0) return text_object(snap::clock_text(0));
  auto paused = demo.paused_ticks();
  if (!paused) return paused.error().raise();
  return text_object(snap::clock_text(snap::whole_seconds(snap::active_seconds(*paused, tick, rate))));
}

// Returns none when the tick rate is 0 or there is no pre-game offset.
vesk::util::Expected<std::optional<double>, PyErrSpec> match_seconds(Demo& demo, int32_t tick) {
  VESK_TRY_ASSIGN(auto facts, pregame_facts(demo));
  if (!facts) return std::nullopt;
  // The offset may have been computed with an empty span, so the paused ticks are not loaded yet
  // at this point.
  if (!snap::pregame_seconds(facts->first, facts->second)) return std::nullopt;
  // Match seconds read every tick's pauses, so the paused ticks are needed now.
  VESK_TRY_ASSIGN(auto paused, demo.paused_ticks());
  return snap::tick_to_match_seconds(facts->first, paused, tick);
}

PyObject* match_seconds_of(Demo& demo, int32_t tick) {
  auto s = match_seconds(demo, tick);
  if (!s) return s.error().raise();
  // A demo without a match clock gives None, not an error.
  if (!*s) Py_RETURN_NONE;
  return PyFloat_FromDouble(**s);
}

PyObject* match_clock_of(Demo& demo, int32_t tick) {
  auto s = match_seconds(demo, tick);
  if (!s) return s.error().raise();
  if (!*s) Py_RETURN_NONE;
  return text_object(snap::match_clock_text(**s));
}

PyObject* pregame_of(Demo& demo) {
  auto facts = pregame_facts(demo);
  if (!facts) return facts.error().raise();
  // The outer optional is the tick-rate check; the inner one is whether the offset exists.
  const auto p = *facts ? snap::pregame_seconds((*facts)->first, (*facts)->second) : std::nullopt;
  if (!p) Py_RETURN_NONE;
  return PyFloat_FromDouble(*p);
}

PyObject* start_tick_of(Demo& demo) {
  auto facts = pregame_facts(demo);
  if (!facts) return facts.error().raise();
  const auto t = *facts ? snap::game_start_tick((*facts)->first, (*facts)->second) : std::nullopt;
  if (!t) Py_RETURN_NONE;
  return PyLong_FromLong(*t);
}

PyObject* regulation_seconds_of(Demo& demo) {
  auto s = regulation(demo);
  if (!s) return s.error().raise();
  if (!*s) Py_RETURN_NONE;
  return PyFloat_FromDouble(static_cast<double>(**s));
}

PyObject* regulation_ticks_of(Demo& demo) {
  auto s = regulation(demo);
  if (!s) return s.error().raise();
  if (!*s) Py_RETURN_NONE;
  // Seconds are multiplied by the rate in float, then rounded. For example, 2.5 s at 30 ticks per
  // second gives 75.0 and returns 75.
  const float ticks = **s * static_cast<float>(demo.facts().tick_rate);
  return PyLong_FromLong(snap::round_to_i32(static_cast<double>(ticks)));
}

PyObject* regulation_clock_of(Demo& demo) {
  auto s = regulation(demo);
  if (!s) return s.error().raise();
  if (!*s) Py_RETURN_NONE;
  return text_object(snap::clock_text(snap::whole_seconds(static_cast<double>(**s))));
}

}  // namespace

// The name passed in is the function name used in argument error messages.
PyObject* demo_tick_to_seconds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return tick_method<seconds_of>("tick_to_seconds", self, args, nargs, kwnames);
}
PyObject* demo_tick_to_clock_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return tick_method<clock_of>("tick_to_clock_time", self, args, nargs, kwnames);
}
PyObject* demo_tick_to_match_seconds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return tick_method<match_seconds_of>("tick_to_match_seconds", self, args, nargs, kwnames);
}
PyObject* demo_tick_to_match_clock(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return tick_method<match_clock_of>("tick_to_match_clock", self, args, nargs, kwnames);
}
// Property getters; the closure argument is not used.
PyObject* get_pregame_seconds(PyObject* self, void*) { return exclusive_property<pregame_of>(self); }
PyObject* get_game_start_tick(PyObject* self, void*) { return exclusive_property<start_tick_of>(self); }
PyObject* get_regulation_seconds(PyObject* self, void*) { return exclusive_property<regulation_seconds_of>(self); }
PyObject* get_regulation_ticks(PyObject* self, void*) { return exclusive_property<regulation_ticks_of>(self); }
PyObject* get_regulation_clock_time(PyObject* self, void*) {
  return exclusive_property<regulation_clock_of>(self);
}

}  // namespace vesk::python
