/*
 * Implements the Demo method _calculate_hero_stats. parse_args fills eight argument slots by
 * position or keyword, and convert checks each one into a HeroStatRequest. The request then runs
 * against the demo's parser with the interpreter lock released. The JSON result is returned as a
 * str. A calculation error becomes a ValueError with the error's text, and bad arguments raise
 * before the demo is acquired.
 */
#include "python/hero_stats.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/hero_stats/stat_entry.h"
#include "python/args.h"
#include "python/stat_args.h"
#include "python/demo_object.h"
#include "python/exceptions.h"

namespace vesk::python {
namespace {

using namespace stat_args;

constexpr const char* kFunction = "_calculate_hero_stats";

bool convert(PyObject* const* slots, hero_stats::HeroStatRequest& request) {
  // Slot i holds parameter i of kParams, so these names must stay in the same order as that array.
  enum { kDirectory, kTicks, kStats, kMode, kSteamIds, kHeroes, kExplain, kStrict };
  if (!catalog_directory_argument(kFunction, slots[kDirectory], request.directory)) return false;
  if (!int_list(kFunction, slots[kTicks], "ticks", request.ticks)) return false;
  if (!text_list(kFunction, slots[kStats], "stats", request.stats)) return false;
  // An omitted mode leaves the request's default in place. None is not a str here, so it raises a
  // TypeError.
  if (PyObject* mode = slots[kMode]) {
    if (!PyUnicode_Check(mode)) return type_error(kFunction, "mode", "str", mode);
    if (!utf8(mode, request.mode)) return false;
  }
  // None or an omitted argument leaves the optional unset. An empty list sets it to an empty
  // vector, so the two cases stay distinct.
  if (slots[kSteamIds] != nullptr && slots[kSteamIds] != Py_None) {
    request.steam_ids.emplace();
    if (!int_list(kFunction, slots[kSteamIds], "steam_ids", *request.steam_ids)) return false;
  }
  if (slots[kHeroes] != nullptr && slots[kHeroes] != Py_None) {
    request.heroes.emplace();
    if (!int_list(kFunction, slots[kHeroes], "heroes", *request.heroes)) return false;
  }
  return boolean(kFunction, slots[kExplain], "explain", request.explain) &&
         boolean(kFunction, slots[kStrict], "strict", request.strict);
}

}  // namespace

PyObject* demo_calculate_hero_stats(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"directory", true}, {"ticks", true},   {"stats", true},
                                        {"mode"},            {"steam_ids"},     {"heroes"},
                                        {"explain"},         {"strict"}};
    PyObject* slots[std::size(kParams)] = {};
    // Only the first two parameters, directory and ticks, may be passed positionally, which
    // matches the `*` in kCalculateHeroStatsDoc.
    if (!parse_args(kFunction, kParams, 2, args, nargs, kwnames, slots)) return nullptr;
    hero_stats::HeroStatRequest request;
    if (!convert(slots, request)) return nullptr;
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    // The lock is released only around the calculation, while `demo` keeps the shared acquisition
    // for its whole run.
    auto text = [&] {
      AllowThreads unlocked;
      return hero_stats::hero_stats_json(demo->demo().parser(), request);
    }();
    if (!text) {
      const std::string message = text.error().to_string();
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return nullptr;
    }
    // "replace" keeps a result holding bytes that are not valid UTF-8 from raising on decode.
    return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
  });
}

}  // namespace vesk::python
