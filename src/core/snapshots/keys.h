// The entity fields the snapshot rows read, declared once by class and dotted name, and their
// keys resolved once per request against the serializers of a decoder state. A class or field
// the demo's build lacks leaves its key absent; readers then get neutral values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "core/snapshots/kinds.h"
#include "zentrel/entity/entity_container.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::snapshots {

using zentrel::entity::entities::EntityClassSet;
using zentrel::entity::field_path::FieldKey;
using zentrel::playback::ParserState;
using OptKey = std::optional<FieldKey>;

inline constexpr std::string_view kPawnClass = "CCitadelPlayerPawn";
inline constexpr std::string_view kControllerClass = "CCitadelPlayerController";
inline constexpr std::string_view kGameRulesClass = "CCitadelGameRulesProxy";
inline constexpr std::string_view kTrooperClass = "CNPC_Trooper";
inline constexpr std::string_view kTrooperBossClass = "CNPC_TrooperBoss";

enum class PlayerEntity : uint8_t { Controller, Pawn };

// The player fields, in key order.
enum class PtKey : uint8_t {
  SteamId, HeroId, OffsetX, OffsetY, OffsetZ, CellX, CellY, CellZ, Camera, InRegenZone,
  InItemShop, DeathTime, LastSpawnTime, RespawnTime, Health, PawnMaxHealth, LifeState, Souls,
  SpentSouls, InCombatEnd, InCombatLastDamage, InCombatStart, DamageDealtEnd,
  DamageDealtLastDamage, DamageDealtStart, DamageTakenEnd, DamageTakenLastDamage,
  DamageTakenStart, RevealedByNpc, BuildId, Pawn, ControllerMaxHealth, IsAlive, HasRebirth,
  HasRejuvenator, UltimateTrained, HealthRegen, UltimateCooldownEnd, UltimateCooldownStart,
  ApNetWorth, GoldNetWorth, Denies, HeroDamage, HeroHealing, ObjectiveDamage, SelfHealing,
  KillStreak, LastHits, Level, Kills, Deaths, Assists,
};
inline constexpr size_t kPtKeyCount = 52;

struct PlayerField {
  PlayerEntity entity;
  std::string_view name;
};

extern const std::array<PlayerField, kPtKeyCount> kPlayerFields;

struct PtKeys {
  std::array<OptKey, kPtKeyCount> keys{};

  const OptKey& operator[](PtKey key) const { return keys[static_cast<size_t>(key)]; }
  // Against the pawn and controller serializers; a missing serializer leaves its keys absent.
  static PtKeys resolve(const ParserState& state);
};

// The lane-trooper fields, in key order.
enum class TkKey : uint8_t {
  Health, MaxHealth, TeamNum, Lane, LifeState, OffsetX, OffsetY, OffsetZ, CellX, CellY, CellZ,
};
inline constexpr size_t kTkKeyCount = 11;
extern const std::array<std::string_view, kTkKeyCount> kTrooperFields;

struct TkKeys {
  std::array<OptKey, kTkKeyCount> keys{};

  const OptKey& operator[](TkKey key) const { return keys[static_cast<size_t>(key)]; }
  // Against CNPC_Trooper, or CNPC_TrooperBoss when the demo has no plain trooper class; one set
  // serves both classes.
  static TkKeys resolve(const ParserState& state);
};

// A weapon class whose serializer has all three fields.
struct WeaponAmmoKeys {
  FieldKey owner;         // m_hOwnerEntity
  FieldKey ability_slot;  // m_eAbilitySlot
  FieldKey ammo_fraction; // m_flAmmoFrac
};

using AmmoKeys = absl::flat_hash_map<std::string, WeaponAmmoKeys>;
// Every class of the state whose serializer resolves the three weapon fields.
AmmoKeys resolve_ammo_keys(const ParserState& state);

struct GameRulesKeys {
  OptKey paused;           // m_pGameRules.m_bGamePaused
  OptKey next_midboss;     // m_pGameRules.m_tNextMidBossSpawnTime

  static GameRulesKeys resolve(const ParserState& state);
};

// The keys of one request, shared read-only by every collection call.
struct SnapshotKeys {
  PtKeys player;
  GameRulesKeys game_rules;
  TkKeys trooper;
  AmmoKeys ammo;  // empty unless player rows are requested

  static SnapshotKeys resolve(const ParserState& state, const SnapshotKinds& kinds);
};

// The classes a snapshot pass asks the decoder to keep for the requested kinds.
EntityClassSet snapshot_class_set(const SnapshotKinds& kinds, const AmmoKeys& ammo);

}  // namespace vesk::snapshots
