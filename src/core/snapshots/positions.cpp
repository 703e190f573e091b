/*
 * Collects tick, hero id and x/y position rows for every player at the requested ticks.
 * collect_positions resolves the player keys once from the parser's prepared state. With at most
 * kMaxSeekTicks distinct ticks it seeks to each one in ascending order; otherwise it replays the
 * whole demo in segments that keep only pawns and controllers, and filters ticks in the visit
 * callback. Both paths fill PositionColumns through collect_tick.
 */
#include "core/snapshots/positions.h"

#include <algorithm>
#include <string_view>

#include "absl/container/flat_hash_set.h"
#include "core/snapshots/entity_rows.h"
#include "core/snapshots/replay.h"
#include "core/snapshots/tick_selection.h"
#include "core/trackers/position.h"

namespace vesk::snapshots {

namespace {

// Relies on each axis's X, Y and Z keys being adjacent in PtKey, so CellX gives CellX, CellY and
// CellZ.
position::AxisKeys axis(const PtKeys& keys, PtKey first) {
  const auto i = static_cast<size_t>(first);
  return {keys.keys[i], keys.keys[i + 1], keys.keys[i + 2]};
}

}  // namespace

void PositionColumns::collect_tick(const ParserState& state, const PtKeys& keys) {
  const position::AxisKeys cells = axis(keys, PtKey::CellX);
  const position::AxisKeys offsets = axis(keys, PtKey::OffsetX);
  for_each_player(state, keys, [&](const PlayerPair& player) {
    // A z value is computed too, but only x and y are stored.
    const auto at = position::world_position(*player.pawn, cells, offsets);
    tick_.push(state.tick);
    hero_id_.push(player.pawn->get_i64(keys[PtKey::HeroId]));
    x_.push(at[0]);
    y_.push(at[1]);
  });
}

std::vector<datasets::Column> PositionColumns::into_columns() && {
  return datasets::named_columns<kPositionSpecs>(std::move(tick_), std::move(hero_id_), std::move(x_),
                                                 std::move(y_));
}

PassResult<std::vector<PositionColumns>> collect_positions(const demo::parser::Parser& parser,
                                                           std::span<const int32_t> ticks) {
  const auto failed = [](error::Error e) { return util::unexpected(PassError(std::move(e))); };
  // Duplicates collapse here, so a tick listed twice still yields one set of rows.
  absl::flat_hash_set<int32_t> wanted(ticks.begin(), ticks.end());
  const auto prepared = parser.prepared();
  if (!prepared) return failed(prepared.error());
  const PtKeys keys = PtKeys::resolve((*prepared)->state);

  if (wanted.size() <= kMaxSeekTicks) {
    PositionColumns columns;
    for (const int32_t tick : sorted_ticks(wanted)) {
      auto state = parser.parse_to_tick(tick);
      if (!state) return failed(std::move(state).error());
      // A seek can land on a tick other than the one asked for, and then nothing is collected for
      // that tick.
      if (state->tick == tick) columns.collect_tick(*state, keys);
    }
    std::vector<PositionColumns> out;
    out.push_back(std::move(columns));
    return out;
  }

  EntityClassSet classes;
  classes.insert(std::string(kPawnClass));
  classes.insert(std::string(kControllerClass));
  auto segments = replay_segmented<PositionColumns>(
      parser, classes, [] { return PositionColumns(); },
      [&](PositionColumns& columns, const ParserState& state) {
        if (wanted.contains(state.tick)) columns.collect_tick(state, keys);
      });
  if (!segments) {
    // Only the generic panic text is renamed, so the error names the position pass; every other
    // error passes through unchanged.
    if (auto* fault = std::get_if<InternalFault>(&segments.error());
        fault != nullptr && std::string_view(fault->text) == kSegmentPanicked)
      fault->text = kPositionSegmentPanicked;
  }
  return segments;
}

}  // namespace vesk::snapshots
