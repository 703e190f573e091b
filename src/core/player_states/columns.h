// The columns of the player-state frame, filled row by row as the pass writes them: tick, Steam
// ID, hero id, and per mask its state names and unnamed bits (null together).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/datasets/columns.h"
#include "core/player_states/pass.h"

namespace vesk::player_states {

// The column pair of one mask.
class StateColumns {
 public:
  StateColumns(const char* names_column, const char* unknown_column)
      : names_column_(names_column), unknown_column_(unknown_column) {}

  // One list entry in each column, or a null in both without a mask.
  void append(const SharedStates& states);
  // Names column first.
  void into_columns(std::vector<datasets::Column>& out) &&;

 private:
  const char* names_column_;
  const char* unknown_column_;
  datasets::Lists<datasets::Strings> names_;
  datasets::Lists<datasets::Values<uint32_t>> unknown_;
};

class PlayerStateColumns final : public PlayerStateSink {
 public:
  void append(const PlayerStateRow& row) override;
  // The nine columns in frame order; typed even without rows.
  std::vector<datasets::Column> into_columns() &&;

 private:
  datasets::Values<int32_t> tick_;
  datasets::Values<uint64_t> steam_id_;
  datasets::Values<int64_t> hero_id_;
  std::array<StateColumns, 3> masks_{StateColumns("states", "unknown_states"),
                                     StateColumns("enabled_states", "unknown_enabled_states"),
                                     StateColumns("disabled_states", "unknown_disabled_states")};
};

}  // namespace vesk::player_states
