// The mid_boss and street_brawl_rounds datasets: rows of the mid-boss, rejuvenator and
// street-brawl scoring messages of a load pass.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/datasets/columns.h"
#include "core/datasets/schema.h"

namespace vesk::datasets {

inline constexpr std::array kMidBossColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"team_num", Dtype::Int32},
    ColumnSpec{"event", Dtype::String},
};

inline constexpr std::array kStreetBrawlRoundsColumns = {
    ColumnSpec{"round", Dtype::Int32},
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"scoring_team", Dtype::Int32},
    ColumnSpec{"amber_score", Dtype::Int32},
    ColumnSpec{"sapphire_score", Dtype::Int32},
};

// The event text of a RejuvStatus `event_type`.
std::string_view rejuv_event(std::optional<int32_t> event_type);

struct MatchMessageRows {
  Values<int32_t> boss_tick, boss_team;
  Strings boss_event;
  int32_t round_counter = 0;
  Values<int32_t> round, round_tick, scoring_team, amber_score, sapphire_score;

  // One MidBossSpawned (349), BossKilled (347) or RejuvStatus (350) message.
  void add_mid_boss(int32_t message_type, std::span<const uint8_t> payload, int32_t tick);
  void add_street_brawl_scoring(std::span<const uint8_t> payload, int32_t tick);

  std::vector<Column> mid_boss_frame() &&;
  std::vector<Column> street_brawl_rounds_frame() &&;
};

}  // namespace vesk::datasets
