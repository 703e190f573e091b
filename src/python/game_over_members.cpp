// The text form of `Demo` and its game-over properties.
#include "python/demo_object.h"
#include "python/demo_members.h"
#include "python/exceptions.h"

namespace vesk::python {

namespace {

// Takes shared access to the demo. Decoding with "replace" turns bytes that are not valid UTF-8
// into U+FFFD instead of raising.
PyObject* demo_text(PyObject* self) {
  return guarded([&]() -> PyObject* {
    auto demo = SharedDemo::acquire(self);
    if (!demo) return nullptr;
    std::string text = demo->demo().display_text();
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  });
}

// `game_over_tick` and `winning_team_num`: the scan runs with the interpreter lock held.
template <int32_t GameOver::*Member>
PyObject* game_over_property(PyObject* self, void*) {
  // Takes exclusive access, because the scan can write the demo's cached game-over facts. The
  // getter returns None when the demo has no GameOver message.
  return guarded([&]() -> PyObject* {
    auto demo = ExclusiveDemo::acquire(self);
    if (!demo) return nullptr;
    if (auto scanned = demo->demo().ensure_always_events_scanned(LockMode::Hold); !scanned) {
      return scanned.error().raise();
    }
    const auto& game_over = demo->demo().game_over();
    if (!game_over) Py_RETURN_NONE;
    // The int32_t member always fits in a long.
    return PyLong_FromLong((*game_over).*Member);
  });
}

}  // namespace

PyObject* demo_text_entry(PyObject* self) { return demo_text(self); }
PyObject* get_winning_team_num(PyObject* self, void* c) {
  return game_over_property<&GameOver::winning_team>(self, c);
}
PyObject* get_game_over_tick(PyObject* self, void* c) {
  return game_over_property<&GameOver::tick>(self, c);
}

}  // namespace vesk::python
