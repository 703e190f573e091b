// The dataset loader of `Demo`: works out the missing kinds, prepares what their collectors need
// (with the interpreter lock held, calling the companion package where a kind needs it), runs the
// snapshot pass and the load pass with the lock released, and stores each frame as it is built.
#include <filesystem>

#include "core/datasets/load_pass.h"
#include "python/demo.h"
#include "python/frames.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace {

using vesk::datasets::Dataset;
namespace ds = vesk::datasets;

// Wraps the Python exception that a failed C API call has already set, so callers can pass it up
// unchanged as the error value.
vesk::util::Unexpected<PyErrSpec> pending() { return vesk::util::unexpected(PyErrSpec::pending()); }

// The result of a companion-package function `module.name()`.
vesk::util::Expected<PyRef, PyErrSpec> call_companion(const char* module, const char* name) {
  // Each step stops at the first null result. The failing call has already set the exception, and
  // `pending()` carries it upward.
  PyRef package = PyRef::steal(PyImport_ImportModule(module));
  if (!package) return pending();
  PyRef function = PyRef::steal(PyObject_GetAttrString(package.get(), name));
  if (!function) return pending();
  PyRef result = PyRef::steal(PyObject_CallNoArgs(function.get()));
  if (!result) return pending();
  return result;
}

// `vesk.breakable_names()`: a dict of subclass ids to prop names.
vesk::util::Expected<absl::flat_hash_map<uint32_t, std::string>, PyErrSpec> breakable_names() {
  VESK_TRY_ASSIGN(PyRef result, call_companion("vesk", "breakable_names"));
  if (!PyDict_Check(result.get())) {
    PyErr_Format(PyExc_TypeError, "breakable_names() must return a dict, not %.200s",
                 Py_TYPE(result.get())->tp_name);
    return pending();
  }
  absl::flat_hash_map<uint32_t, std::string> names;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(result.get(), &position, &key, &value)) {
    // A negative or non-int key sets an exception and returns an error value, so the check below
    // tests for a raised error rather than for a particular value.
    const unsigned long id = PyLong_AsUnsignedLong(key);
    if (PyErr_Occurred()) return pending();
    // `unsigned long` may be wider than 32 bits, so this bound rejects a key such as 4294967296
    // before the narrowing cast at insertion.
    if (id > UINT32_MAX) {
      PyErr_SetString(PyExc_OverflowError, "breakable subclass id out of range for u32");
      return pending();
    }
    if (!PyUnicode_Check(value)) {
      PyErr_Format(PyExc_TypeError, "breakable_names() values must be str, not %.200s",
                   Py_TYPE(value)->tp_name);
      return pending();
    }
    Py_ssize_t size = 0;
    // The returned size is used so the name keeps any embedded NUL characters.
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (utf8 == nullptr) return pending();
    names.insert_or_assign(static_cast<uint32_t>(id), std::string(utf8, static_cast<size_t>(size)));
  }
  return names;
}

// The catalog's stat-modifier types from the directory `vesk.data.update()` names.
vesk::util::Expected<vesk::StatModifierTypes, PyErrSpec> stat_modifier_types() {
  VESK_TRY_ASSIGN(PyRef result, call_companion("vesk.data", "update"));
  PyObject* encoded = nullptr;
  // On failure this sets the exception, including ValueError for an embedded null. On success it
  // yields a new bytes object, which is stolen into `bytes` on the next line.
  if (!PyUnicode_FSConverter(result.get(), &encoded)) return pending();
  PyRef bytes = PyRef::steal(encoded);
  const std::filesystem::path directory(PyBytes_AS_STRING(bytes.get()));
  auto types = vesk::StatModifierTypes::from_directory(directory);
  // A core failure to read the catalog directory becomes a ValueError carrying the core's message
  // text.
  if (!types) return vesk::util::unexpected(PyErrSpec::value_error(types.error().to_string()));
  return std::move(*types);
}

vesk::util::Expected<PyRef, PyErrSpec> frame_of(std::vector<ds::Column> columns) {
  auto frame = df_from_columns(std::move(columns));
  // A pending error means a Python exception is already set. Any other error carries only text and
  // becomes an invalid-demo error with the "Failed to create DataFrame: " prefix.
  if (!frame && frame.error().pending) return vesk::util::unexpected(PyErrSpec::pending());
  if (!frame)
    return vesk::util::unexpected(PyErrSpec::invalid_demo("Failed to create DataFrame: " + frame.error().text));
  return std::move(*frame);
}

// Errors from finishing the pass or taking a frame use the `demo_message_error` exception type
// with the core's text.
PyErrSpec message_error(std::string text) { return PyErrSpec{demo_message_error, std::move(text)}; }

}  // namespace

vesk::util::Expected<void, PyErrSpec> Demo::load_datasets(std::span<const Dataset> kinds) {
  // The street-brawl gate comes before the cache is looked at.
  for (const Dataset kind : kinds) {
    // Every requested kind is checked before any work starts. A request that mixes in one
    // street-brawl kind fails as a whole on any other mode and caches nothing.
    if (ds::is_street_brawl(kind) && facts_.game_mode != 4) {
      return vesk::util::unexpected(PyErrSpec{
          not_street_brawl_error,
          "Street brawl datasets are only available for street brawl demos (game_mode=4)"});
    }
  }
  ds::Needed cached;
  // Marks each slot that already holds a frame, so `needed_kinds` can skip kinds loaded by earlier
  // calls.
  for (size_t i = 0; i < ds::kDatasetCount; ++i) cached.set(i, static_cast<bool>(dataset_cache_[i]));
  // The plan is also given the flag that is set below once a message-reading pass has stored the
  // game-over facts.
  const ds::LoadPlan plan = ds::plan_load(ds::needed_kinds(kinds, cached), always_events_scanned_);
  // When nothing is missing, the call returns without touching the companion package or the file.
  if (plan.needed.none()) return {};

  ds::CollectorInputs inputs;
  // Inputs from the companion package are fetched here while the lock is held, because they call
  // into Python. The load pass below runs without the lock.
  if (plan.needs(Dataset::breakables)) {
    VESK_TRY_ASSIGN(inputs.breakable_names, breakable_names());
  }
  if (plan.needs(Dataset::stat_modifier_events)) {
    VESK_TRY_ASSIGN(inputs.stat_modifier_types, stat_modifier_types());
  }

  // The per-tick kinds go to `ensure_snapshots`, which fills their slots itself. If the plan has
  // nothing for the load pass, the call is done.
  if (plan.any_snapshot_kind()) {
    ds::Needed snapshot_kinds;
    for (Dataset kind : {Dataset::player_ticks, Dataset::world_ticks, Dataset::troopers})
      snapshot_kinds.set(ds::slot(kind), plan.needs(kind));
    VESK_TRY(ensure_snapshots(snapshot_kinds));
    if (!plan.any_load_pass_kind()) return {};
  }

  if (plan.needs(Dataset::item_purchases)) {
    // Item purchases need the game directory, so the file header is read again from the parser's
    // bytes.
    auto header = vesk::demo::parser::Parser::file_header(parser_.data());
    if (!header) return vesk::util::unexpected(to_py_err(header.error()));
    inputs.game_directory = std::move(header->game_directory);
  }
  zentrel::entity::entities::EntityClassSet classes = plan.entity_classes;
  if (plan.needs(Dataset::ability_ticks)) {
    // Ability ticks add class names, taken from the parser, to the entity classes the pass
    // decodes.
    for (std::string& name : ds::ability_class_names(parser_)) classes.insert(std::move(name));
  }
  inputs.tick_rows = ds::tick_rows(facts_.total_ticks, parser_.data().size());

  // The state owns the inputs from here on and collects exactly the kinds in `plan.needed`.
  ds::CollectorState state(plan.needed, std::move(inputs));
  {
    // Declared outside the unlocked scope so the result outlives it. It is converted to a Python
    // error only after the lock is taken back.
    vesk::Result<void> pass;
    {
      AllowThreads unlocked;
      pass = ds::run_load_pass(parser_, plan, classes, state);
    }
    if (!pass) return vesk::util::unexpected(to_py_err(pass.error()));
  }

  // If finishing fails, nothing is cached and the game-over facts are not stored.
  if (auto failed = ds::finish_pass(state)) return vesk::util::unexpected(message_error(failed->text));
  // The facts are stored only from a pass that read messages, and only the first time, so earlier
  // values are never overwritten.
  if (plan.with_messages && !always_events_scanned_) {
    game_over_ = state.facts.game_over;
    banned_hero_ids_ = std::move(state.facts.banned_hero_ids);
    always_events_scanned_ = true;
  }

  // Frames are built in `kFrameOrder`, not request order, and each is cached as soon as it is
  // built. A failure at a later kind therefore leaves the earlier frames cached.
  for (const Dataset kind : ds::kFrameOrder) {
    if (!plan.needs(kind)) continue;
    auto columns = ds::take_frame(state, kind);
    // An empty outer result marks a kind that the snapshot pass fills. An inner error means that
    // kind's collector failed.
    if (!columns) continue;  // not a load-pass kind
    if (!*columns) return vesk::util::unexpected(message_error(std::move(*columns).error().text));
    VESK_TRY_ASSIGN(dataset_cache_[ds::slot(kind)], frame_of(std::move(**columns)));
  }
  return {};
}

vesk::util::Expected<PyRef, PyErrSpec> Demo::dataset(Dataset kind) {
  // A one-element array, passed as the span that `load_datasets` takes.
  const Dataset kinds[] = {kind};
  VESK_TRY(load_datasets(kinds));
  const PyRef& cached = dataset_cache_[ds::slot(kind)];
  if (!cached) {
    return vesk::util::unexpected(PyErrSpec::runtime_error(
        "dataset '" + std::string(ds::name(kind)) + "' was not cached after loading"));
  }
  // The caller gets the result of `clone_frame`, not the cached object. A null result means a
  // Python exception is set.
  PyRef clone = clone_frame(cached.get());
  if (!clone) return pending();
  return clone;
}

}  // namespace vesk::python
