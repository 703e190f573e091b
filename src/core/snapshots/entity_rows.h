// Which entities of a tick's decoder state make snapshot rows, and the few values whose reading
// rule differs from the plain typed getters. The column tables read everything else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "core/snapshots/keys.h"
#include "zentrel/entity/entity.h"

namespace vesk::snapshots {

using zentrel::entity::entities::Entity;

// The ability slot of the weapon whose ammunition a player row shows.
inline constexpr int64_t kAmmoAbilitySlot = 21;

// Owner handle to the ammunition fraction of its slot-21 weapon; no value when unusable or when
// the owner has more than one such weapon.
using AmmoByOwner = absl::flat_hash_map<uint32_t, std::optional<float>>;

// Refills `out` (emptied first, capacity kept) from every kept weapon of the tick.
void scan_ammo(const ParserState& state, const AmmoKeys& keys, AmmoByOwner& out);

// A player of the tick: a controller and the pawn its m_hPawn handle names.
struct PlayerPair {
  const Entity* controller;
  const Entity* pawn;
  uint32_t pawn_handle;
};

// Calls `row(PlayerPair)` for every controller, in entity-index order, whose pawn handle names a
// kept pawn with a nonzero hero id.
template <class F>
void for_each_player(const ParserState& state, const PtKeys& keys, F&& row) {
  const OptKey& pawn_key = keys[PtKey::Pawn];
  if (!pawn_key) return;
  const auto& slots = state.entities.slots();
  for (const auto& slot : slots) {
    if (!slot || *slot->class_name != kControllerClass || slot->fields.empty()) continue;
    const auto handle = slot->get_handle(pawn_key);
    if (!handle) continue;
    const Entity* pawn = state.entities.get(*handle & 0x3FFF);
    if (!pawn || *pawn->class_name != kPawnClass) continue;
    if (pawn->get_i64(keys[PtKey::HeroId]) == 0) continue;
    row(PlayerPair{&*slot, pawn, *handle});
  }
}

// The steam id when stored as a nonzero unsigned 64-bit value.
std::optional<uint64_t> steam_id(const Entity& controller, const OptKey& key);
// The controller's max health when above 0, otherwise the pawn's.
int64_t max_health(const PlayerPair& player, const PtKeys& keys);

struct WorldRow {
  bool is_paused = false;
  float next_midboss = 0.0f;
};
// The row of the first game-rules entity; none when the tick has no such entity.
std::optional<WorldRow> read_world_row(const ParserState& state, const GameRulesKeys& keys);

struct TrooperRow {
  const char* trooper_type;  // "trooper" or "trooper_boss"
  int64_t team_num = 0;
  int64_t lane = 0;
  int64_t health = 0;
  int64_t max_health = 0;
  std::array<float, 3> position{};
  int32_t entity_id = 0;
};

// The row of an active lane trooper with a nonzero max health that is alive (or has no
// integer life state); none otherwise.
std::optional<TrooperRow> read_trooper_row(const Entity& entity, const TkKeys& keys);

// Calls `row(TrooperRow)` for every trooper of the tick that makes a row, in entity-index order.
template <class F>
void for_each_trooper(const ParserState& state, const TkKeys& keys, F&& row) {
  for (const auto& slot : state.entities.slots()) {
    if (!slot) continue;
    if (auto read = read_trooper_row(*slot, keys)) row(*read);
  }
}

}  // namespace vesk::snapshots
