// The hero of the player in a player slot, which game messages name instead of an entity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_path.h"

namespace vesk::heroes {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_path::FieldKey;

// The hero id held by the "CCitadelPlayerController" at entity index slot + 1 under `hero_id`
// (a key resolved on that class), or 0 when the slot, the controller or the value is missing.
int64_t hero_id_for_player_slot(std::span<const std::optional<Entity>> slots,
                                std::optional<int32_t> player_slot,
                                std::optional<FieldKey> hero_id);

}  // namespace vesk::heroes
