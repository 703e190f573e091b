/*
 * Parses the demo to each requested tick in turn and appends that state's rows to one collector,
 * resolving the keys afresh on each state.
 */
#include "core/snapshots/seek.h"

namespace vesk::snapshots {

Result<SegSnap> seek_snapshots(const demo::parser::Parser& parser, const SnapshotKinds& kinds,
                               std::span<const int32_t> ascending, const BarrierTimeline* barrier) {
  SegSnap snap;
  for (const int32_t tick : ascending) {
    VESK_TRY_ASSIGN(const ParserState state, parser.parse_to_tick(tick));
    // A tick the demo does not record gives a state at another tick, and that state is not
    // collected.
    if (state.tick != tick) continue;
    const SnapshotKeys keys = SnapshotKeys::resolve(state, kinds);
    snap.collect_tick(state, keys, kinds, barrier);
  }
  return snap;
}

}  // namespace vesk::snapshots
