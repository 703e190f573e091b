// The players of a tick that the ability-stat and imbue calls compute: live player controllers
// with a hero, narrowed to a Steam ID list when one is given, ordered by Steam ID and hero.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/hero_stats/vocabulary.h"
#include "zentrel/entity/entity.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats::abilities {

// (hero id, controller) pairs; an absent Steam ID sorts first. Every listed Steam ID must name a
// selected player ("Steam ID {} has no hero at tick {}").
using SelectedPlayer = std::pair<int64_t, const zentrel::entity::entities::Entity*>;
CalculationResult<std::vector<SelectedPlayer>> players(const zentrel::playback::ParserState& state,
                                                       const std::optional<std::vector<uint64_t>>& steam_ids);

}  // namespace vesk::hero_stats::abilities
