// What the game rules proxy tells at the start of a match: the match id and the game mode the
// demo constructor reports.
#pragma once

#include <cstdint>
#include <optional>

#include "core/demo/parser.h"
#include "core/error.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::demo::game_rules {

struct GameRulesFacts {
  std::optional<uint64_t> match_id;  // only when replicated as a 64-bit integer
  int64_t game_mode = 0;             // 0 when unknown
};

// The match id and game mode of the first `CCitadelGameRulesProxy` in entity-index order (its
// active flag is not consulted); absent and 0 without one or without its serializer.
GameRulesFacts read_game_rules(const zentrel::playback::ParserState& state);

// The game rules at tick 1, or at the first tick after the sign-on when the recording starts
// later (a capture joined mid-match has nothing replicated at tick 1). The replay builds the
// parser's prepared playback on the way; the state itself is dropped.
Result<GameRulesFacts> read_start_game_rules(const parser::Parser& parser);

}  // namespace vesk::demo::game_rules
