// The seek path of a snapshot request: for a few ticks, the decoder state at each tick from the
// nearest keyframe before it, instead of a replay of the whole demo.
#pragma once

#include <cstdint>
#include <span>

#include "core/demo/parser.h"
#include "core/snapshots/seg_snap.h"
#include "core/snapshots/segments.h"

namespace vesk::snapshots {

// The rows of every tick of `ascending` that the demo carries (a tick between two recorded ticks
// gives none). `barrier` must be given when player rows are requested.
Result<SegSnap> seek_snapshots(const demo::parser::Parser& parser, const SnapshotKinds& kinds,
                               std::span<const int32_t> ascending, const BarrierTimeline* barrier);

}  // namespace vesk::snapshots
