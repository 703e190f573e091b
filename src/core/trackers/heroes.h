// Hero lookups: the hero of the player in a player slot, which game messages name instead of an
// entity, and the field of a player pawn that holds its hero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"

namespace vesk::heroes {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_path::FieldKey;
using zentrel::entity::serializers::Serializer;

// The pawn's hero id. Builds before the spawned-hero struct (5186, 5506 and 10423 among the shared
// recordings) carry the same value directly on the hero component.
inline constexpr const char* kPawnHeroIdField = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID";
inline constexpr const char* kPawnHeroIdFieldOlder = "m_CCitadelHeroComponent.m_nHeroID";

// The key of the hero id on a "CCitadelPlayerPawn" serializer: kPawnHeroIdField, or
// kPawnHeroIdFieldOlder when the first does not resolve; none when neither does. Every reader of
// a pawn's hero resolves its key here.
std::optional<FieldKey> resolve_pawn_hero_id_key(const Serializer& pawn);

// The hero id held by the "CCitadelPlayerController" at entity index slot + 1 under `hero_id`
// (a key resolved on that class), or 0 when the slot, the controller or the value is missing.
int64_t hero_id_for_player_slot(std::span<const std::optional<Entity>> slots,
                                std::optional<int32_t> player_slot,
                                std::optional<FieldKey> hero_id);

}  // namespace vesk::heroes
