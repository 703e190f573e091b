// Reading a player's imbuements (which source item imbues which abilities) and the ID lists of the
// controller's replay vectors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/hero_stats/abilities/vocabulary.h"
#include "zentrel/entity/entity.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats::abilities {

// The IDs of the vector field `name`: its length, then "{name}.{i}" for each position, each an
// ID ("invalid vector length for {}", "invalid ID in {}", or the missing-field error).
CalculationResult<std::vector<uint32_t>> id_list(const zentrel::playback::ParserState& state,
                                                 const zentrel::entity::entities::Entity& entity,
                                                 std::string_view name);

// The player's imbue bindings from "m_PlayerDataGlobal.m_vecImbuements"; the first bad field fails.
CalculationResult<ImbueBindings> bindings(const zentrel::playback::ParserState& state,
                                          const zentrel::entity::entities::Entity& controller);

}  // namespace vesk::hero_stats::abilities
