// The game-rules proxy of a tick. The game keeps one; every reader of the game rules takes the
// first slot, in index order, that holds the proxy class, active or not.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "zentrel/entity/entity.h"

namespace vesk::trackers {

inline constexpr std::string_view kGameRulesProxy = "CCitadelGameRulesProxy";

inline const zentrel::entity::entities::Entity* game_rules_proxy(
    std::span<const std::optional<zentrel::entity::entities::Entity>> slots) {
  for (const auto& slot : slots)
    if (slot && slot->class_name && *slot->class_name == kGameRulesProxy) return &*slot;
  return nullptr;
}

}  // namespace vesk::trackers
