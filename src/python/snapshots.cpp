// The snapshot pass of a demo object: the barrier timeline built once, the segmented replay with
// the interpreter lock released, and the segment frames stacked in segment order.
#include "python/snapshots.h"

#include <utility>
#include <variant>

#include "core/datasets/dataset.h"
#include "core/snapshots/seek.h"
#include "core/snapshots/snapshot_pass.h"
#include "python/demo.h"
#include "python/frames.h"
#include "python/to_py_err.h"

namespace vesk::python {

namespace snap = vesk::snapshots;

namespace {

// Wraps an error spec as the unexpected branch of any Expected return type.
vesk::util::Unexpected<PyErrSpec> fail(PyErrSpec spec) { return vesk::util::unexpected(std::move(spec)); }

// The frame of one kind from the columns of every segment, in segment order; none when the
// kind was not requested.
vesk::util::Expected<PyRef, PyErrSpec> segment_frame(std::vector<std::vector<Column>> parts) {
  // No parts yields a null reference, which SnapshotFrames keeps for a kind that was not built.
  if (parts.empty()) return PyRef();
  auto frame = df_from_parts(std::move(parts));
  if (!frame) {
    // A pending error keeps the Python exception already set; any other failure becomes the
    // invalid-demo exception.
    if (frame.error().pending) return fail(PyErrSpec::pending());
    return fail(PyErrSpec::invalid_demo("Failed to create DataFrame: " + frame.error().text));
  }
  return std::move(*frame);
}

// Hands the segments' columns to Polars, each frame's segments as the chunks of its columns.
vesk::util::Expected<SnapshotFrames, PyErrSpec> frames_of(std::vector<snap::SnapshotColumns> segments) {
  std::vector<std::vector<Column>> player_ticks, world_ticks, troopers;
  for (snap::SnapshotColumns& columns : segments) {
    // A segment contributes only the kinds it carries, and each kind's parts keep segment order.
    if (columns.player_ticks) player_ticks.push_back(std::move(*columns.player_ticks));
    if (columns.world_ticks) world_ticks.push_back(std::move(*columns.world_ticks));
    if (columns.troopers) troopers.push_back(std::move(*columns.troopers));
  }
  // Drops the emptied segment shells before the Python frames are built.
  segments.clear();
  SnapshotFrames frames;
  // The first failing frame ends the function; frames already built are released with `frames`.
  VESK_TRY_ASSIGN(frames.player_ticks, segment_frame(std::move(player_ticks)));
  VESK_TRY_ASSIGN(frames.world_ticks, segment_frame(std::move(world_ticks)));
  VESK_TRY_ASSIGN(frames.troopers, segment_frame(std::move(troopers)));
  return frames;
}

}  // namespace

PyErrSpec pass_error(const snap::PassError& error) {
  if (const auto* fault = std::get_if<snap::InternalFault>(&error)) return PyErrSpec{internal_fault, fault->text};
  return to_py_err(std::get<vesk::error::Error>(error));
}

// Returns the cached barrier timeline, building it on first use, or null when player_ticks is not
// requested. The cache is checked under barrier_lock_, the build runs outside the lock so
// concurrent callers may each build one, and the first stored timeline is kept; the code here only
// sets the cache while it is empty, so a returned pointer stays valid.
vesk::util::Expected<const snap::BarrierTimeline*, PyErrSpec> Demo::barrier_timeline(
    const snap::SnapshotKinds& kinds) {
  if (!kinds.player_ticks) return nullptr;
  {
    std::lock_guard lock(barrier_lock_);
    if (barrier_timeline_cache_) return barrier_timeline_cache_.get();
  }
  auto built = snap::build_barrier_timeline(parser_);
  if (!built) return fail(to_py_err(built.error()));
  std::lock_guard lock(barrier_lock_);
  // A timeline stored meanwhile by another call wins; this one is dropped.
  if (!barrier_timeline_cache_)
    barrier_timeline_cache_ = std::make_unique<const snap::BarrierTimeline>(std::move(*built));
  return barrier_timeline_cache_.get();
}

vesk::util::Expected<SnapshotFrames, PyErrSpec> Demo::build_snapshots_parallel(
    const snap::SnapshotKinds& kinds, const snap::TickPredicate& predicate) {
  // Placeholder because the result type has no empty state; every branch below assigns it.
  vesk::util::Expected<std::vector<snap::SegSnap>, PyErrSpec> segments = fail(PyErrSpec::runtime_error(""));
  {
    AllowThreads unlocked;
    // The cache is read under barrier_lock_ only when player rows are requested; otherwise
    // `cached` stays null and the pass takes the second branch.
    const snap::BarrierTimeline* cached = nullptr;
    if (kinds.player_ticks) {
      std::lock_guard lock(barrier_lock_);
      cached = barrier_timeline_cache_.get();
    }
    if (cached) {
      // With a cached timeline the pass reuses it instead of building another.
      auto collected = snap::collect_snapshots(parser_, kinds, predicate, cached);
      if (collected) {
        segments = std::move(*collected);
      } else {
        segments = fail(pass_error(collected.error()));
      }
    } else if (auto collected = snap::collect_snapshots_and_barrier(parser_, kinds, predicate)) {
      // Without player rows no timeline is built. Otherwise this pass built it beside its
      // segments; a timeline stored meanwhile by another call wins and this one is dropped.
      std::lock_guard lock(barrier_lock_);
      if (!barrier_timeline_cache_ && collected->barrier)
        barrier_timeline_cache_ = std::make_unique<const snap::BarrierTimeline>(std::move(*collected->barrier));
      segments = std::move(collected->segments);
    } else {
      segments = fail(pass_error(collected.error()));
    }
  }
  // The error leaves only after the block has taken the interpreter lock back.
  if (!segments) return fail(std::move(segments).error());

  std::vector<snap::SnapshotColumns> columns;
  columns.reserve(segments->size());
  // Each segment becomes columns for the requested kinds only, and the emptied segments are
  // cleared before frames_of builds the Python frames.
  for (snap::SegSnap& segment : *segments) columns.push_back(std::move(segment).into_columns(kinds));
  segments->clear();
  return frames_of(std::move(columns));
}

// Seeks to each tick of `ascending` in one call, with the lock released for both the timeline
// lookup and the seek; the single result is handled as one segment so frames_of can build the
// frames.
vesk::util::Expected<SnapshotFrames, PyErrSpec> Demo::seek_snapshots(
    const snap::SnapshotKinds& kinds, std::span<const int32_t> ascending) {
  vesk::util::Expected<snap::SegSnap, PyErrSpec> sought = fail(PyErrSpec::runtime_error(""));
  {
    AllowThreads unlocked;
    auto timeline = barrier_timeline(kinds);
    if (!timeline) {
      sought = fail(std::move(timeline).error());
    } else if (auto collected = snap::seek_snapshots(parser_, kinds, ascending, *timeline)) {
      sought = std::move(*collected);
    } else {
      sought = fail(to_py_err(collected.error()));
    }
  }
  if (!sought) return fail(std::move(sought).error());
  std::vector<snap::SnapshotColumns> columns;
  columns.push_back(std::move(*sought).into_columns(kinds));
  return frames_of(std::move(columns));
}

// Fills dataset_cache_ for those snapshot kinds in `kinds` that are not cached yet, with one pass
// over all ticks; cached kinds are neither rebuilt nor replaced, and nothing runs when none is
// missing.
vesk::util::Expected<void, PyErrSpec> Demo::ensure_snapshots(const vesk::datasets::Needed& kinds) {
  using vesk::datasets::Dataset;
  const auto missing = [&](Dataset kind) {
    const size_t slot = vesk::datasets::slot(kind);
    return kinds.test(slot) && !dataset_cache_[slot];
  };
  const snap::SnapshotKinds needed{missing(Dataset::player_ticks), missing(Dataset::world_ticks),
                                   missing(Dataset::troopers)};
  if (!needed.any()) return {};
  VESK_TRY_ASSIGN(SnapshotFrames frames, build_snapshots_parallel(needed, snap::TickPredicate::all_ticks()));
  const auto store = [&](Dataset kind, PyRef& frame) {
    // A null frame, for a kind that was not built, leaves its slot empty.
    if (frame) dataset_cache_[vesk::datasets::slot(kind)] = std::move(frame);
  };
  store(Dataset::player_ticks, frames.player_ticks);
  store(Dataset::world_ticks, frames.world_ticks);
  store(Dataset::troopers, frames.troopers);
  return {};
}

}  // namespace vesk::python
