// The breakables dataset: map props broken during the match. A broken prop leaves the client's
// view instead of dying, so a leave (or a removal that empties its slot) makes the prop a
// candidate, its return cancels that, and the candidates left at the end are the broken props.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "core/trackers/position.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kBreakablesColumns = {
    ColumnSpec{"tick", Dtype::Int32},          ColumnSpec{"event", Dtype::String},
    ColumnSpec{"entity_id", Dtype::Int32},     ColumnSpec{"entity_serial", Dtype::UInt32},
    ColumnSpec{"subclass_id", Dtype::UInt32},  ColumnSpec{"subclass_name", Dtype::String},
    ColumnSpec{"team_num", Dtype::Int64},      ColumnSpec{"x", Dtype::Float32},
    ColumnSpec{"y", Dtype::Float32},           ColumnSpec{"z", Dtype::Float32},
};

inline constexpr std::string_view kBreakableClass = "CCitadel_BreakableProp";
inline constexpr std::string_view kBreakableNotFound = "BREAKABLE_NOT_FOUND";

class BreakableTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state);
  // The candidates left at the end of the pass, by leave tick, entity index and serial.
  std::vector<Column> frame(const absl::flat_hash_map<uint32_t, std::string>& names) &&;

 private:
  using EntityId = zentrel::entity::entities::EntityId;
  struct Known {
    uint32_t subclass_id;
    int64_t team;
    std::array<float, 3> position;
  };
  struct Candidate {
    int32_t tick;
    Known state;
  };
  void leave(EntityId id, int32_t tick);

  std::optional<FieldKey> subclass_, team_;
  position::AxisKeys cells_, offsets_;
  absl::flat_hash_map<EntityId, Known> states_;
  absl::flat_hash_map<EntityId, Candidate> candidates_;
};

}  // namespace vesk::datasets
