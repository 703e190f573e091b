// The ability_upgrades and ability_ticks datasets: change-only trackers over the player
// controllers' upgrade state and over every ability entity's cooldown and charges.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

inline constexpr std::array kAbilityUpgradesColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"ability_id", Dtype::UInt32},
    ColumnSpec{"tier", Dtype::Int32},
};

inline constexpr std::array kAbilityTicksColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"ability_id", Dtype::UInt32},
    ColumnSpec{"slot", Dtype::Int32},
    ColumnSpec{"cooldown_start", Dtype::Float32},
    ColumnSpec{"cooldown_end", Dtype::Float32},
    ColumnSpec{"remaining_charges", Dtype::Int32},
    ColumnSpec{"charge_recharge_start", Dtype::Float32},
    ColumnSpec{"charge_recharge_end", Dtype::Float32},
};

inline constexpr size_t kUpgradeSlots = 8;

// The item and upgrade keys of the eight upgrade slots of a controller.
struct UpgradeSlotKeys {
  std::array<std::optional<FieldKey>, kUpgradeSlots> item;
  std::array<std::optional<FieldKey>, kUpgradeSlots> upgrade;

  static UpgradeSlotKeys resolve(const zentrel::entity::serializers::Serializer& controller);
};

// The upgrade value of `m_nUpgradeInfo`: the field shifted right by 17 bits as 32 bits (signed
// values arithmetically); 0 when missing or of another kind.
int32_t upgrade_value(const zentrel::entity::entities::Entity& controller,
                      std::optional<FieldKey> key);

class AbilityUpgradeTracker {
 public:
  void collect(const zentrel::playback::ParserState& state, std::optional<FieldKey> hero_key,
               const UpgradeSlotKeys& slots);
  std::vector<Column> frame() &&;

 private:
  absl::flat_hash_map<std::pair<int32_t, uint32_t>, int32_t> last_;
  Values<int32_t> tick_;
  Values<int64_t> hero_id_;
  Values<uint32_t> ability_id_;
  Values<int32_t> tier_;
};

// The eight keys an ability class is read by.
struct AbilityKeys {
  std::optional<FieldKey> subclass_id, slot, cooldown_start, cooldown_end, remaining_charges,
      charge_recharge_start, charge_recharge_end, owner;

  static AbilityKeys resolve(const zentrel::entity::serializers::Serializer* ability);
};

class AbilityTickTracker {
 public:
  void collect(const zentrel::playback::ParserState& state, const PawnHeroes& heroes);
  std::vector<Column> frame() &&;

 private:
  struct State {
    float cooldown_start, cooldown_end;
    int32_t remaining_charges;
    float charge_recharge_start, charge_recharge_end;
    // Floats compare as numbers: NaN is never equal, -0.0 equals 0.0.
    bool operator==(const State& o) const {
      return cooldown_start == o.cooldown_start && cooldown_end == o.cooldown_end &&
             remaining_charges == o.remaining_charges &&
             charge_recharge_start == o.charge_recharge_start &&
             charge_recharge_end == o.charge_recharge_end;
    }
  };
  const AbilityKeys& keys_of(const zentrel::playback::ParserState& state, const std::string& name);

  absl::flat_hash_map<std::string, AbilityKeys> keys_;
  absl::flat_hash_map<int32_t, State> last_;
  Values<int32_t> tick_;
  Values<int64_t> hero_id_;
  Values<uint32_t> ability_id_;
  Values<int32_t> slot_;
  Values<float> cooldown_start_, cooldown_end_;
  Values<int32_t> remaining_charges_;
  Values<float> charge_recharge_start_, charge_recharge_end_;
};

}  // namespace vesk::datasets
