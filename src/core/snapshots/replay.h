// The keyframe-segmented replay of a whole demo: the stream is cut at full packets into segments
// that replay at the same time, each from its own keyframe with its own decoder state and its
// own collector, and the collectors come back in segment order, so that their rows are in tick
// order as from one replay from start to end.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "core/demo/parser.h"
#include "core/snapshots/segments.h"

namespace vesk::snapshots {

// The ranges of a whole-demo replay: one range without start or end tick when it runs on the
// calling thread (fewer than two keyframes, or one segment asked for), otherwise one per segment.
inline Result<std::vector<SegmentRange>> plan_segments(const demo::parser::Parser& parser) {
  VESK_TRY_ASSIGN(const auto keyframes, parser.full_packet_offsets());
  const uint64_t count = std::max<uint64_t>(keyframes.size(), 1);
  const uint64_t n = std::min(count, parallel_segments());
  if (n < 2) return std::vector<SegmentRange>{SegmentRange{}};
  return segment_ranges(keyframes, n);
}

// Replays the planned ranges: `make(range)` gives each segment's collector, `visit(collector, state)`
// runs at every completed tick of that segment and `finish(collector)` once its replay succeeded,
// still on its thread. A single range runs on the calling thread; more run one thread each. Only
// entities of `classes` are kept.
template <class C, class Make, class Visit, class Finish>
PassResult<std::vector<C>> replay_planned(const demo::parser::Parser& parser,
                                          const std::vector<SegmentRange>& ranges,
                                          const EntityClassSet& classes, Make&& make, Visit&& visit,
                                          Finish&& finish) {
  const auto run = [&](const SegmentRange& range) -> Result<C> {
    C collector = make(range);
    VESK_TRY(parser.decode_segment(range.start, range.end_tick, &classes,
                                   [&](const ParserState& state) { visit(collector, state); }));
    finish(collector);
    return collector;
  };
  if (ranges.size() < 2) {
    auto only = run(ranges.empty() ? SegmentRange{} : ranges.front());
    if (!only) return vesk::util::unexpected(PassError(std::move(only).error()));
    std::vector<C> out;
    out.push_back(std::move(*only));
    return out;
  }
  return run_segments<C>(ranges, run);
}

// `make()` gives each segment's collector and `visit(collector, state)` runs at every completed
// tick of that segment. One segment runs on the calling thread; more run one thread each. Only
// entities of `classes` are kept.
template <class C, class Make, class Visit>
PassResult<std::vector<C>> replay_segmented(const demo::parser::Parser& parser,
                                            const EntityClassSet& classes, Make&& make,
                                            Visit&& visit) {
  const auto ranges = plan_segments(parser);
  if (!ranges) return vesk::util::unexpected(PassError(ranges.error()));
  return replay_planned<C>(
      parser, *ranges, classes, [&](const SegmentRange&) { return make(); }, visit, [](C&) {});
}

}  // namespace vesk::snapshots
