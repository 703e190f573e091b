// The game-over facts of a demo: the GameOver and BannedHeroes messages, found once by the light
// event scan, and the players read from the game state at game over.
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"

#include "core/datasets/game_facts.h"
#include "python/demo.h"
#include "python/frames.h"
#include "python/players.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace {

// Turns a failure of df_from_columns into a PyErrSpec. A failed Python call already has its
// exception set, so it goes on as pending and reaches Python unchanged. Any other refusal becomes
// an invalid-demo error, with "Failed to create DataFrame: " put before the text.
vesk::util::Expected<PyRef, PyErrSpec> frame_of(std::vector<Column> columns) {
  auto frame = df_from_columns(std::move(columns));
  if (!frame && frame.error().pending) return vesk::util::unexpected(PyErrSpec::pending());
  if (!frame) {
    return vesk::util::unexpected(
        PyErrSpec::invalid_demo("Failed to create DataFrame: " + frame.error().text));
  }
  return std::move(*frame);
}

// The companion package's hero names: `vesk.hero_names()`, a dict of int ids to str names.
vesk::util::Expected<absl::flat_hash_map<int64_t, std::string>, PyErrSpec> companion_hero_names() {
  // Every failure in this function leaves a Python exception set, either from the failing call or
  // from PyErr_Format. So each error path returns pending and builds no message of its own.
  auto pending = [] { return vesk::util::unexpected(PyErrSpec::pending()); };
  PyRef package = PyRef::steal(PyImport_ImportModule("vesk"));
  if (!package) return pending();
  PyRef function = PyRef::steal(PyObject_GetAttrString(package.get(), "hero_names"));
  if (!function) return pending();
  PyRef result = PyRef::steal(PyObject_CallNoArgs(function.get()));
  if (!result) return pending();
  if (!PyDict_Check(result.get())) {
    PyErr_Format(PyExc_TypeError, "hero_names() must return a dict, not %.200s",
                 Py_TYPE(result.get())->tp_name);
    return pending();
  }
  absl::flat_hash_map<int64_t, std::string> names;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  // PyDict_Next hands out borrowed references to key and value, so neither one is wrapped in a
  // PyRef or released here.
  while (PyDict_Next(result.get(), &position, &key, &value)) {
    if (!PyLong_Check(key)) {
      PyErr_Format(PyExc_TypeError, "hero_names() keys must be int, not %.200s", Py_TYPE(key)->tp_name);
      return pending();
    }
    // A -1 result with an error set means the int is outside the long long range; that
    // OverflowError is what goes on as pending.
    long long id = PyLong_AsLongLong(key);
    if (id == -1 && PyErr_Occurred()) return pending();
    if (!PyUnicode_Check(value)) {
      PyErr_Format(PyExc_TypeError, "hero_names() values must be str, not %.200s",
                   Py_TYPE(value)->tp_name);
      return pending();
    }
    Py_ssize_t size = 0;
    // This fails, with an exception set, for a str that can't be encoded as UTF-8, such as one
    // holding a lone surrogate.
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) return pending();
    names.insert_or_assign(id, std::string(text, static_cast<size_t>(size)));
  }
  return names;
}

}  // namespace

// The scan runs at most once per Demo after a success, because the flag makes later calls return
// at once. After a failure the flag stays false, so the next call scans again. With LockMode::Hold
// the scan keeps the interpreter lock. With any other mode, AllowThreads releases the lock while
// the scan runs.
vesk::util::Expected<void, PyErrSpec> Demo::ensure_always_events_scanned(LockMode lock) {
  if (always_events_scanned_) return {};
  using vesk::datasets::GameFacts;
  const vesk::demo::parser::EventTypes types = {GameFacts::kGameOverType,
                                                GameFacts::kBannedHeroesType};
  // Both branches build the same Result type, so the lambda has one return type. A parser error is
  // converted here by to_py_err.
  auto scan = [&] {
    auto events = parser_.events_filtered(types);
    using Result = vesk::util::Expected<GameFacts, PyErrSpec>;
    if (!events) return Result(vesk::util::unexpected(to_py_err(events.error())));
    return Result(vesk::datasets::read_game_facts(*events));
  };
  auto facts = [&] {
    if (lock == LockMode::Hold) return scan();
    AllowThreads unlocked;
    return scan();
  }();
  // The members are assigned only after a successful scan, so a failure leaves the demo's
  // game-over state as it was.
  if (!facts) return vesk::util::unexpected(std::move(facts).error());
  game_over_ = facts->game_over;
  banned_hero_ids_ = std::move(facts->banned_hero_ids);
  always_events_scanned_ = true;
  return {};
}

vesk::util::Expected<PyRef, PyErrSpec> Demo::players() {
  if (!players_cache_) {
    VESK_TRY(ensure_always_events_scanned(LockMode::Release));
    // The players are read at the game-over tick when there was one, and otherwise at the last
    // tick. For example, GameOver at tick 50000 of 52000 reads tick 50000; with no GameOver
    // message, tick 52000 is read.
    const int32_t tick = game_over_ ? game_over_->tick : facts_.total_ticks;
    auto rows = [&] {
      AllowThreads unlocked;
      auto read = collect_players_at(parser_, tick);
      // Nobody left at game over (a recording cut short there): read the end of the recording.
      if (read && read->size() == 0 && tick != facts_.total_ticks) {
        read = collect_players_at(parser_, facts_.total_ticks);
      }
      return read;
    }();
    if (!rows) return vesk::util::unexpected(std::move(rows).error());
    // The frame is built once, after AllowThreads has taken the lock back, and is cached for every
    // later call.
    VESK_TRY_ASSIGN(players_cache_, frame_of(std::move(*rows).into_columns()));
  }
  // Each call returns a fresh clone, so a caller that changes its frame never alters
  // players_cache_ for later calls.
  PyRef clone = clone_frame(players_cache_.get());
  if (!clone) return vesk::util::unexpected(PyErrSpec::pending());
  return clone;
}

// One row per banned id, in the order of banned_hero_ids_. With no ids, or no BannedHeroes
// message, the frame is empty but keeps both columns, and the companion package is never imported.
// An id missing from hero_names() gets "HERO_NOT_FOUND": ids {7, 999} with names {7: "X"} give (7,
// "X") and (999, "HERO_NOT_FOUND").
vesk::util::Expected<PyRef, PyErrSpec> Demo::banned_heroes() {
  VESK_TRY(ensure_always_events_scanned(LockMode::Release));
  // The vector is static so that the `ids` reference stays valid when there is no list of banned
  // ids.
  static const std::vector<uint32_t> kNone;
  const std::vector<uint32_t>& ids = banned_hero_ids_ ? *banned_hero_ids_ : kNone;

  absl::flat_hash_map<int64_t, std::string> names;
  if (!ids.empty()) {
    VESK_TRY_ASSIGN(names, companion_hero_names());
  }
  Values<int64_t> hero_id;
  Strings hero_name;
  hero_id.reserve(ids.size());
  hero_name.reserve(ids.size());
  for (uint32_t id : ids) {
    hero_id.push(static_cast<int64_t>(id));
    auto name = names.find(static_cast<int64_t>(id));
    hero_name.push(name == names.end() ? std::string_view("HERO_NOT_FOUND") : std::string_view(name->second));
  }
  std::vector<Column> columns;
  columns.emplace_back("hero_id", std::move(hero_id));
  columns.emplace_back("hero_name", std::move(hero_name));
  return frame_of(std::move(columns));
}

}  // namespace vesk::python
