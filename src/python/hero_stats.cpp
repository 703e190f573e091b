#include "python/hero_stats.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/hero_stats/stat_entry.h"
#include "python/args.h"
#include "python/demo_object.h"
#include "python/exceptions.h"

namespace vesk::python {
namespace {

constexpr const char* kFunction = "_calculate_hero_stats";

bool type_error(const char* name, const char* expected, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %.200s", kFunction, name, expected,
               Py_TYPE(value)->tp_name);
  return false;
}

// A sequence (not a text) of integers within [min, max].
template <class T>
bool int_list(PyObject* value, const char* name, std::vector<T>& out) {
  constexpr const char* kExpected = "a sequence of int";
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) {
    return type_error(name, kExpected, value);
  }
  PyRef items = PyRef::steal(PySequence_Fast(value, "not a sequence"));
  if (!items) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!PyLong_Check(item) || PyBool_Check(item)) return type_error(name, kExpected, value);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if constexpr (std::is_same_v<T, uint64_t>) {
      if (overflow < 0 || (overflow == 0 && v < 0)) return type_error(name, kExpected, value);
      if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(item);
        if (PyErr_Occurred()) {
          PyErr_Clear();
          return type_error(name, kExpected, value);
        }
        out.push_back(u);
        continue;
      }
      out.push_back(static_cast<uint64_t>(v));
    } else {
      if (overflow != 0 || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return type_error(name, kExpected, value);
      }
      out.push_back(static_cast<T>(v));
    }
  }
  return true;
}

bool utf8(PyObject* item, std::string& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(item, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<size_t>(size));
  return true;
}

bool text_list(PyObject* value, const char* name, std::vector<std::string>& out) {
  constexpr const char* kExpected = "a sequence of str";
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) {
    return type_error(name, kExpected, value);
  }
  PyRef items = PyRef::steal(PySequence_Fast(value, "not a sequence"));
  if (!items) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(item)) return type_error(name, kExpected, value);
    std::string text;
    if (!utf8(item, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool boolean(PyObject* value, const char* name, bool& out) {
  if (value == nullptr) return true;
  if (!PyBool_Check(value)) return type_error(name, "bool", value);
  out = value == Py_True;
  return true;
}

bool path(PyObject* value, std::filesystem::path& out) {
  PyRef fs = PyRef::steal(PyOS_FSPath(value));
  if (!fs || !PyUnicode_Check(fs.get())) {
    PyErr_Clear();
    return type_error("directory", "str or os.PathLike", value);
  }
  PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(fs.get()));
  if (!encoded) return false;
  out = std::string(PyBytes_AS_STRING(encoded.get()), static_cast<size_t>(PyBytes_GET_SIZE(encoded.get())));
  return true;
}

bool convert(PyObject* const* slots, hero_stats::HeroStatRequest& request) {
  enum { kDirectory, kTicks, kStats, kMode, kSteamIds, kHeroes, kExplain, kStrict };
  if (!path(slots[kDirectory], request.directory)) return false;
  if (!int_list(slots[kTicks], "ticks", request.ticks)) return false;
  if (!text_list(slots[kStats], "stats", request.stats)) return false;
  if (PyObject* mode = slots[kMode]) {
    if (!PyUnicode_Check(mode)) return type_error("mode", "str", mode);
    if (!utf8(mode, request.mode)) return false;
  }
  if (slots[kSteamIds] != nullptr && slots[kSteamIds] != Py_None) {
    request.steam_ids.emplace();
    if (!int_list(slots[kSteamIds], "steam_ids", *request.steam_ids)) return false;
  }
  if (slots[kHeroes] != nullptr && slots[kHeroes] != Py_None) {
    request.heroes.emplace();
    if (!int_list(slots[kHeroes], "heroes", *request.heroes)) return false;
  }
  return boolean(slots[kExplain], "explain", request.explain) && boolean(slots[kStrict], "strict", request.strict);
}

}  // namespace

PyObject* demo_calculate_hero_stats(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static constexpr Param kParams[] = {{"directory", true}, {"ticks", true},   {"stats", true},
                                        {"mode"},            {"steam_ids"},     {"heroes"},
                                        {"explain"},         {"strict"}};
    PyObject* slots[std::size(kParams)] = {};
    if (!parse_args(kFunction, kParams, 2, args, nargs, kwnames, slots)) return nullptr;
    hero_stats::HeroStatRequest request;
    if (!convert(slots, request)) return nullptr;
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    auto text = [&] {
      AllowThreads unlocked;
      return hero_stats::hero_stats_json(demo->demo().parser(), request);
    }();
    if (!text) {
      const std::string message = text.error().to_string();
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return nullptr;
    }
    return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
  });
}

}  // namespace vesk::python
