// The snapshot pass over a whole demo: keys resolved once on the post-sign-on state, only the
// classes the requested rows read kept by the decoder, and one collector per keyframe segment,
// returned in segment order.
#pragma once

#include <optional>
#include <vector>

#include "core/demo/parser.h"
#include "core/snapshots/seg_snap.h"
#include "core/snapshots/segments.h"

namespace vesk::snapshots {

// `barrier` must be given when player rows are requested.
PassResult<std::vector<SegSnap>> collect_snapshots(const demo::parser::Parser& parser,
                                                   const SnapshotKinds& kinds,
                                                   const TickPredicate& predicate,
                                                   const BarrierTimeline* barrier);

// A pass that built the demo's barrier timeline on its way, for the demo to keep.
struct SnapshotPass {
  std::vector<SegSnap> segments;
  std::optional<BarrierTimeline> barrier;  // none when player rows were not requested
};

// The pass for a demo whose barrier timeline is not built yet. With player rows it builds the
// timeline too: on a thread of its own beside the segment threads when there are several (each
// segment gives its rows their barrier values once both are done), otherwise first, on the
// calling thread. That build leaves the entity messages to the segments; when anything fails, the
// build that checks them runs on its own and its error comes first, as when it runs before the
// segments.
PassResult<SnapshotPass> collect_snapshots_and_barrier(const demo::parser::Parser& parser,
                                                       const SnapshotKinds& kinds,
                                                       const TickPredicate& predicate);

}  // namespace vesk::snapshots
