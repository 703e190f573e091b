// The datasets read from the game-rules entity: the rift (one row per finished king-of-the-hill
// cash-in, with its announce, capture or expiry ticks) and street_brawl_ticks (the street-brawl
// round state, one row per tick). Both read the entity in the first occupied slot of class
// `CCitadelGameRulesProxy`, whether or not it is active.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "core/trackers/game_rules_proxy.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

using trackers::kGameRulesProxy;
inline constexpr std::string_view kKothSpawner = "CCitadelItemKothSpawner";

inline constexpr std::array kStreetBrawlTicksColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"round", Dtype::Int32},
    ColumnSpec{"state", Dtype::Int32},
    ColumnSpec{"amber_score", Dtype::Int32},
    ColumnSpec{"sapphire_score", Dtype::Int32},
    ColumnSpec{"buy_countdown", Dtype::Int32},
    ColumnSpec{"next_state_time", Dtype::Float32},
    ColumnSpec{"state_start_time", Dtype::Float32},
    ColumnSpec{"non_combat_time", Dtype::Float32},
};

// Copies the round state at every call, without change detection.
class StreetBrawlTickTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void reserve(size_t rows);
  void collect(int32_t tick, const zentrel::entity::entities::Entity* rules);
  std::vector<Column> frame() &&;

 private:
  std::array<std::optional<FieldKey>, 5> int_keys_;    // round .. buy countdown
  std::array<std::optional<FieldKey>, 3> float_keys_;  // next state .. non-combat time
  Values<int32_t> tick_;
  std::array<Values<int32_t>, 5> ints_;
  std::array<Values<float>, 3> floats_;
};

inline constexpr std::array kRiftColumns = {
    ColumnSpec{"rift_num", Dtype::Int32},
    ColumnSpec{"announce_tick", Dtype::Int32, true},
    ColumnSpec{"active_tick", Dtype::Int32},
    ColumnSpec{"capture_tick", Dtype::Int32, true},
    ColumnSpec{"expire_tick", Dtype::Int32, true},
    ColumnSpec{"winning_team", Dtype::Int32, true},
    ColumnSpec{"lane", Dtype::Int64},
    ColumnSpec{"x", Dtype::Float32},
    ColumnSpec{"y", Dtype::Float32},
    ColumnSpec{"z", Dtype::Float32},
};

// A rift's lane: its cash-in place within 1024 units of a lane's centre x and of y = 0.
struct RiftLane {
  float centre_x;
  int64_t lane;
};
inline constexpr std::array kRiftLanes = {RiftLane{-7560.0f, 1}, RiftLane{7612.0f, 6}};
inline constexpr double kRiftLaneReach = 1024.0;

// The lane of a rift at (x, y); 0 when no lane's area holds it.
int64_t rift_lane(float x, float y);

class RiftTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state,
               const zentrel::entity::entities::Entity* rules);
  std::vector<Column> frame() &&;

 private:
  struct Running {
    std::optional<int32_t> announce_tick;
    int32_t active_tick = 0;
    std::optional<int32_t> capture_tick;
    std::optional<int32_t> winning_team;
    std::array<float, 3> position{};
    bool team_was_unset = false;
  };
  void announce(const zentrel::playback::ParserState& state);
  void finish(int32_t tick);

  std::optional<FieldKey> cash_in_started_, scoring_team_, location_;
  std::vector<uint32_t> spawners_, seen_;  // slot indices of the spawners, ascending
  std::optional<int32_t> pending_announce_tick_;
  std::optional<Running> running_;
  int32_t rift_count_ = 0;

  Values<int32_t> rift_num_, announce_tick_, active_tick_, capture_tick_, expire_tick_,
      winning_team_;
  Values<int64_t> lane_;
  Values<float> x_, y_, z_;
};

}  // namespace vesk::datasets
