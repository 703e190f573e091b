// The player_ticks columns, declared once: name, dtype, nullability and where each value comes
// from (a rule and a player field). The buffers and the per-row reads are derived from the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/datasets/schema.h"
#include "core/snapshots/keys.h"

namespace vesk::snapshots {

using datasets::ColumnSpec;
using datasets::Dtype;

// How a column's value is read. The typed getters answer a neutral value (0, 0.0, false) for an
// absent key, an absent field or another value kind.
enum class PlayerSource : uint8_t {
  Tick,             // the tick being collected
  SteamId,          // the controller's unsigned 64-bit id, null when 0 or of another kind
  AmmoFraction,     // the slot-21 weapon scan of the tick, by pawn handle
  PawnInt, PawnFloat, PawnBool,
  ControllerInt, ControllerFloat, ControllerBool,
  PositionX, PositionY, PositionZ,  // world position from the pawn's cells and offsets
  Pitch, Yaw, Roll,                 // the pawn's camera angle
  MaxHealth,        // the controller's when above 0, otherwise the pawn's
  Barrier,          // the barrier timeline of the pawn handle at the tick
};

struct PlayerColumn {
  ColumnSpec spec;
  PlayerSource source;
  PtKey key = PtKey::SteamId;  // read by the entity rules only
};

namespace player_columns_detail {
using D = Dtype;
using S = PlayerSource;
using K = PtKey;
constexpr PlayerColumn col(const char* name, D dtype, S source, K key = K::SteamId,
                           bool nullable = false) {
  return {{name, dtype, nullable}, source, key};
}
}  // namespace player_columns_detail

inline constexpr std::array<PlayerColumn, 52> kPlayerColumns = [] {
  using namespace player_columns_detail;
  return std::array<PlayerColumn, 52>{{
      col("tick", D::Int32, S::Tick),
      col("steam_id", D::UInt64, S::SteamId, K::SteamId, true),
      col("ammo_fraction", D::Float32, S::AmmoFraction, K::SteamId, true),
      col("hero_id", D::Int64, S::PawnInt, K::HeroId),
      col("x", D::Float32, S::PositionX),
      col("y", D::Float32, S::PositionY),
      col("z", D::Float32, S::PositionZ),
      col("pitch", D::Float32, S::Pitch),
      col("yaw", D::Float32, S::Yaw),
      col("roll", D::Float32, S::Roll),
      col("in_regen_zone", D::Boolean, S::PawnBool, K::InRegenZone),
      col("in_item_shop", D::Boolean, S::PawnBool, K::InItemShop),
      col("death_time", D::Float32, S::PawnFloat, K::DeathTime),
      col("last_spawn_time", D::Float32, S::PawnFloat, K::LastSpawnTime),
      col("respawn_time", D::Float32, S::PawnFloat, K::RespawnTime),
      col("health", D::Int64, S::PawnInt, K::Health),
      col("max_health", D::Int64, S::MaxHealth),
      col("barrier", D::Float32, S::Barrier),
      col("lifestate", D::Int64, S::PawnInt, K::LifeState),
      col("souls", D::Int64, S::PawnInt, K::Souls),
      col("spent_souls", D::Int64, S::PawnInt, K::SpentSouls),
      col("in_combat_end_time", D::Float32, S::PawnFloat, K::InCombatEnd),
      col("in_combat_last_damage_time", D::Float32, S::PawnFloat, K::InCombatLastDamage),
      col("in_combat_start_time", D::Float32, S::PawnFloat, K::InCombatStart),
      col("player_damage_dealt_end_time", D::Float32, S::PawnFloat, K::DamageDealtEnd),
      col("player_damage_dealt_last_damage_time", D::Float32, S::PawnFloat, K::DamageDealtLastDamage),
      col("player_damage_dealt_start_time", D::Float32, S::PawnFloat, K::DamageDealtStart),
      col("player_damage_taken_end_time", D::Float32, S::PawnFloat, K::DamageTakenEnd),
      col("player_damage_taken_last_damage_time", D::Float32, S::PawnFloat, K::DamageTakenLastDamage),
      col("player_damage_taken_start_time", D::Float32, S::PawnFloat, K::DamageTakenStart),
      col("time_revealed_by_npc", D::Float32, S::PawnFloat, K::RevealedByNpc),
      col("build_id", D::Int64, S::PawnInt, K::BuildId),
      col("is_alive", D::Boolean, S::ControllerBool, K::IsAlive),
      col("has_rebirth", D::Boolean, S::ControllerBool, K::HasRebirth),
      col("has_rejuvenator", D::Boolean, S::ControllerBool, K::HasRejuvenator),
      col("has_ultimate_trained", D::Boolean, S::ControllerBool, K::UltimateTrained),
      col("health_regen", D::Float32, S::ControllerFloat, K::HealthRegen),
      col("ultimate_cooldown_start", D::Float32, S::ControllerFloat, K::UltimateCooldownStart),
      col("ultimate_cooldown_end", D::Float32, S::ControllerFloat, K::UltimateCooldownEnd),
      col("ap_net_worth", D::Int64, S::ControllerInt, K::ApNetWorth),
      col("gold_net_worth", D::Int64, S::ControllerInt, K::GoldNetWorth),
      col("denies", D::Int64, S::ControllerInt, K::Denies),
      col("hero_damage", D::Int64, S::ControllerInt, K::HeroDamage),
      col("hero_healing", D::Int64, S::ControllerInt, K::HeroHealing),
      col("objective_damage", D::Int64, S::ControllerInt, K::ObjectiveDamage),
      col("self_healing", D::Int64, S::ControllerInt, K::SelfHealing),
      col("kill_streak", D::Int64, S::ControllerInt, K::KillStreak),
      col("last_hits", D::Int64, S::ControllerInt, K::LastHits),
      col("level", D::Int64, S::ControllerInt, K::Level),
      col("kills", D::Int64, S::ControllerInt, K::Kills),
      col("deaths", D::Int64, S::ControllerInt, K::Deaths),
      col("assists", D::Int64, S::ControllerInt, K::Assists),
  }};
}();

// The index of the column whose values come from `source` (the first, when several do).
constexpr size_t player_column(PlayerSource source) {
  for (size_t i = 0; i < kPlayerColumns.size(); ++i)
    if (kPlayerColumns[i].source == source) return i;
  return kPlayerColumns.size();
}

inline constexpr auto kPlayerTickSpecs = [] {
  std::array<ColumnSpec, kPlayerColumns.size()> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = kPlayerColumns[i].spec;
  return out;
}();

// The buffer of a dtype.
template <Dtype D>
struct BufferFor;
template <> struct BufferFor<Dtype::Boolean> { using type = datasets::Bools; };
template <> struct BufferFor<Dtype::Int32> { using type = datasets::Values<int32_t>; };
template <> struct BufferFor<Dtype::Int64> { using type = datasets::Values<int64_t>; };
template <> struct BufferFor<Dtype::UInt64> { using type = datasets::Values<uint64_t>; };
template <> struct BufferFor<Dtype::Float32> { using type = datasets::Values<float>; };

template <class Seq>
struct PlayerBuffersOf;
template <size_t... I>
struct PlayerBuffersOf<std::index_sequence<I...>> {
  using type = std::tuple<typename BufferFor<kPlayerColumns[I].spec.dtype>::type...>;
};
// One buffer per declared column, in order.
using PlayerBuffers = PlayerBuffersOf<std::make_index_sequence<kPlayerColumns.size()>>::type;

}  // namespace vesk::snapshots
