// The stat-modifier types of a catalog: which of the game's modifier value type numbers stand for
// the permanent stat bonuses of the stat-modifier event dataset, and with which sign each counts.
// The numbering is the game version's, so it is read from the catalog, never built in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "core/catalog/directory.h"
#include "util/expected.h"

namespace vesk {

enum class StatModifierKind : uint8_t {
  health = 0,
  spirit_power = 1,
  fire_rate = 2,
  weapon_damage = 3,
  cooldown_reduction = 4,
  ammo = 5,
  bullet_resist = 6,
  spirit_resist = 7,
};

// The dataset's text of a kind: "health", "spirit_power", ...
std::string_view stat_modifier_kind_name(StatModifierKind kind);

struct DecodedStatModifierValue {
  StatModifierKind kind;
  float sign;  // +1.0 or -1.0

  bool operator==(const DecodedStatModifierValue&) const = default;
};

struct StatModifierTypes {
  absl::flat_hash_map<uint32_t, DecodedStatModifierValue> values;

  // The kind and sign of a recorded value type number; none for a number outside the table.
  std::optional<DecodedStatModifierValue> find(uint32_t value_type) const;

  // Reads the "modifier_value_types" of "abilities.json" afresh.
  static util::Expected<StatModifierTypes, data::DataError> from_directory(
      const std::filesystem::path& directory);
};

}  // namespace vesk
