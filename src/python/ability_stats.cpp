/*
 * Binds the Demo methods `_calculate_ability_stats` and `_imbues` to the ability calculations.
 * Each method matches its vectorcall arguments to parameter slots with parse_args and converts the
 * slots into a request or query. It then takes the demo with SharedDemo::acquire and runs the
 * calculation with the interpreter lock released. Last, it turns the JSON text into a str, or the
 * calculation error into a ValueError, through text_result. Arguments are converted before the
 * demo is acquired, so a bad argument fails without touching the demo.
 */
#include "python/ability_stats.h"

#include <string>

#include "core/hero_stats/abilities/ability_stats.h"
#include "core/hero_stats/abilities/imbues.h"
#include "python/args.h"
#include "python/demo_object.h"
#include "python/exceptions.h"
#include "python/stat_args.h"

namespace vesk::python {
namespace {

using namespace stat_args;
namespace abilities = hero_stats::abilities;

constexpr const char* kAbilityStats = "_calculate_ability_stats";
constexpr const char* kImbues = "_imbues";

// An omitted or None value leaves `out` disengaged. Any other value engages `out` before filling
// it, so an empty list given by the caller stays distinct from None.
template <class T>
bool optional_int_list(const char* function, PyObject* value, const char* name,
                       std::optional<std::vector<T>>& out) {
  if (value == nullptr || value == Py_None) return true;
  out.emplace();
  return int_list(function, value, name, *out);
}

bool convert(PyObject* const* slots, abilities::AbilityStatRequest& request) {
  // These indexes follow the order of kParams in demo_calculate_ability_stats; reordering one
  // without the other would convert the wrong slot.
  enum { kDirectory, kTicks, kStats, kMode, kSteamIds, kAbilities, kIncludeItems, kExplain, kStrict };
  if (!catalog_directory_argument(kAbilityStats, slots[kDirectory], request.directory)) return false;
  if (!int_list(kAbilityStats, slots[kTicks], "ticks", request.ticks)) return false;
  if (!text_list(kAbilityStats, slots[kStats], "stats", request.stats)) return false;
  // mode is optional. When it is omitted, request.mode keeps the value it was initialised with.
  if (PyObject* mode = slots[kMode]) {
    if (!PyUnicode_Check(mode)) return type_error(kAbilityStats, "mode", "str", mode);
    if (!utf8(mode, request.mode)) return false;
  }
  // The && chain stops at the first failed conversion, so only that conversion's exception is left
  // set.
  return optional_int_list(kAbilityStats, slots[kSteamIds], "steam_ids", request.steam_ids) &&
         optional_int_list(kAbilityStats, slots[kAbilities], "abilities", request.abilities) &&
         boolean(kAbilityStats, slots[kIncludeItems], "include_items", request.include_items) &&
         boolean(kAbilityStats, slots[kExplain], "explain", request.explain) &&
         boolean(kAbilityStats, slots[kStrict], "strict", request.strict);
}

// The JSON text as a str, or ValueError with the calculation error's text.
PyObject* text_result(const hero_stats::CalculationResult<std::string>& text) {
  // A false result holds a calculation error rather than text.
  if (!text) {
    const std::string message = text.error().to_string();
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return nullptr;
  }
  // The "replace" handler turns any invalid UTF-8 byte into U+FFFD instead of raising.
  return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
}

}  // namespace

PyObject* demo_calculate_ability_stats(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // directory, ticks and stats are required. With positional set to 2 below, only directory and
    // ticks may be passed by position, and stats must be given by keyword.
    static constexpr Param kParams[] = {{"directory", true}, {"ticks", true}, {"stats", true},
                                        {"mode"},            {"steam_ids"},   {"abilities"},
                                        {"include_items"},   {"explain"},     {"strict"}};
    PyObject* slots[std::size(kParams)] = {};
    if (!parse_args(kAbilityStats, kParams, 2, args, nargs, kwnames, slots)) return nullptr;
    abilities::AbilityStatRequest request;
    if (!convert(slots, request)) return nullptr;
    // The demo is acquired only after every argument has converted.
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    // The immediately invoked lambda scopes AllowThreads to the calculation alone. The lock is
    // therefore held again before text_result creates Python objects.
    auto text = [&] {
      AllowThreads unlocked;
      return abilities::ability_stats_json(demo->demo().parser(), request);
    }();
    return text_result(text);
  });
}

PyObject* demo_imbues(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // Slots 0, 1 and 2 below index these three parameters in this order.
    static constexpr Param kParams[] = {{"directory", true}, {"ticks", true}, {"steam_ids"}};
    PyObject* slots[std::size(kParams)] = {};
    if (!parse_args(kImbues, kParams, 2, args, nargs, kwnames, slots)) return nullptr;
    std::filesystem::path directory;
    abilities::ImbueQuery query;
    // Conversion stops at the first failure, leaving that failure's exception set.
    if (!catalog_directory_argument(kImbues, slots[0], directory) || !int_list(kImbues, slots[1], "ticks", query.ticks) ||
        !optional_int_list(kImbues, slots[2], "steam_ids", query.steam_ids)) {
      return nullptr;
    }
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    auto text = [&] {
      AllowThreads unlocked;
      return abilities::imbues_json(demo->demo().parser(), directory, query);
    }();
    return text_result(text);
  });
}

}  // namespace vesk::python
