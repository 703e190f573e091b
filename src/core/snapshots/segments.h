// The keyframe split of a whole-demo replay: how many segments, where each starts and ends, and
// the driver that runs one worker per segment on its own thread and hands the results back in
// segment order.
#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"

namespace vesk::snapshots {

// A fault of the pass itself rather than of the demo (a worker that ended abnormally).
struct InternalFault {
  std::string text;
};
// Why a snapshot pass failed: the demo's error value, or an internal fault.
using PassError = std::variant<error::Error, InternalFault>;
template <class T>
using PassResult = vesk::util::Expected<T, PassError>;

// The environment variable that asks for a number of segments.
inline constexpr const char* kTickSegmentsVariable = "VESK_TICK_SEGMENTS";
// The text of a worker that ended by an exception instead of a result.
inline constexpr const char* kSegmentPanicked = "snapshot segment thread panicked";

// A full packet of the stream: its offset counted from the end of the 16-byte header, its tick.
using Keyframe = std::pair<uint64_t, int32_t>;

struct SegmentRange {
  std::optional<uint64_t> start;  // none: the end of sign-on
  int32_t end_tick = std::numeric_limits<int32_t>::max();  // exclusive; the largest value: no end

  bool operator==(const SegmentRange&) const = default;
};

// The requested count: an unsigned decimal with at most one leading '+', 0 counting as 1. None
// for an unset, empty or malformed value (signs, spaces, letters, overflow).
std::optional<uint64_t> parse_segment_count(std::optional<std::string_view> text);

// The number of segments to use, at least 1: the environment's request, otherwise the
// processors this process may run on (1 when unknown). Read on every call.
uint64_t parallel_segments();

// `n` ranges over the keyframes, 2 <= n <= keyframes.size(): range i starts at keyframe
// i * c / n (the first at the sign-on end) and ends at the tick of the keyframe where the next
// one starts, so that every tick falls in exactly one range.
std::vector<SegmentRange> segment_ranges(const std::vector<Keyframe>& keyframes, uint64_t n);

// Runs `work(range)` for every range, each on its own thread, and joins them in order. The first
// failing range in range order decides the outcome; a worker that ended by an exception fails the
// call with kSegmentPanicked, also when it is not examined because an earlier one failed; a
// thread that cannot be started fails it too. Every thread has ended when this returns.
template <class T, class Work>
PassResult<std::vector<T>> run_segments(const std::vector<SegmentRange>& ranges, Work&& work) {
  struct Slot {
    std::optional<Result<T>> outcome;
    bool panicked = false;
  };
  std::vector<Slot> slots(ranges.size());
  std::vector<std::thread> threads;
  threads.reserve(ranges.size());
  bool start_failed = false;
  for (size_t i = 0; i < ranges.size(); ++i) {
    try {
      threads.emplace_back([&, i] {
        try {
          slots[i].outcome.emplace(work(ranges[i]));
        } catch (...) {
          slots[i].panicked = true;
        }
      });
    } catch (...) {
      start_failed = true;
      break;
    }
  }
  for (auto& thread : threads) thread.join();

  const auto fault = [](const char* text) {
    return vesk::util::unexpected(PassError(InternalFault{text}));
  };
  const auto panicked = [&] { return fault(kSegmentPanicked); };
  if (start_failed) return fault("snapshot segment thread could not be started");
  std::vector<T> results;
  results.reserve(ranges.size());
  for (auto& slot : slots) {
    if (slot.panicked) return panicked();
    if (!*slot.outcome) {
      // Later workers are not examined, except that any abnormal end still fails the call.
      for (const auto& later : slots)
        if (later.panicked) return panicked();
      return vesk::util::unexpected(PassError(std::move(*slot.outcome).error()));
    }
    results.push_back(std::move(**slot.outcome));
  }
  return results;
}

}  // namespace vesk::snapshots
