// The players table: one row per player controller with a Steam ID, read from the decoded game
// state at one tick.
#pragma once

#include <cstdint>
#include <vector>

#include "core/demo/parser.h"
#include "python/exceptions.h"
#include "python/frames.h"
#include "util/expected.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::python {

// The columns of the players frame, filled without the interpreter lock.
struct PlayerRows {
  Strings player_name;
  Values<uint64_t> steam_id;
  Values<int64_t> hero_id;
  Values<int64_t> team_num;
  Values<int64_t> start_lane;
  Values<int64_t> rank;

  size_t size() const { return steam_id.size(); }
  // The frame's columns, in order.
  std::vector<Column> into_columns() &&;
};

// The rows of every `CCitadelPlayerController` in entity-index order whose `m_steamID` is a
// non-zero unsigned 64-bit value; bots and unset controllers have none.
PlayerRows read_players(const zentrel::playback::ParserState& state);

// Replays the demo to `tick` and reads its players; core errors are mapped with `to_py_err`.
// Needs no interpreter lock.
vesk::util::Expected<PlayerRows, PyErrSpec> collect_players_at(
    const vesk::demo::parser::Parser& parser, int32_t tick);

}  // namespace vesk::python
