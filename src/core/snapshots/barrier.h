// The barrier value of every player over a whole demo. A player's barrier is not an entity
// field: it rides on a modifier of the "ActiveModifiers" table whose parent handle is the pawn.
// One replay that keeps no entity records each change per parent handle; snapshot rows then read
// the value at their tick.
#pragma once

#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/demo/parser.h"
#include "core/error.h"
#include "core/trackers/modifier_state.h"

namespace vesk::snapshots {

// The subclass id of the barrier modifier.
inline constexpr uint32_t kBarrierSubclass = 0xFE62258E;
// The parent handle of a modifier attached to no entity.
inline constexpr uint32_t kNoParent = 0xFFFFFF;

class BarrierTimeline {
 public:
  struct Entry {
    int32_t tick = 0;
    float value = 0.0f;
    bool operator==(const Entry&) const = default;
  };

  // A record at the list's last tick replaces that entry's value; a value equal to the last one
  // at a later tick is dropped; anything else is appended.
  void record(int32_t tick, uint32_t handle, float value);
  // The value of the last entry at or before `tick`; 0.0 when there is none.
  float value_at(uint32_t handle, int32_t tick) const;

  const absl::flat_hash_map<uint32_t, std::vector<Entry>>& entries() const { return entries_; }

 private:
  absl::flat_hash_map<uint32_t, std::vector<Entry>> entries_;
};

// Folds the modifier changes of successive ticks into a timeline.
class BarrierRecorder {
 public:
  void apply(int32_t tick, const std::vector<modifier_state::ModifierChange>& changes);
  BarrierTimeline take() && { return std::move(timeline_); }
  const BarrierTimeline& timeline() const { return timeline_; }

 private:
  BarrierTimeline timeline_;
  absl::flat_hash_map<uint32_t, uint32_t> parent_by_serial_;
};

// Replays the whole demo after sign-on without keeping entities and records every barrier
// change. Full packets leave the modifier table alone, so the set changes only by its updates.
// Without `check_entities` the entity messages are not even decoded: the same timeline, faster,
// for a pass whose segments decode them anyway (a damaged one then fails there, not here).
Result<BarrierTimeline> build_barrier_timeline(const demo::parser::Parser& parser,
                                               bool check_entities = true);

}  // namespace vesk::snapshots
