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

// `make()` gives each segment's collector and `visit(collector, state)` runs at every completed
// tick of that segment. One segment runs on the calling thread; more run one thread each. Only
// entities of `classes` are kept.
template <class C, class Make, class Visit>
PassResult<std::vector<C>> replay_segmented(const demo::parser::Parser& parser,
                                            const EntityClassSet& classes, Make&& make,
                                            Visit&& visit) {
  const auto failed = [](error::Error e) { return vesk::util::unexpected(PassError(std::move(e))); };
  const auto keyframes = parser.full_packet_offsets();
  if (!keyframes) return failed(keyframes.error());
  const uint64_t count = std::max<uint64_t>(keyframes->size(), 1);
  const uint64_t n = std::min(count, parallel_segments());

  const auto run = [&](const SegmentRange& range) -> Result<C> {
    C collector = make();
    VESK_TRY(parser.decode_segment(range.start, range.end_tick, &classes,
                                   [&](const ParserState& state) { visit(collector, state); }));
    return collector;
  };
  if (n < 2) {
    auto only = run(SegmentRange{});
    if (!only) return failed(std::move(only).error());
    std::vector<C> out;
    out.push_back(std::move(*only));
    return out;
  }
  return run_segments<C>(segment_ranges(*keyframes, n), run);
}

}  // namespace vesk::snapshots
