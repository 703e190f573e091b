// The snapshot pass over a whole demo: keys resolved once on the post-sign-on state, only the
// classes the requested rows read kept by the decoder, and one collector per keyframe segment,
// returned in segment order.
#pragma once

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

}  // namespace vesk::snapshots
