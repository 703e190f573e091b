// The players table: one row per player controller with a Steam ID, read from the decoded game
// state at one tick.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/datasets/columns.h"
#include "core/datasets/schema.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kPlayersColumns = {
    ColumnSpec{"player_name", Dtype::String}, ColumnSpec{"steam_id", Dtype::UInt64},
    ColumnSpec{"hero_id", Dtype::Int64},      ColumnSpec{"team_num", Dtype::Int64},
    ColumnSpec{"start_lane", Dtype::Int64},   ColumnSpec{"rank", Dtype::Int64},
};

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

}  // namespace vesk::datasets
