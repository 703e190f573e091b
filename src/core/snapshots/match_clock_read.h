// The game rules' replicated match clock at a tick: the source of the match clock at game over.
#pragma once

#include <cstdint>
#include <optional>

#include "core/demo/parser.h"
#include "core/error.h"

namespace vesk::snapshots {

// `m_pGameRules.m_flMatchClockAtLastUpdate` of the first game-rules entity after a seek to `tick`;
// none when the class, the field or a finite positive value is missing.
vesk::Result<std::optional<float>> match_clock_at(const vesk::demo::parser::Parser& parser,
                                                         int32_t tick);

}  // namespace vesk::snapshots
