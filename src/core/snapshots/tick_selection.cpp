/*
 * Checks the dataset names and stride options of a snapshot request and turns its selected ticks
 * into either a sorted seek list or a predicate for the segmented pass. Every refusal is a text
 * prefixed with "snapshots(): ".
 */
#include "core/snapshots/tick_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::snapshots {

namespace {
util::Unexpected<std::string> refuse(std::string text) { return util::unexpected("snapshots(): " + text); }
}  // namespace

util::Expected<SnapshotKinds, std::string> requested_kinds(std::span<const std::string> names) {
  // An empty list is refused, while a repeated name only sets the same flag again.
  if (names.empty()) return refuse("`datasets` must not be empty");
  SnapshotKinds kinds;
  for (const std::string& name : names) {
    if (name == "player_ticks") {
      kinds.player_ticks = true;
    } else if (name == "world_ticks") {
      kinds.world_ticks = true;
    } else if (name == "troopers") {
      kinds.troopers = true;
    } else {
      return refuse("datasets must be player_ticks / world_ticks / troopers, got '" + name + "'");
    }
  }
  return kinds;
}

util::Expected<std::optional<int32_t>, std::string> request_stride(std::optional<int32_t> every,
                                                                   std::optional<float> seconds,
                                                                   int32_t tick_rate) {
  if (every && seconds) return refuse("pass either `every` or `seconds`, not both");
  if (every) {
    if (*every < 1) return refuse("`every` must be >= 1 tick");
    return every;
  }
  // With neither option given, there is no stride.
  if (!seconds) return std::optional<int32_t>();
  // The negated comparison also refuses NaN.
  if (!(*seconds > 0.0f) || std::isinf(*seconds)) return refuse("`seconds` must be a positive number");
  // An unknown rate of 0 ticks per second makes every tick eligible.
  if (tick_rate == 0) return std::optional<int32_t>(1);
  // Multiplied in 32-bit floating point, rounded half away from zero, saturated.
  const float product = *seconds * static_cast<float>(tick_rate);
  const double rounded = std::round(static_cast<double>(product));
  int32_t stride = 0;
  if (std::isnan(rounded)) {
    stride = 0;
  } else if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    stride = std::numeric_limits<int32_t>::max();
  } else if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    stride = std::numeric_limits<int32_t>::min();
  } else {
    stride = static_cast<int32_t>(rounded);
  }
  // Zero, a saturated negative or a NaN result still yields a stride of at least one tick.
  return std::optional<int32_t>(std::max(stride, 1));
}

std::vector<int32_t> strided_ticks(std::span<const int32_t> distinct, int32_t stride) {
  std::vector<int32_t> taken;
  for (const int32_t tick : distinct) {
    // Wrapping subtraction compared as signed, so the stride also steps over tick wrap-around.
    if (!taken.empty() &&
        static_cast<int32_t>(static_cast<uint32_t>(tick) - static_cast<uint32_t>(taken.back())) < stride)
      continue;
    taken.push_back(tick);
  }
  return taken;
}

// Seeking is used only without a window or a stride: for a single tick, or for up to kMaxSeekTicks
// ticks when only ticks are asked for. Every other request replays the segments.
TickPath choose_path(const TickRequest& request) {
  const bool window = request.start_tick || request.end_tick;
  const bool stride = request.stride.has_value();
  const size_t count = request.selected.size();
  if (!window && !stride) {
    if (count == 0) return TickPath::NoSelector;
    if (count == 1 || (count <= kMaxSeekTicks && request.ticks_only)) return TickPath::Seek;
  }
  return TickPath::Segmented;
}

TickPredicate segmented_predicate(const TickRequest& request, std::span<const int32_t> strided) {
  const int32_t start = request.start_tick.value_or(std::numeric_limits<int32_t>::min());
  const int32_t end = request.end_tick.value_or(std::numeric_limits<int32_t>::max());
  // Without selected ticks or a stride, the window alone decides which ticks are collected.
  if (request.selected.empty() && !request.stride) return TickPredicate::window(start, end);
  // The request's set is copied and the strided ticks are merged into the copy, so a tick in both
  // appears once.
  absl::flat_hash_set<int32_t> ticks = request.selected;
  ticks.insert(strided.begin(), strided.end());
  return TickPredicate::tick_set(start, end, std::move(ticks));
}

std::vector<int32_t> sorted_ticks(const absl::flat_hash_set<int32_t>& ticks) {
  // A hash set has no defined order, and the seek path walks its ticks in ascending order.
  std::vector<int32_t> out(ticks.begin(), ticks.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vesk::snapshots
