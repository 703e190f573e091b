// The stat_modifier_events dataset: permanent stat bonuses of the players. Each controller
// records its totals in up to 20 stat-viewer slots of (value type, value); the slots are summed
// per value type, and a row carries the signed change of a total whose value type the catalog's
// stat-modifier types list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/catalog/stat_modifiers.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kStatModifierEventsColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"stat_type", Dtype::String},
    ColumnSpec{"amount", Dtype::Float32},
};

inline constexpr size_t kStatViewerSlots = 20;

// The controller's stat-viewer slots: "m_PlayerDataGlobal.m_vecStatViewerModifierValues.{i}"
// with its value type and value, and the slot count (the vector field itself).
struct StatViewerKeys {
  std::optional<FieldKey> count;
  std::array<std::optional<FieldKey>, kStatViewerSlots> value_type, value;
};

StatViewerKeys resolve_stat_viewer_keys(const zentrel::entity::serializers::Serializer& controller);

class StatModifierTracker {
 public:
  void collect(const zentrel::playback::ParserState& state, std::optional<FieldKey> hero_key,
               const StatViewerKeys& keys, const StatModifierTypes& types);
  std::vector<Column> frame() &&;

 private:
  // The total last emitted per (controller index, value type); a pair not here counts as 0.0.
  absl::flat_hash_map<std::pair<int32_t, uint32_t>, float> last_;
  std::vector<std::pair<uint32_t, float>> totals_;  // scratch: one controller's totals in a call
  Values<int32_t> tick_;
  Values<int64_t> hero_id_;
  Strings stat_type_;
  Values<float> amount_;
};

}  // namespace vesk::datasets
