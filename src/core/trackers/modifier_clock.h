// Game time: seconds on the server's simulation clock without the paused time, which the
// modifier entries stamp their times in. The demo does not carry that clock as one field, so it is
// worked out from the entities: the largest tick base among the player controllers that own a
// player pawn (or, when none of them carries one, among all player controllers), less the game
// rules' total paused ticks, times the tick interval.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::modifier_state {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_path::FieldKey;

struct ModifierClock {
  std::optional<FieldKey> tick_base;           // CCitadelPlayerController.m_nTickBase
  std::optional<FieldKey> hero_pawn;           // CCitadelPlayerController.m_hHeroPawn
  std::optional<FieldKey> pawn;                // CCitadelPlayerController.m_hPawn
  std::optional<FieldKey> total_paused_ticks;  // CCitadelGameRulesProxy.m_pGameRules.m_nTotalPausedTicks

  // The keys on the installed serializers; names or classes that do not exist leave theirs absent.
  static ModifierClock resolve(const zentrel::entity::serializers::SerializerContainer& serializers);

  // The game time of the state, or none when anything it needs is missing or unusable.
  std::optional<float> game_time(const zentrel::playback::ParserState& state) const;
  // The same over entity slots and a tick interval: the controllers' largest tick base (those
  // owning a player pawn; without any such tick base, every player controller's), the first
  // game rules' paused ticks, then the arithmetic.
  std::optional<float> time_from_entities(std::span<const std::optional<Entity>> slots,
                                          float tick_interval) const;
  // The controller filter: its hero-pawn handle, or else its pawn handle, names a slot holding a
  // "CCitadelPlayerPawn" (active or not).
  bool owns_player_pawn(const Entity& controller, std::span<const std::optional<Entity>> slots) const;
};

}  // namespace vesk::modifier_state
