#include "core/snapshots/snapshot_pass.h"

#include "core/snapshots/replay.h"

namespace vesk::snapshots {

PassResult<std::vector<SegSnap>> collect_snapshots(const demo::parser::Parser& parser,
                                                   const SnapshotKinds& kinds,
                                                   const TickPredicate& predicate,
                                                   const BarrierTimeline* barrier) {
  const auto prepared = parser.prepared();
  if (!prepared) return vesk::util::unexpected(PassError(prepared.error()));
  // Serializers are installed at sign-on and never change, so these keys hold for every segment.
  const SnapshotKeys keys = SnapshotKeys::resolve((*prepared)->state, kinds);
  const EntityClassSet classes = snapshot_class_set(kinds, keys.ammo);
  return replay_segmented<SegSnap>(
      parser, classes, [] { return SegSnap(); },
      [&](SegSnap& snap, const ParserState& state) {
        if (predicate.collects(state.tick)) snap.collect_tick(state, keys, kinds, barrier);
      });
}

}  // namespace vesk::snapshots
