// The kills, damage and abilities datasets: rows of the HeroKilled, Damage and
// ImportantAbilityUsed messages of a load pass. Kills keep their decoded messages until the end
// of the pass, since their heroes come from the pawn hero map as it stands then; Damage heroes
// are read from the pawns at the end of the message's tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/datasets/columns.h"
#include "core/datasets/pawn_heroes.h"
#include "core/datasets/schema.h"
#include "proto/user_messages.h"
#include "proto/wire/decode_error.h"
#include "util/expected.h"

namespace vesk::datasets {

inline constexpr std::array kKillsColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"victim_hero_id", Dtype::Int64},
    ColumnSpec{"attacker_hero_id", Dtype::Int64},
    ColumnSpec{"assister_hero_ids", Dtype::ListInt64},
};

inline constexpr std::array kDamageColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"damage", Dtype::Int32},
    ColumnSpec{"pre_damage", Dtype::Float32},
    ColumnSpec{"victim_hero_id", Dtype::Int64},
    ColumnSpec{"attacker_hero_id", Dtype::Int64},
    ColumnSpec{"victim_health_new", Dtype::Int32},
    ColumnSpec{"hitgroup_id", Dtype::Int32},
    ColumnSpec{"crit_damage", Dtype::Float32},
    ColumnSpec{"attacker_class", Dtype::UInt32},
    ColumnSpec{"victim_class", Dtype::UInt32},
    ColumnSpec{"victim_entity_id", Dtype::Int32},
    ColumnSpec{"ability_id", Dtype::UInt32},
    ColumnSpec{"damage_type", Dtype::Int32},
    ColumnSpec{"citadel_type", Dtype::Int32},
    ColumnSpec{"damage_flags", Dtype::UInt64},
    ColumnSpec{"is_melee", Dtype::Boolean},
    ColumnSpec{"melee_type", Dtype::String, true},
    ColumnSpec{"damage_absorbed", Dtype::Float32, true},
    ColumnSpec{"victim_shield_new", Dtype::Int32, true},
    ColumnSpec{"victim_shield_max", Dtype::Int32, true},
    ColumnSpec{"server_tick", Dtype::Int32, true},
};

inline constexpr std::array kAbilitiesColumns = {
    ColumnSpec{"tick", Dtype::Int32},
    ColumnSpec{"hero_id", Dtype::Int64},
    ColumnSpec{"ability", Dtype::String},
};

using vesk_proto::proto::CCitadelUserMessageDamage;
using vesk_proto::proto::CCitadelUserMsgHeroKilled;
using vesk_proto::wire::DecodeError;

struct RawKill {
  util::Expected<CCitadelUserMsgHeroKilled, DecodeError> message;
  int32_t tick = 0;
};

struct RawDamage {
  util::Expected<CCitadelUserMessageDamage, DecodeError> message;
  int32_t tick = 0;
  int64_t victim_hero_id = 0;
  int64_t attacker_hero_id = 0;
};

// "heavy", "light" or "other" for a melee hit, from damage-flag bits 33 (heavy) and 34 (light).
std::string_view melee_type(uint64_t flags);

struct CombatRows {
  std::vector<RawKill> kills;
  std::vector<RawDamage> damage;
  Values<int32_t> ability_tick;
  Values<int64_t> ability_hero_id;
  Strings ability_name;

  void add_kill(std::span<const uint8_t> payload, int32_t tick);
  // `damage` already decoded once for every reader of the message.
  void add_damage(util::Expected<CCitadelUserMessageDamage, DecodeError> message, int32_t tick,
                  const zentrel::playback::ParserState& state, std::optional<FieldKey> pawn_hero_key);
  void add_ability_use(std::span<const uint8_t> payload, int32_t tick, const PawnHeroes& heroes);

  // The frames; a kept decode failure gives its DemoMessageError text instead.
  util::Expected<std::vector<Column>, std::string> kills_frame(const PawnHeroes& heroes) &&;
  util::Expected<std::vector<Column>, std::string> damage_frame() &&;
  std::vector<Column> abilities_frame() &&;
};

}  // namespace vesk::datasets
