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

vesk::util::Unexpected<PyErrSpec> fail(PyErrSpec spec) { return vesk::util::unexpected(std::move(spec)); }

// Turns one segment's columns into its frame and stacks it under the frames before it.
vesk::util::Expected<void, PyErrSpec> add_segment_frame(PyRef& accumulated,
                                                        std::optional<std::vector<Column>> columns) {
  if (!columns) return {};
  auto frame = df_from_columns(std::move(*columns));
  if (!frame) {
    if (frame.error().pending) return fail(PyErrSpec::pending());
    return fail(PyErrSpec::invalid_demo("Failed to create DataFrame: " + frame.error().text));
  }
  auto stacked = stack_frame(accumulated, std::move(*frame));
  if (!stacked) {
    if (stacked.error().pending) return fail(PyErrSpec::pending());
    return fail(PyErrSpec::invalid_demo("Failed to combine snapshot frames: " + stacked.error().text));
  }
  return {};
}

}  // namespace

PyErrSpec pass_error(const snap::PassError& error) {
  if (const auto* fault = std::get_if<snap::InternalFault>(&error)) return PyErrSpec{internal_fault, fault->text};
  return to_py_err(std::get<vesk::error::Error>(error));
}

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
  vesk::util::Expected<std::vector<snap::SegSnap>, PyErrSpec> segments = fail(PyErrSpec::runtime_error(""));
  {
    AllowThreads unlocked;
    auto timeline = barrier_timeline(kinds);
    if (!timeline) {
      segments = fail(std::move(timeline).error());
    } else {
      auto collected = snap::collect_snapshots(parser_, kinds, predicate, *timeline);
      if (collected) {
        segments = std::move(*collected);
      } else {
        segments = fail(pass_error(collected.error()));
      }
    }
  }
  if (!segments) return fail(std::move(segments).error());

  SnapshotFrames frames;
  for (snap::SegSnap& segment : *segments) {
    snap::SnapshotColumns columns = std::move(segment).into_columns(kinds);
    VESK_TRY(add_segment_frame(frames.player_ticks, std::move(columns.player_ticks)));
    VESK_TRY(add_segment_frame(frames.world_ticks, std::move(columns.world_ticks)));
    VESK_TRY(add_segment_frame(frames.troopers, std::move(columns.troopers)));
  }
  return frames;
}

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
  SnapshotFrames frames;
  snap::SnapshotColumns columns = std::move(*sought).into_columns(kinds);
  VESK_TRY(add_segment_frame(frames.player_ticks, std::move(columns.player_ticks)));
  VESK_TRY(add_segment_frame(frames.world_ticks, std::move(columns.world_ticks)));
  VESK_TRY(add_segment_frame(frames.troopers, std::move(columns.troopers)));
  return frames;
}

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
    if (frame) dataset_cache_[vesk::datasets::slot(kind)] = std::move(frame);
  };
  store(Dataset::player_ticks, frames.player_ticks);
  store(Dataset::world_ticks, frames.world_ticks);
  store(Dataset::troopers, frames.troopers);
  return {};
}

}  // namespace vesk::python
