// The pawn hero map of a load pass: entity index of every player pawn seen with a nonzero hero id
// to that id. Entries are added or replaced, never removed, so an index keeps the last hero seen
// there; the load-pass datasets turn pawn indices and handles into hero ids through it.
#pragma once

#include <cstdint>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::datasets {

using zentrel::entity::field_path::FieldKey;

inline constexpr std::string_view kPlayerPawn = "CCitadelPlayerPawn";
inline constexpr std::string_view kPlayerController = "CCitadelPlayerController";

// The pawn's hero-id key (the spawned hero's, or the hero component's own on older builds).
std::optional<FieldKey> resolve_pawn_hero_key(const zentrel::entity::serializers::Serializer& pawn);

// The entity at an index when the index is usable: not negative, inside the slots, and the slot
// holds an entity (active or not).
const zentrel::entity::entities::Entity* usable_entity(const zentrel::playback::ParserState& state,
                                                       int64_t index);
// Whether the entity's class name is exactly `name`.
bool is_class(const zentrel::entity::entities::Entity& entity, std::string_view name);

// The player controller at an index with its hero id: `controller` is null unless the slot holds a
// player controller with fields and a nonzero hero id under `hero_key`.
struct ControllerHero {
  const zentrel::entity::entities::Entity* controller = nullptr;
  int64_t hero = 0;
};
ControllerHero controller_hero(const zentrel::playback::ParserState& state, int64_t index,
                               std::optional<FieldKey> hero_key);

class PawnHeroes {
 public:
  // The first call walks every slot, later calls the tick's touched indices.
  void update(const zentrel::playback::ParserState& state, std::optional<FieldKey> hero_key);
  std::optional<int64_t> find(int32_t index) const {
    const auto it = by_index_.find(index);
    if (it == by_index_.end()) return std::nullopt;
    return it->second;
  }
  int64_t hero_or_zero(int32_t index) const { return find(index).value_or(0); }
  size_t size() const { return by_index_.size(); }
  // The lowest pawn index holding the hero: a fixed choice when several do.
  std::optional<int32_t> lowest_index_of(int64_t hero) const {
    std::optional<int32_t> lowest;
    for (const auto& [index, id] : by_index_)
      if (id == hero && (!lowest || index < *lowest)) lowest = index;
    return lowest;
  }

 private:
  void take(const zentrel::playback::ParserState& state, int64_t index,
            std::optional<FieldKey> hero_key);

  absl::flat_hash_map<int32_t, int64_t> by_index_;
  bool initialised_ = false;
};

}  // namespace vesk::datasets
