/*
 * Turns decoder states into column buffers for the player, world and trooper frames, one collected
 * tick at a time. collect_tick sends each state to the collectors of the requested kinds. Each
 * player becomes a PlayerRow of its computed values, which a compile-time walk over kPlayerColumns
 * pushes into the matching buffers. Barrier values come from a timeline given per tick or, for a
 * collector made with barrier_later, from fill_barrier after the rows exist, matched through saved
 * pawn handles. into_columns then moves every buffer out, so it is the last call.
 */
#include "core/snapshots/seg_snap.h"

#include <stdexcept>
#include <utility>

#include "core/trackers/position.h"

namespace vesk::snapshots {

namespace {

// What one player row reads besides the declared fields, computed once per row.
struct PlayerRow {
  // The two references point into the caller's objects, so a row is used only inside the
  // for_each_player callback that builds it.
  const PlayerPair& player;
  const PtKeys& keys;
  int32_t tick;
  // Empty when no scanned ammo entry has this pawn's handle as its owner.
  std::optional<float> ammo;
  // 0 while the timeline is deferred; fill_barrier overwrites it later.
  float barrier;
  std::array<float, 3> position;
  std::array<float, 3> angle;
};

// Takes three consecutive keys from `first`, so each X, Y, Z triple must sit next to each other in
// PtKey order: a first key at index 5 gives keys 5, 6 and 7.
position::AxisKeys axis(const PtKeys& keys, PtKey first) {
  const auto i = static_cast<size_t>(first);
  return {keys.keys[i], keys.keys[i + 1], keys.keys[i + 2]};
}

// Column I's source is chosen at compile time, so each column compiles to one read, and the
// branch's return type is the value that append pushes.
template <size_t I>
auto read(const PlayerRow& row) {
  constexpr PlayerColumn C = kPlayerColumns[I];
  const Entity& pawn = *row.player.pawn;
  const Entity& controller = *row.player.controller;
  const OptKey& key = row.keys[C.key];
  using S = PlayerSource;
  if constexpr (C.source == S::Tick) return row.tick;
  else if constexpr (C.source == S::SteamId) return steam_id(controller, key);
  else if constexpr (C.source == S::AmmoFraction) return row.ammo;
  else if constexpr (C.source == S::PawnInt) return pawn.get_i64(key);
  else if constexpr (C.source == S::PawnFloat) return pawn.get_f32(key);
  else if constexpr (C.source == S::PawnBool) return pawn.get_bool(key);
  else if constexpr (C.source == S::ControllerInt) return controller.get_i64(key);
  else if constexpr (C.source == S::ControllerFloat) return controller.get_f32(key);
  else if constexpr (C.source == S::ControllerBool) return controller.get_bool(key);
  else if constexpr (C.source == S::PositionX) return row.position[0];
  else if constexpr (C.source == S::PositionY) return row.position[1];
  else if constexpr (C.source == S::PositionZ) return row.position[2];
  else if constexpr (C.source == S::Pitch) return row.angle[0];
  else if constexpr (C.source == S::Yaw) return row.angle[1];
  else if constexpr (C.source == S::Roll) return row.angle[2];
  else if constexpr (C.source == S::MaxHealth) return max_health(row.player, row.keys);
  else if constexpr (C.source == S::Barrier) return row.barrier;
}

// A rule gives what its column's buffer holds (or that, optional).
template <class V, class B>
constexpr bool fits = std::is_same_v<V, typename B::value_type> ||
                      std::is_same_v<V, std::optional<typename B::value_type>>;

template <size_t... I>
void append(PlayerBuffers& buffers, const PlayerRow& row, std::index_sequence<I...>) {
  // Compilation fails when a column's rule returns neither its buffer's element type nor an
  // optional of it.
  static_assert((fits<decltype(read<I>(row)), std::tuple_element_t<I, PlayerBuffers>> && ...));
  (std::get<I>(buffers).push(read<I>(row)), ...);
}

}  // namespace

void SegSnap::collect_tick(const ParserState& state, const SnapshotKeys& keys,
                           const SnapshotKinds& kinds, const BarrierTimeline* barrier) {
  if (kinds.player_ticks) {
    // With neither a timeline nor a later fill, the rows would have no barrier value, so this is a
    // usage error and not a demo error.
    if (!barrier && !barrier_later_) throw std::logic_error("player snapshots have a barrier timeline");
    collect_players(state, keys, barrier);
  }
  if (kinds.world_ticks) collect_world(state, keys);
  if (kinds.troopers) collect_troopers(state, keys);
}

void SegSnap::collect_players(const ParserState& state, const SnapshotKeys& keys,
                              const BarrierTimeline* barrier) {
  // The owner map is a member filled at every tick that collects players, so each row looks up the
  // ammo of its own tick.
  scan_ammo(state, keys.ammo, ammo_by_owner_);
  const PtKeys& pt = keys.player;
  for_each_player(state, pt, [&](const PlayerPair& player) {
    const auto ammo = ammo_by_owner_.find(player.pawn_handle);
    const PlayerRow row{
        player,
        pt,
        state.tick,
        ammo == ammo_by_owner_.end() ? std::nullopt : ammo->second,
        barrier ? barrier->value_at(player.pawn_handle, state.tick) : 0.0f,
        position::world_position(*player.pawn, axis(pt, PtKey::CellX), axis(pt, PtKey::OffsetX)),
        player.pawn->get_qangle(pt[PtKey::Camera]),
    };
    append(players_, row, std::make_index_sequence<kPlayerColumns.size()>{});
    // One handle per row, pushed alongside the row, so row r of the handles lines up with row r of
    // the tick and barrier columns.
    if (!barrier) pawn_handles_.push_back(player.pawn_handle);
  });
  // reserve_players clears ticks_until_, so the reservation happens once, at the first tick that
  // yields player rows.
  if (ticks_until_ && player_rows() > 0) reserve_players(state.tick);
}

void SegSnap::reserve_players(int32_t tick) {
  // Ticks still to come after this one: an end of 1000 at tick 400 leaves 599.
  const int64_t ticks_left = static_cast<int64_t>(*ticks_until_) - tick - 1;
  ticks_until_.reset();
  if (ticks_left <= 0) return;
  // Rows so far times this tick plus those left: 10 rows and 599 ticks left reserve 10 × 600 =
  // 6000 rows per buffer.
  const size_t rows = player_rows() * (1 + static_cast<size_t>(ticks_left));
  // Only a hint: an estimate that cannot be had leaves the buffers to grow.
  try {
    std::apply([&](auto&... buffers) { (buffers.reserve(rows), ...); }, players_);
    // Handles are kept only for deferred barrier values, so only then do they need the room.
    if (barrier_later_) pawn_handles_.reserve(rows);
  } catch (const std::exception&) {
  }
}

void SegSnap::fill_barrier(const BarrierTimeline& barrier) {
  constexpr size_t kTick = player_column(PlayerSource::Tick);
  constexpr size_t kBarrier = player_column(PlayerSource::Barrier);
  const std::span<const int32_t> ticks = std::as_const(std::get<kTick>(players_)).values();
  const std::span<float> values = std::get<kBarrier>(players_).values();
  // The tick column gives each row's own tick, so a row's barrier value matches the tick it was
  // collected at.
  for (size_t row = 0; row < pawn_handles_.size(); ++row)
    values[row] = barrier.value_at(pawn_handles_[row], ticks[row]);
  // Assigning an empty vector frees the handles' memory, and a second call then finds no rows to
  // fill.
  pawn_handles_ = {};
}

void SegSnap::collect_world(const ParserState& state, const SnapshotKeys& keys) {
  const auto row = read_world_row(state, keys.game_rules);
  // A state without a game-rules row adds no world row, so the world columns can have fewer ticks
  // than the player columns.
  if (!row) return;
  world_.tick.push(state.tick);
  world_.is_paused.push(row->is_paused);
  world_.next_midboss.push(row->next_midboss);
}

void SegSnap::collect_troopers(const ParserState& state, const SnapshotKeys& keys) {
  // All ten trooper columns are pushed together for each row, so they always have the same length.
  for_each_trooper(state, keys.trooper, [&](const TrooperRow& row) {
    troopers_.tick.push(state.tick);
    troopers_.trooper_type.push(row.trooper_type);
    troopers_.team_num.push(row.team_num);
    troopers_.lane.push(row.lane);
    troopers_.health.push(row.health);
    troopers_.max_health.push(row.max_health);
    troopers_.x.push(row.position[0]);
    troopers_.y.push(row.position[1]);
    troopers_.z.push(row.position[2]);
    troopers_.entity_id.push(row.entity_id);
  });
}

// The buffers are moved out, so this is callable only on an rvalue. Kinds that were not requested
// keep an empty optional.
SnapshotColumns SegSnap::into_columns(const SnapshotKinds& kinds) && {
  SnapshotColumns out;
  if (kinds.player_ticks) {
    // The player buffers unpack in tuple order, which has to match the column order of
    // kPlayerTickSpecs.
    out.player_ticks = std::apply(
        [](auto&&... buffers) { return datasets::named_columns<kPlayerTickSpecs>(std::move(buffers)...); },
        std::move(players_));
  }
  if (kinds.world_ticks) {
    auto& w = world_;
    out.world_ticks = datasets::named_columns<kWorldTickSpecs>(std::move(w.tick), std::move(w.is_paused),
                                                               std::move(w.next_midboss));
  }
  if (kinds.troopers) {
    auto& t = troopers_;
    out.troopers = datasets::named_columns<kTrooperSpecs>(
        std::move(t.tick), std::move(t.trooper_type), std::move(t.team_num), std::move(t.lane),
        std::move(t.health), std::move(t.max_health), std::move(t.x), std::move(t.y),
        std::move(t.z), std::move(t.entity_id));
  }
  return out;
}

}  // namespace vesk::snapshots
