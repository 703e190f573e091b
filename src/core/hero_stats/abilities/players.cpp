/*
 * Picks the player controllers of the current tick that have a nonzero hero, keeping only those
 * whose Steam ID is in the list when a list is given. It returns them as (hero id, controller)
 * pairs sorted by Steam ID, then by hero id. A failed hero-id read ends the call, and so does any
 * listed Steam ID that no kept player carries.
 */
#include "core/hero_stats/abilities/players.h"

#include <algorithm>
#include <string>

#include "core/hero_stats/field_readers.h"

namespace vesk::hero_stats::abilities {

CalculationResult<std::vector<SelectedPlayer>> players(const zentrel::playback::ParserState& state,
                                                       const std::optional<std::vector<uint64_t>>& steam_ids) {
  // The Steam ID is kept only for the coverage check and the sort; the output drops it.
  struct Kept {
    std::optional<uint64_t> steam;
    SelectedPlayer player;
  };
  std::vector<Kept> kept;
  for (const auto& slot : state.entities.slots()) {
    if (!slot || !slot->class_name || *slot->class_name != "CCitadelPlayerController") continue;
    const auto steam = inputs::steam_id(state, *slot);
    // When a list is given, a controller without a Steam ID is always skipped.
    if (steam_ids && (!steam || std::find(steam_ids->begin(), steam_ids->end(), *steam) == steam_ids->end())) {
      continue;
    }
    VESK_TRY_ASSIGN(const int64_t hero, inputs::hero_id(state, *slot));
    if (hero == 0) continue;
    kept.push_back({steam, {hero, &*slot}});
  }
  if (steam_ids) {
    for (const uint64_t id : *steam_ids) {
      // A Steam ID that appears twice in the list is checked twice, and a single player satisfies
      // both checks.
      if (std::none_of(kept.begin(), kept.end(), [&](const Kept& k) { return k.steam == id; })) {
        return util::unexpected(CalculationError::message("Steam ID " + std::to_string(id) + " has no hero at tick " +
                                                          std::to_string(state.tick)));
      }
    }
  }
  // A stable sort keeps slot order among players with equal Steam ID and hero id.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.steam != b.steam) return a.steam < b.steam;  // an absent ID is smaller than every present one
    return a.player.first < b.player.first;
  });
  std::vector<SelectedPlayer> out;
  out.reserve(kept.size());
  for (const Kept& k : kept) out.push_back(k.player);
  return out;
}

}  // namespace vesk::hero_stats::abilities
