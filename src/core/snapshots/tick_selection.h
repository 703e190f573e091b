// How a snapshot request turns its selectors into the ticks to collect: the checks of the
// requested frame names and of the stride, the strided ticks of a demo, and the choice between
// seeking to a few ticks and one segmented replay of the whole demo.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "core/snapshots/kinds.h"
#include "util/expected.h"

namespace vesk::snapshots {

// The frame flags of the requested names (repeats allowed); an empty list or an unknown name is
// refused with the request's error text.
util::Expected<SnapshotKinds, std::string> requested_kinds(std::span<const std::string> names);

// The stride from `every` or from `seconds` at the tick rate; none when neither is given.
util::Expected<std::optional<int32_t>, std::string> request_stride(std::optional<int32_t> every,
                                                                   std::optional<float> seconds,
                                                                   int32_t tick_rate);

// The first distinct tick, then each tick at least `stride` after the last one taken.
std::vector<int32_t> strided_ticks(std::span<const int32_t> distinct, int32_t stride);

struct TickRequest {
  absl::flat_hash_set<int32_t> selected;  // explicit ticks and event ticks
  bool ticks_only = false;                // `ticks` given with values, no event selector
  std::optional<int32_t> start_tick, end_tick;
  std::optional<int32_t> stride;
};

enum class TickPath { NoSelector, Seek, Segmented };

// Seek for one selected tick, or two to four given by `ticks` alone, without window or stride;
// the segmented replay for every other selection.
TickPath choose_path(const TickRequest& request);

// The predicate of the segmented replay; `strided` are the strided ticks when a stride is given.
TickPredicate segmented_predicate(const TickRequest& request, std::span<const int32_t> strided);

// The distinct ticks ascending.
std::vector<int32_t> sorted_ticks(const absl::flat_hash_set<int32_t>& ticks);

inline constexpr size_t kMaxSeekTicks = 4;

}  // namespace vesk::snapshots
