// The active_modifiers dataset: "applied", "changed" and "removed" rows of the modifiers in force
// on the players, from the changes of the effective modifier set in each tick.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "core/trackers/modifier_clock.h"
#include "core/trackers/modifier_state.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kActiveModifiersColumns = {
    ColumnSpec{"tick", Dtype::Int32},        ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"event", Dtype::String},      ColumnSpec{"serial", Dtype::UInt32},
    ColumnSpec{"modifier_id", Dtype::UInt32}, ColumnSpec{"ability_id", Dtype::UInt32},
    ColumnSpec{"duration", Dtype::Float32},  ColumnSpec{"caster_hero_id", Dtype::Int64},
    ColumnSpec{"stacks", Dtype::Int32},
};

// In one tick, this many heroes re-adding modifiers they already had marks a mass re-add (the
// server re-sending its table), whose known pairs are adopted without rows.
inline constexpr size_t kMassReaddHeroes = 6;

class ActiveModifierTracker {
 public:
  void resolve(const zentrel::entity::serializers::SerializerContainer& serializers);
  void collect(const zentrel::playback::ParserState& state, const PawnHeroes& heroes);
  std::vector<Column> frame() &&;

 private:
  // The values last recorded for a serial.
  struct Cached {
    int64_t hero_id, caster_hero_id;
    uint32_t modifier_id, ability_id;
    float last_applied_time, duration;  // -1.0 when the entry has none
    int32_t stacks;
    bool active;  // false for a serial adopted silently in a mass re-add
  };
  void add_row(int32_t tick, std::string_view event, uint32_t serial, const Cached& values);

  modifier_state::ModifierClock clock_;
  modifier_state::EffectiveModifierState modifiers_;
  absl::flat_hash_set<std::pair<int64_t, uint32_t>> applied_;
  absl::flat_hash_map<uint32_t, Cached> cache_;
  Values<int32_t> tick_;
  Values<int64_t> hero_id_;
  Strings event_;
  Values<uint32_t> serial_, modifier_id_, ability_id_;
  Values<float> duration_;
  Values<int64_t> caster_hero_id_;
  Values<int32_t> stacks_;
};

}  // namespace vesk::datasets
