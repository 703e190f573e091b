#include "core/snapshots/snapshot_pass.h"

#include <exception>
#include <future>
#include <limits>
#include <optional>
#include <thread>

#include "core/snapshots/replay.h"

namespace vesk::snapshots {

namespace {

vesk::util::Unexpected<PassError> failed(error::Error e) { return vesk::util::unexpected(PassError(std::move(e))); }

// The tick before which a range's rows end, when the predicate collects every visited tick of a
// stretch: the range's end tick or, for the last range, the one after the demo's last (a few ticks
// more, in case the file info falls short); the window's end when earlier. None for a tick set.
std::optional<int32_t> rows_end(const SegmentRange& range, const TickPredicate& predicate,
                                std::optional<int32_t> last_tick) {
  constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();
  if (predicate.kind == TickPredicate::Kind::TickSet) return std::nullopt;
  std::optional<int32_t> end;
  if (range.end_tick != kNoEnd) {
    end = range.end_tick;
  } else if (last_tick && *last_tick >= 0 && *last_tick < kNoEnd - 64) {
    end = *last_tick + 64;
  }
  if (predicate.kind == TickPredicate::Kind::Window && predicate.end < kNoEnd)
    end = end ? std::min(*end, predicate.end + 1) : predicate.end + 1;
  return end;
}

// The replay of the planned ranges. Without `barrier`, player rows wait for theirs: each segment
// gives them their values from `*barrier_later` once `ready`, when that build succeeded.
PassResult<std::vector<SegSnap>> run_pass(const demo::parser::Parser& parser,
                                          const std::vector<SegmentRange>& ranges,
                                          const SnapshotKinds& kinds, const TickPredicate& predicate,
                                          const BarrierTimeline* barrier,
                                          const std::optional<Result<BarrierTimeline>>* barrier_later,
                                          const std::shared_future<void>* ready) {
  const auto prepared = parser.prepared();
  if (!prepared) return failed(prepared.error());
  // Serializers are installed at sign-on and never change, so these keys hold for every segment.
  const SnapshotKeys keys = SnapshotKeys::resolve((*prepared)->state, kinds);
  const EntityClassSet classes = snapshot_class_set(kinds, keys.ammo);
  const bool later = barrier_later != nullptr;
  std::optional<int32_t> last_tick;
  if (auto info = demo::parser::Parser::file_info(parser.data()); info) last_tick = info->playback_ticks;
  return replay_planned<SegSnap>(
      parser, ranges, classes,
      [&](const SegmentRange& range) {
        SegSnap snap(later);
        if (const auto end = rows_end(range, predicate, last_tick)) snap.expect_ticks_until(*end);
        return snap;
      },
      [&](SegSnap& snap, const ParserState& state) {
        if (predicate.collects(state.tick)) snap.collect_tick(state, keys, kinds, barrier);
      },
      [&](SegSnap& snap) {
        if (!later || !kinds.player_ticks) return;
        ready->wait();
        if (*barrier_later && **barrier_later) snap.fill_barrier(***barrier_later);
      });
}

// The timeline built first, then the pass on the calling thread. The build skips the entity
// messages that the pass decodes anyway; on any failure the checking build runs, so the error is
// the one it gives when it fails.
PassResult<SnapshotPass> serial_pass(const demo::parser::Parser& parser,
                                     const Result<std::vector<SegmentRange>>& ranges,
                                     const SnapshotKinds& kinds, const TickPredicate& predicate) {
  std::optional<PassResult<std::vector<SegSnap>>> segments;
  auto fast = build_barrier_timeline(parser, false);
  if (fast && ranges) {
    segments.emplace(run_pass(parser, *ranges, kinds, predicate, &*fast, nullptr, nullptr));
    if (*segments) return SnapshotPass{std::move(**segments), std::move(*fast)};
  }
  auto checked = build_barrier_timeline(parser);
  if (!checked) return failed(std::move(checked).error());
  if (!ranges) return failed(ranges.error());
  if (!segments) segments.emplace(run_pass(parser, *ranges, kinds, predicate, &*checked, nullptr, nullptr));
  if (!*segments) return vesk::util::unexpected(std::move(*segments).error());
  return SnapshotPass{std::move(**segments), std::move(*checked)};
}

}  // namespace

PassResult<std::vector<SegSnap>> collect_snapshots(const demo::parser::Parser& parser,
                                                   const SnapshotKinds& kinds,
                                                   const TickPredicate& predicate,
                                                   const BarrierTimeline* barrier) {
  const auto ranges = plan_segments(parser);
  if (!ranges) return failed(ranges.error());
  return run_pass(parser, *ranges, kinds, predicate, barrier, nullptr, nullptr);
}

PassResult<SnapshotPass> collect_snapshots_and_barrier(const demo::parser::Parser& parser,
                                                       const SnapshotKinds& kinds,
                                                       const TickPredicate& predicate) {
  if (!kinds.player_ticks) {
    VESK_TRY_ASSIGN(auto segments, collect_snapshots(parser, kinds, predicate, nullptr));
    return SnapshotPass{std::move(segments), std::nullopt};
  }
  // The timeline's build starts with the prepared playback too, so its failure is the same.
  if (const auto prepared = parser.prepared(); !prepared) return failed(prepared.error());
  const auto ranges = plan_segments(parser);

  std::optional<Result<BarrierTimeline>> built;
  std::exception_ptr thrown;
  std::promise<void> done;
  const std::shared_future<void> ready = done.get_future().share();
  std::thread builder;
  // The builder uses the state above, so it ends before any of it does, on every way out.
  struct Join {
    std::thread& thread;
    ~Join() {
      if (thread.joinable()) thread.join();
    }
  } join{builder};
  if (ranges && ranges->size() >= 2) {
    try {
      builder = std::thread([&] {
        try {
          // The segments decode every entity message; this build only reads the modifier table.
          built.emplace(build_barrier_timeline(parser, false));
        } catch (...) {
          thrown = std::current_exception();
        }
        done.set_value();
      });
    } catch (...) {
      // No thread for it: built first, as with one segment.
    }
  }
  if (!builder.joinable()) return serial_pass(parser, ranges, kinds, predicate);
  auto segments = run_pass(parser, *ranges, kinds, predicate, nullptr, &built, &ready);
  builder.join();
  if (thrown) std::rethrow_exception(thrown);
  if (segments && *built) return SnapshotPass{std::move(*segments), std::move(**built)};
  // Something failed: the checking build, run first on its own, decides the error, as it does
  // when the timeline is built before the segments.
  auto checked = build_barrier_timeline(parser);
  if (!checked) return failed(std::move(checked).error());
  if (!segments) return vesk::util::unexpected(std::move(segments).error());
  for (SegSnap& segment : *segments) segment.fill_barrier(*checked);
  return SnapshotPass{std::move(*segments), std::move(*checked)};
}

}  // namespace vesk::snapshots
