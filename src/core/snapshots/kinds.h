// What a snapshot pass collects: which of the three per-tick frames, and at which visited ticks.
#pragma once

#include <cstdint>
#include <limits>

#include "absl/container/flat_hash_set.h"

namespace vesk::snapshots {

// One flag per frame, in frame order.
struct SnapshotKinds {
  bool player_ticks = false;
  bool world_ticks = false;
  bool troopers = false;

  bool any() const { return player_ticks || world_ticks || troopers; }
  bool operator==(const SnapshotKinds&) const = default;
};

// Which visited ticks give rows. Bounds are inclusive; a caller without a bound passes the
// extreme value.
struct TickPredicate {
  enum class Kind : uint32_t { AllTicks = 0, Window = 1, TickSet = 2 };

  Kind kind = Kind::AllTicks;
  int32_t start = std::numeric_limits<int32_t>::min();
  int32_t end = std::numeric_limits<int32_t>::max();
  absl::flat_hash_set<int32_t> ticks;  // TickSet only

  static TickPredicate all_ticks() { return {}; }
  static TickPredicate window(int32_t start, int32_t end) {
    return {Kind::Window, start, end, {}};
  }
  static TickPredicate tick_set(int32_t start, int32_t end, absl::flat_hash_set<int32_t> ticks) {
    return {Kind::TickSet, start, end, std::move(ticks)};
  }

  bool collects(int32_t tick) const {
    switch (kind) {
      case Kind::AllTicks:
        return true;
      case Kind::Window:
        return start <= tick && tick <= end;
      case Kind::TickSet:
        return start <= tick && tick <= end && ticks.contains(tick);
    }
    return false;
  }
};

}  // namespace vesk::snapshots
