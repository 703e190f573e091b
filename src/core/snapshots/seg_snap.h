// The snapshot collector of one segment (or one seek): at every collected tick it appends the
// player, world and lane-trooper rows of the tick's decoder state to its column buffers, and at
// the end hands the columns over for the frames.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/datasets/columns.h"
#include "core/snapshots/barrier.h"
#include "core/snapshots/entity_rows.h"
#include "core/snapshots/keys.h"
#include "core/snapshots/kinds.h"
#include "core/snapshots/player_columns.h"

namespace vesk::snapshots {

using datasets::Column;

inline constexpr std::array kWorldTickSpecs = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"is_paused", Dtype::Boolean},
    ColumnSpec{"next_midboss", Dtype::Float32},
};

inline constexpr std::array kTrooperSpecs = {
    ColumnSpec{"tick", Dtype::Int32},        ColumnSpec{"trooper_type", Dtype::String},
    ColumnSpec{"team_num", Dtype::Int64},    ColumnSpec{"lane", Dtype::Int64},
    ColumnSpec{"health", Dtype::Int64},      ColumnSpec{"max_health", Dtype::Int64},
    ColumnSpec{"x", Dtype::Float32},         ColumnSpec{"y", Dtype::Float32},
    ColumnSpec{"z", Dtype::Float32},         ColumnSpec{"entity_id", Dtype::Int32},
};

// The columns of the three frames; a frame not requested has none.
struct SnapshotColumns {
  std::optional<std::vector<Column>> player_ticks;
  std::optional<std::vector<Column>> world_ticks;
  std::optional<std::vector<Column>> troopers;
};

class SegSnap {
 public:
  SegSnap() = default;
  // With `barrier_later`, player rows may be collected before the barrier timeline exists: they
  // keep their pawn handles, and `fill_barrier` gives them their values afterwards.
  explicit SegSnap(bool barrier_later) : barrier_later_(barrier_later) {}

  // Appends the rows of the state's current tick. `barrier` must be given with player rows,
  // unless the collector was made to take it later.
  void collect_tick(const ParserState& state, const SnapshotKeys& keys, const SnapshotKinds& kinds,
                    const BarrierTimeline* barrier);
  // The tick before which this collector's visits end (exclusive). The player rows of its first
  // tick with any are then taken for those of every tick left, and the buffers are reserved once
  // for all of them rather than grown (which would copy them and leave the old blocks behind).
  void expect_ticks_until(int32_t end_tick) { ticks_until_ = end_tick; }
  // The barrier value of every player row collected without the timeline.
  void fill_barrier(const BarrierTimeline& barrier);
  SnapshotColumns into_columns(const SnapshotKinds& kinds) &&;

  size_t player_rows() const { return std::get<0>(players_).size(); }

 private:
  void collect_players(const ParserState& state, const SnapshotKeys& keys,
                       const BarrierTimeline* barrier);
  void collect_world(const ParserState& state, const SnapshotKeys& keys);
  void collect_troopers(const ParserState& state, const SnapshotKeys& keys);

  PlayerBuffers players_;
  struct World {
    datasets::Values<int32_t> tick;
    datasets::Bools is_paused;
    datasets::Values<float> next_midboss;
  } world_;
  struct Troopers {
    datasets::Values<int32_t> tick;
    datasets::Strings trooper_type;
    datasets::Values<int64_t> team_num, lane, health, max_health;
    datasets::Values<float> x, y, z;
    datasets::Values<int32_t> entity_id;
  } troopers_;
  void reserve_players(int32_t tick);

  AmmoByOwner ammo_by_owner_;
  std::optional<int32_t> ticks_until_;
  bool barrier_later_ = false;
  std::vector<uint32_t> pawn_handles_;  // per player row, while the barrier values wait
};

}  // namespace vesk::snapshots
