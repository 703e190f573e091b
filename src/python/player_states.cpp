// The `Demo` method `_player_states`: its argument checks, and the frame that the player-state
// pass fills row by row (tick, Steam ID, hero id and the three decoded masks of the pawn).
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/player_states/pass.h"
#include "python/args.h"
#include "python/demo_object.h"
#include "python/demo_type.h"
#include "python/exceptions.h"
#include "python/frames.h"

namespace vesk::python {

namespace {

using vesk::player_states::PlayerStateQuery;
using vesk::player_states::PlayerStateRow;
using vesk::player_states::SharedStates;

constexpr const char* kMethod = "_player_states";

// The column pair of one mask: its state names and its unnamed bits, null together.
class StateColumns {
 public:
  StateColumns(const char* names_column, const char* unknown_column)
      : names_column_(names_column), unknown_column_(unknown_column) {}

  void append(const SharedStates& states) {
    if (!states) {
      names_.push_null();
      unknown_.push_null();
      return;
    }
    for (const auto& name : states->names) names_.values().push(std::string_view(*name));
    names_.close_row();
    unknown_.push(states->unknown);
  }

  void into_columns(std::vector<Column>& out) && {
    out.emplace_back(names_column_, std::move(names_));
    out.emplace_back(unknown_column_, std::move(unknown_));
  }

 private:
  const char* names_column_;
  const char* unknown_column_;
  Lists<Strings> names_;
  Lists<Values<uint32_t>> unknown_;
};

// The frame's columns, in order; filled without the interpreter lock.
class PlayerStateFrame final : public vesk::player_states::PlayerStateSink {
 public:
  void append(const PlayerStateRow& row) override {
    tick_.push(row.tick);
    steam_id_.push(row.steam_id);
    hero_id_.push(row.hero_id);
    for (size_t i = 0; i < masks_.size(); ++i) masks_[i].append(row.masks[i]);
  }

  std::vector<Column> into_columns() && {
    std::vector<Column> columns;
    columns.emplace_back("tick", std::move(tick_));
    columns.emplace_back("steam_id", std::move(steam_id_));
    columns.emplace_back("hero_id", std::move(hero_id_));
    for (StateColumns& mask : masks_) std::move(mask).into_columns(columns);
    return columns;
  }

 private:
  Values<int32_t> tick_;
  Values<uint64_t> steam_id_;
  Values<int64_t> hero_id_;
  std::array<StateColumns, 3> masks_{StateColumns("states", "unknown_states"),
                                     StateColumns("enabled_states", "unknown_enabled_states"),
                                     StateColumns("disabled_states", "unknown_disabled_states")};
};

// None or omitted: absent. Otherwise a sequence (not a str) of ints within [lowest, highest].
template <class T>
bool int_sequence_argument(const char* name, PyObject* value, std::optional<std::vector<T>>& out) {
  if (value == nullptr || value == Py_None) return true;
  const auto refuse = [&] {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a sequence of %s, not %.200s", kMethod,
                 name, std::is_signed_v<T> ? "signed 32-bit ints" : "unsigned 64-bit ints",
                 Py_TYPE(value)->tp_name);
    return false;
  };
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return refuse();
  PyRef items = PyRef::steal(PySequence_Fast(value, ""));
  if (!items) {
    PyErr_Clear();
    return refuse();
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<T> values;
  values.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyRef number = PyRef::steal(PyNumber_Index(PySequence_Fast_GET_ITEM(items.get(), i)));
    if (!number) {
      PyErr_Clear();
      return refuse();
    }
    if constexpr (std::is_signed_v<T>) {
      const long long v = PyLong_AsLongLong(number.get());
      if ((v == -1 && PyErr_Occurred()) || v < std::numeric_limits<T>::min() ||
          v > std::numeric_limits<T>::max()) {
        PyErr_Clear();
        return refuse();
      }
      values.push_back(static_cast<T>(v));
    } else {
      const unsigned long long v = PyLong_AsUnsignedLongLong(number.get());
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return refuse();
      }
      values.push_back(static_cast<T>(v));
    }
  }
  out = std::move(values);
  return true;
}

PyObject* player_states(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"directory", true}, {"ticks"}, {"steam_ids"}};
    PyObject* values[3] = {};
    if (!parse_args(kMethod, kParams, 1, args, nargs, kwnames, values)) return nullptr;
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;

    std::filesystem::path directory;
    if (!path_argument(kMethod, "directory", values[0], directory)) return nullptr;
    PlayerStateQuery query;
    if (!int_sequence_argument<int32_t>("ticks", values[1], query.ticks)) return nullptr;
    std::optional<std::vector<uint64_t>> steam_ids;
    if (!int_sequence_argument<uint64_t>("steam_ids", values[2], steam_ids)) return nullptr;
    if (steam_ids) query.steam_ids.emplace(steam_ids->begin(), steam_ids->end());

    PlayerStateFrame frame;
    auto collected = [&]() -> vesk::util::Expected<std::vector<Column>, PyErrSpec> {
      AllowThreads unlocked;
      auto done = vesk::player_states::collect_player_states(demo->demo().parser(), directory, query, frame);
      if (!done) return vesk::util::unexpected(PyErrSpec::value_error(done.error().to_string()));
      return std::move(frame).into_columns();
    }();
    if (!collected) return collected.error().raise();
    auto built = df_from_columns(std::move(*collected));
    if (!built) return PyErrSpec::invalid_demo(std::move(built.error().text)).raise();
    return built->release();
  });
}

const PyMethodDef kMethods[] = {
    {"_player_states",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&player_states)),
     METH_FASTCALL | METH_KEYWORDS,
     "_player_states($self, directory, *, ticks=None, steam_ids=None)\n--\n\n"
     "One row per player with a hero at every tick (or at `ticks`): tick, steam_id, hero_id and "
     "the pawn's three modifier-state masks as state names (from modifiers.json in `directory`) "
     "and unnamed bit numbers."},
};

const RegisterDemoFragment kFragment({kMethods, {}, {}});

}  // namespace

}  // namespace vesk::python
