/*
 * Finds entities by index, checks their class and reads hero ids from player controllers and
 * pawns. PawnHeroes::update fills the pawn map with a scan of every slot on its first call, then
 * only the touched indices of each later tick.
 */
#include "core/datasets/pawn_heroes.h"

#include "core/trackers/entity_ids.h"
#include "core/trackers/heroes.h"

namespace vesk::datasets {

using zentrel::entity::entities::Entity;

std::optional<FieldKey> resolve_pawn_hero_key(const zentrel::entity::serializers::Serializer& pawn) {
  return heroes::resolve_pawn_hero_id_key(pawn);
}

const Entity* usable_entity(const zentrel::playback::ParserState& state, int64_t index) {
  // Negative indices and indices above INT32_MAX give null, so the int32_t and uint32_t casts made
  // on an accepted index cannot wrap.
  if (index < 0 || index > INT32_MAX) return nullptr;
  return state.entities.get(static_cast<uint32_t>(index));
}

bool is_class(const Entity& entity, std::string_view name) {
  return entity.class_name && std::string_view(*entity.class_name) == name;
}

ControllerHero controller_hero(const zentrel::playback::ParserState& state, int64_t index,
                               std::optional<FieldKey> hero_key) {
  const Entity* controller = usable_entity(state, index);
  if (controller == nullptr || !is_class(*controller, kPlayerController) || controller->fields.empty())
    return {};
  const auto hero = trackers::read_id64(*controller, hero_key);
  // A hero id of 0 counts as no hero, the same as an unreadable field.
  if (!hero || *hero == 0) return {};
  return {controller, *hero};
}

void PawnHeroes::take(const zentrel::playback::ParserState& state, int64_t index,
                      std::optional<FieldKey> hero_key) {
  const Entity* pawn = usable_entity(state, index);
  // A missing key, a non-pawn or an entity with no fields leaves any earlier entry for this index
  // unchanged.
  if (pawn == nullptr || !is_class(*pawn, kPlayerPawn) || !hero_key || pawn->fields.empty()) return;
  const auto hero = trackers::read_id64(*pawn, hero_key);
  // insert_or_assign keeps the newest hero for a reused index; a zero or missing id never clears
  // an older entry.
  if (hero && *hero != 0) by_index_.insert_or_assign(static_cast<int32_t>(index), *hero);
}

void PawnHeroes::update(const zentrel::playback::ParserState& state,
                        std::optional<FieldKey> hero_key) {
  if (!initialised_) {
    // The first pass walks every slot, so pawns that already existed before this pass are mapped
    // too.
    const size_t count = state.entities.slots().size();
    for (size_t index = 0; index < count; ++index) take(state, static_cast<int64_t>(index), hero_key);
    initialised_ = true;
    return;
  }
  for (const uint32_t index : state.entities.touched()) take(state, index, hero_key);
}

}  // namespace vesk::datasets
