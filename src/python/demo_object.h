// The Python object of class `Demo` and its borrow discipline: a call that may fill a cache takes
// the object exclusively, every other call shares it, and a call that conflicts with one still
// running on another thread fails at once instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "python/demo.h"
#include "python/pyref.h"

namespace vesk::python {

struct DemoObject {
  PyObject_HEAD
  // 0 free, -1 held exclusively, n > 0 shared by n calls. Only accessed atomically.
  int64_t borrow;
  Demo* record;  // owned; null only while the object is being created
};

inline DemoObject* as_demo_object(PyObject* self) { return reinterpret_cast<DemoObject*>(self); }

// Shared access to a `Demo` for the guard's scope.
class SharedDemo {
 public:
  // Fails with RuntimeError "Already mutably borrowed" while another call holds it exclusively.
  static std::optional<SharedDemo> acquire(PyObject* self) {
    DemoObject* object = as_demo_object(self);
    std::atomic_ref<int64_t> state(object->borrow);
    int64_t current = state.load();
    do {
      if (current < 0) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        return std::nullopt;
      }
    } while (!state.compare_exchange_weak(current, current + 1));
    return SharedDemo(object);
  }

  SharedDemo(SharedDemo&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  SharedDemo(const SharedDemo&) = delete;
  SharedDemo& operator=(const SharedDemo&) = delete;
  SharedDemo& operator=(SharedDemo&&) = delete;
  ~SharedDemo() {
    if (object_ != nullptr) std::atomic_ref<int64_t>(object_->borrow).fetch_sub(1);
  }

  const Demo& demo() const { return *object_->record; }

 private:
  explicit SharedDemo(DemoObject* object) : object_(object) {}
  DemoObject* object_;
};

// Exclusive access to a `Demo` for the guard's scope.
class ExclusiveDemo {
 public:
  // Fails with RuntimeError "Already borrowed" while any other call holds it.
  static std::optional<ExclusiveDemo> acquire(PyObject* self) {
    DemoObject* object = as_demo_object(self);
    int64_t expected = 0;
    if (!std::atomic_ref<int64_t>(object->borrow).compare_exchange_strong(expected, -1)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return std::nullopt;
    }
    return ExclusiveDemo(object);
  }

  ExclusiveDemo(ExclusiveDemo&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ExclusiveDemo(const ExclusiveDemo&) = delete;
  ExclusiveDemo& operator=(const ExclusiveDemo&) = delete;
  ExclusiveDemo& operator=(ExclusiveDemo&&) = delete;
  ~ExclusiveDemo() {
    if (object_ != nullptr) std::atomic_ref<int64_t>(object_->borrow).store(0);
  }

  Demo& demo() const { return *object_->record; }

 private:
  explicit ExclusiveDemo(DemoObject* object) : object_(object) {}
  DemoObject* object_;
};

}  // namespace vesk::python
