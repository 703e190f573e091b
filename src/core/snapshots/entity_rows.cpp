/*
 * Reads the snapshot values that need their own decoding rules from a tick's entities. scan_ammo()
 * maps each weapon owner to the ammunition fraction of its slot-21 weapon, and clears the value
 * when an owner has more than one such weapon. The row readers pick the first game-rules entity
 * for the world row and keep only live, active troopers. Two local helpers normalise integer
 * fields stored in any of four integer types; ability slots stored as unsigned values are
 * zigzag-decoded.
 */
#include "core/snapshots/entity_rows.h"

#include <cmath>

#include "core/trackers/game_rules_proxy.h"
#include "core/trackers/position.h"

namespace vesk::snapshots {

namespace {

using zentrel::entity::field_value::FieldValue;

// The ability slot as the game stores it: signed as is, unsigned zigzag-coded.
std::optional<int64_t> ability_slot(const FieldValue* v) {
  if (!v) return std::nullopt;
  if (const auto* x = v->get_if<int32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return *x;
  // Zigzag maps 0, 1, 2, 3 to 0, -1, 1, -2, so 42 decodes to 21.
  const auto zigzag = [](uint64_t u) { return static_cast<int64_t>((u >> 1) ^ (0 - (u & 1))); };
  // The 32-bit case keeps only the low 32 bits of the result and sign-extends them as int32.
  if (const auto* x = v->get_if<uint32_t>()) return static_cast<int32_t>(static_cast<uint32_t>(zigzag(*x)));
  if (const auto* x = v->get_if<uint64_t>()) return zigzag(*x);
  return std::nullopt;
}

std::optional<int64_t> integer(const FieldValue* v) {
  if (!v) return std::nullopt;
  if (const auto* x = v->get_if<int32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return *x;
  if (const auto* x = v->get_if<uint32_t>()) return static_cast<int64_t>(*x);
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<int64_t>(*x);
  return std::nullopt;
}

// Takes the key at `x` and the two after it as the x, y and z keys, so the three axis members must
// sit next to each other in TkKey order.
position::AxisKeys axis(const TkKeys& keys, TkKey x) {
  const auto first = static_cast<size_t>(x);
  return {keys.keys[first], keys.keys[first + 1], keys.keys[first + 2]};
}

}  // namespace

void scan_ammo(const ParserState& state, const AmmoKeys& keys, AmmoByOwner& out) {
  // When no weapon class has keys, the map is left empty and no slot is scanned.
  out.clear();
  if (keys.empty()) return;
  for (const auto& slot : state.entities.slots()) {
    if (!slot || slot->fields.empty()) continue;
    const auto found = keys.find(*slot->class_name);
    if (found == keys.end()) continue;
    const WeaponAmmoKeys& weapon = found->second;
    // A missing slot field or one of another type gives none, which never equals 21, so that
    // weapon is skipped.
    if (ability_slot(slot->field_value(weapon.ability_slot)) != kAmmoAbilitySlot) continue;
    const auto owner = slot->get_handle(weapon.owner);
    if (!owner) continue;
    std::optional<float> fraction;
    if (const FieldValue* v = slot->field_value(weapon.ammo_fraction)) {
      // Only a finite, non-negative float becomes the fraction; any other value leaves it empty,
      // but the owner is still entered.
      if (const auto* f = v->get_if<float>(); f && std::isfinite(*f) && !(*f < 0.0f)) fraction = *f;
    }
    const auto [entry, inserted] = out.try_emplace(*owner, fraction);
    // A second slot-21 weapon for the same owner empties the value, and any further ones keep it
    // empty.
    if (!inserted) entry->second.reset();
  }
}

std::optional<uint64_t> steam_id(const Entity& controller, const OptKey& key) {
  const FieldValue* v = controller.field_value(key);
  const auto* id = v ? v->get_if<uint64_t>() : nullptr;
  // A field of another type, an absent field and a zero value all give none.
  if (!id || *id == 0) return std::nullopt;
  return *id;
}

int64_t max_health(const PlayerPair& player, const PtKeys& keys) {
  // The pawn's value is used as stored, with no check of its own, whenever the controller's value
  // is zero or negative.
  const int64_t from_controller = player.controller->get_i64(keys[PtKey::ControllerMaxHealth]);
  return from_controller > 0 ? from_controller : player.pawn->get_i64(keys[PtKey::PawnMaxHealth]);
}

std::optional<WorldRow> read_world_row(const ParserState& state, const GameRulesKeys& keys) {
  const Entity* rules = trackers::game_rules_proxy(state.entities.slots());
  if (!rules) return std::nullopt;
  WorldRow row;
  // is_paused is read only when the entity has fields, while next_midboss is read either way; a
  // field of another type keeps the default.
  if (!rules->fields.empty()) {
    const FieldValue* paused = rules->field_value(keys.paused);
    if (const auto* b = paused ? paused->get_if<bool>() : nullptr) row.is_paused = *b;
  }
  const FieldValue* next = rules->field_value(keys.next_midboss);
  if (const auto* f = next ? next->get_if<float>() : nullptr) row.next_midboss = *f;
  return row;
}

std::optional<TrooperRow> read_trooper_row(const Entity& entity, const TkKeys& keys) {
  // Inactive entities are rejected before the class check, even if they are troopers.
  if (!entity.active) return std::nullopt;
  const char* type = nullptr;
  if (*entity.class_name == kTrooperBossClass) {
    type = "trooper_boss";
  } else if (*entity.class_name == kTrooperClass) {
    type = "trooper";
  } else {
    return std::nullopt;
  }
  if (!keys[TkKey::MaxHealth] || entity.fields.empty()) return std::nullopt;
  const auto max = integer(entity.field_value(keys[TkKey::MaxHealth]));
  // A max health that is missing, not an integer, or zero means no row is made.
  if (!max || *max == 0) return std::nullopt;
  // Only an integer life state other than 0 rejects the trooper; a missing life state or one of
  // another type lets it through.
  if (const auto life = integer(entity.field_value(keys[TkKey::LifeState])); life && *life != 0)
    return std::nullopt;
  TrooperRow row{type};
  row.team_num = entity.get_i64(keys[TkKey::TeamNum]);
  row.lane = entity.get_i64(keys[TkKey::Lane]);
  row.health = entity.get_i64(keys[TkKey::Health]);
  row.max_health = *max;
  row.position = position::world_position(entity, axis(keys, TkKey::CellX), axis(keys, TkKey::OffsetX));
  // The entity index alone becomes the id; other parts of the entity id are dropped.
  row.entity_id = static_cast<int32_t>(entity.id.index);
  return row;
}

}  // namespace vesk::snapshots
