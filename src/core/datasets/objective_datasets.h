// The objectives and neutrals datasets: change-only health rows of the map's objectives (walkers,
// patrons, mid boss, barracks bosses, shrines) and of the neutral creeps, from the entities
// touched in each tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "core/trackers/position.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kObjectivesColumns = {
    ColumnSpec{"tick", Dtype::Int32},      ColumnSpec{"objective_type", Dtype::String},
    ColumnSpec{"team_num", Dtype::Int64},  ColumnSpec{"lane", Dtype::Int64},
    ColumnSpec{"health", Dtype::Int64},    ColumnSpec{"max_health", Dtype::Int64},
    ColumnSpec{"phase", Dtype::Int64},     ColumnSpec{"x", Dtype::Float32},
    ColumnSpec{"y", Dtype::Float32},       ColumnSpec{"z", Dtype::Float32},
    ColumnSpec{"entity_id", Dtype::Int32},
};

inline constexpr std::array kNeutralsColumns = {
    ColumnSpec{"tick", Dtype::Int32},       ColumnSpec{"team_num", Dtype::Int64},
    ColumnSpec{"health", Dtype::Int64},     ColumnSpec{"max_health", Dtype::Int64},
    ColumnSpec{"x", Dtype::Float32},        ColumnSpec{"y", Dtype::Float32},
    ColumnSpec{"z", Dtype::Float32},        ColumnSpec{"entity_id", Dtype::Int32},
};

// The keys a world unit is read by, resolved on the unit's own class: a key is a path into one
// serializer, so classes never share keys. Fields the class lacks stay absent.
struct UnitKeys {
  std::optional<FieldKey> health, max_health, team, lane, phase, life_state;
  position::AxisKeys cells, offsets;

  static UnitKeys resolve(const zentrel::entity::serializers::Serializer* unit);
};

// An objective class, its `objective_type` text and whether its lane and phase are read.
struct ObjectiveClass {
  std::string_view class_name;
  std::string_view objective_type;
  bool has_lane;
  bool has_phase;
};

inline constexpr std::array kObjectiveClasses = {
    ObjectiveClass{"CNPC_Boss_Tier2", "walker", true, false},
    ObjectiveClass{"CNPC_Boss_Tier3", "patron", true, true},
    ObjectiveClass{"CNPC_MidBoss", "mid_boss", true, false},
    ObjectiveClass{"CNPC_BarrackBoss", "barracks", true, false},
    ObjectiveClass{"CCitadel_Destroyable_Building", "shrine", false, false},
};

inline constexpr std::string_view kNeutralClass = "CNPC_TrooperNeutral";

class ObjectiveTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state);
  std::vector<Column> frame() &&;

 private:
  struct Last {
    int64_t health, max_health, phase;
    bool operator==(const Last&) const = default;
  };
  std::array<UnitKeys, kObjectiveClasses.size()> keys_;
  absl::flat_hash_map<int32_t, Last> last_;
  Values<int32_t> tick_;
  Strings type_;
  Values<int64_t> team_, lane_, health_, max_health_, phase_;
  Values<float> x_, y_, z_;
  Values<int32_t> entity_id_;
};

class NeutralTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state);
  std::vector<Column> frame() &&;

 private:
  struct Last {
    bool alive;
    int64_t health, max_health;
    std::array<uint32_t, 3> position_bits;  // positions compare bit for bit
  };
  UnitKeys keys_;
  absl::flat_hash_map<int32_t, Last> last_;
  Values<int32_t> tick_;
  Values<int64_t> team_, health_, max_health_;
  Values<float> x_, y_, z_;
  Values<int32_t> entity_id_;
};

}  // namespace vesk::datasets
