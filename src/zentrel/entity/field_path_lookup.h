// The field an update's path names and the path's key, for the paths of one update in order.
// Both come from one pass over the components, and most paths differ from the one before only in
// their last component (the reader marks them, see FieldPath::only_last_changed): those resume
// from the previous path's parent level and key prefix instead of walking from the top again.
#pragma once

#include <cstdint>

#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"

namespace zentrel::entity::serializers {

struct FieldAndKey {
  const SerializerField* field;  // find_field_path(serializer, path): null when out of range
  FieldKey key;                  // path.key(); not set when field is null
};

// find_field_path and FieldPath::key() for each path of one update, given in list order, up to
// the first path out of range (where the update stops).
class UpdatePathLookup {
 public:
  explicit UpdatePathLookup(const Serializer& serializer) : serializer_(serializer) {}

  [[gnu::always_inline]] FieldAndKey operator()(const FieldPath& path) {
    // A parent level is kept only after a path of two or more components, and a marked path has
    // as many components as the path before it: it resumes at the kept level and index.
    if (path.only_last_changed() && parent_) [[likely]]
      return last_level(path);
    return walk(path, path.last());
  }

 private:
  // One level of the walk from `step` by component c: the next step, or null when out of range.
  // A plain field's step stays (later components are not looked at).
  [[gnu::always_inline]] static const WalkStep* descend(const WalkStep* step, uint32_t c) {
    if (!step->nested_steps) return step;
    const size_t masked = c & step->component_mask;
    if (masked >= step->nested_count) [[unlikely]]
      return nullptr;
    return step->nested_steps + (masked & step->step_mask);
  }

  // The narrow key (component i in byte i, last in byte 7) when every component fits a byte,
  // else the path's own packing.
  [[gnu::always_inline]] static FieldKey finish_key(const FieldPath& path, FieldKey narrow, uint32_t all) {
    return all > 0xFF ? path.key() : narrow;
  }

  // From the top, remembering the parent level and key prefix for the paths after it.
  [[gnu::always_inline]] FieldAndKey walk(const FieldPath& path, size_t last) {
    const uint32_t c0 = path.component(0);
    if (c0 >= serializer_.field_count()) [[unlikely]]
      return {nullptr, 0};
    const WalkStep* step = &serializer_.walk_step(c0);
    FieldKey key = FieldKey{c0} | FieldKey{last} << 56;
    uint32_t all = c0;
    if (last == 0) {
      parent_ = nullptr;
      return {step->field, finish_key(path, key, all)};
    }
    for (size_t i = 1; i < last; ++i) {
      const uint32_t ci = path.component(i);
      all |= ci;
      key |= FieldKey{ci} << (8 * i);
      step = descend(step, ci);
      if (!step) [[unlikely]]
        return {nullptr, 0};
    }
    parent_ = step;
    last_ = last;
    prefix_key_ = key;
    narrow_below_ = all > 0xFF ? 0 : 0x100;
    return last_level(path);
  }

  // The last component from the kept parent level.
  [[gnu::always_inline]] FieldAndKey last_level(const FieldPath& path) const {
    const uint32_t c = path.component(last_);
    const WalkStep* step = descend(parent_, c);
    if (!step) [[unlikely]]
      return {nullptr, 0};
    if (c >= narrow_below_) [[unlikely]]
      return {step->field, path.key()};
    return {step->field, prefix_key_ | FieldKey{c} << (8 * last_)};
  }

  const Serializer& serializer_;
  // Kept from the last path of two or more components (parent_ is null after one of one).
  const WalkStep* parent_ = nullptr;  // its step before its last component
  size_t last_ = 0;                   // its last index
  FieldKey prefix_key_ = 0;           // its narrow key without the last component
  uint32_t narrow_below_ = 0;         // the last components that keep the key narrow: below this
};

}  // namespace zentrel::entity::serializers
