/*
 * Finds a player's hero id in two ways: through the controller entity that sits one index past a
 * player slot, or, for pawns, through whichever of two field names the serializer resolves.
 */
#include "core/trackers/heroes.h"

#include <limits>
#include <string_view>

namespace vesk::heroes {

std::optional<FieldKey> resolve_pawn_hero_id_key(const Serializer& pawn) {
  if (auto key = pawn.resolve_field_key(kPawnHeroIdField)) return key;
  return pawn.resolve_field_key(kPawnHeroIdFieldOlder);
}

int64_t hero_id_for_player_slot(std::span<const std::optional<Entity>> slots,
                                std::optional<int32_t> player_slot,
                                std::optional<FieldKey> hero_id) {
  // Absent, negative and INT32_MAX slots give 0. Otherwise slot 0 reads entity index 1 and slot 3
  // reads index 4.
  if (!player_slot || *player_slot < 0 || *player_slot == std::numeric_limits<int32_t>::max())
    return 0;
  const size_t index = static_cast<size_t>(*player_slot) + 1;  // slot n is the entity at n + 1
  if (index >= slots.size() || !slots[index]) return 0;
  const Entity& controller = *slots[index];
  if (!controller.class_name || std::string_view(*controller.class_name) != "CCitadelPlayerController")
    return 0;
  if (!hero_id || controller.fields.empty()) return 0;
  const auto* v = controller.field_value(hero_id);
  if (!v) return 0;
  // Any of the four integer kinds is accepted. A uint64 above INT64_MAX becomes negative through
  // the cast.
  if (const auto* x = v->get_if<int32_t>()) return *x;
  if (const auto* x = v->get_if<uint32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return *x;
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<int64_t>(*x);
  return 0;
}

}  // namespace vesk::heroes
