/*
 * Collects the ability_upgrades and ability_ticks datasets. UpgradeSlotKeys and AbilityKeys
 * resolve field keys from serializers. The trackers then visit only the entities touched in each
 * tick and keep the last state per entity, and per slot for upgrades. A row is appended only when
 * that state changes. frame() moves the buffered columns out in schema order, which uses up the
 * tracker.
 */
#include "core/datasets/ability_datasets.h"

#include <cstdio>
#include <string_view>

#include "core/trackers/entity_ids.h"

namespace vesk::datasets {

namespace {

using zentrel::entity::entities::Entity;

}  // namespace

UpgradeSlotKeys UpgradeSlotKeys::resolve(const zentrel::entity::serializers::Serializer& controller) {
  UpgradeSlotKeys keys;
  // Slot paths use a four-digit zero-padded index: slot 3 gives
  // m_PlayerDataGlobal.m_vecAbilityUpgradeState.0003.m_ItemID. A path that does not resolve leaves
  // that slot's key empty.
  for (size_t i = 0; i < kUpgradeSlots; ++i) {
    // 96 bytes hold the longer m_nUpgradeInfo path with room to spare; snprintf truncates rather
    // than writing past the buffer.
    char name[96];
    std::snprintf(name, sizeof name, "m_PlayerDataGlobal.m_vecAbilityUpgradeState.%04zu.m_ItemID", i);
    keys.item[i] = controller.resolve_field_key(name);
    std::snprintf(name, sizeof name,
                  "m_PlayerDataGlobal.m_vecAbilityUpgradeState.%04zu.m_nUpgradeInfo", i);
    keys.upgrade[i] = controller.resolve_field_key(name);
  }
  return keys;
}

int32_t upgrade_value(const Entity& controller, std::optional<FieldKey> key) {
  const auto* value = controller.field_value(key);
  // A missing field reads as 0, which collect treats the same as no upgrade.
  if (value == nullptr) return 0;
  // Every integer width keeps only the bits above bit 16. Signed values shift arithmetically, and
  // 64-bit values are cut to 32 bits after the shift.
  if (const auto* v = value->get_if<int32_t>()) return *v >> 17;
  if (const auto* v = value->get_if<uint32_t>()) return static_cast<int32_t>(*v >> 17);
  if (const auto* v = value->get_if<int64_t>()) return static_cast<int32_t>(static_cast<uint64_t>(*v >> 17));
  if (const auto* v = value->get_if<uint64_t>()) return static_cast<int32_t>(*v >> 17);
  return 0;
}

void AbilityUpgradeTracker::collect(const zentrel::playback::ParserState& state,
                                    std::optional<FieldKey> hero_key, const UpgradeSlotKeys& slots) {
  // Without the controller hero key no hero can be attached to a row, so nothing is collected.
  if (!hero_key) return;
  for (const uint32_t index : state.entities.touched()) {
    const auto [controller, hero] = controller_hero(state, index, hero_key);
    // Touched entities that yield no controller are skipped.
    if (controller == nullptr) continue;
    for (uint32_t i = 0; i < kUpgradeSlots; ++i) {
      if (!slots.item[i]) continue;
      const auto item = trackers::read_id32(*controller, slots.item[i]);
      // Slots with an empty key, no readable id or item id 0 never produce rows.
      if (!item || *item == 0) continue;
      const int32_t value = upgrade_value(*controller, slots.upgrade[i]);
      // The last value is keyed by entity index and slot and starts at 0, so the first nonzero
      // value of a slot counts as a rise.
      auto [it, inserted] = last_.try_emplace({static_cast<int32_t>(index), i}, 0);
      const int32_t previous = it->second;
      if (value == previous) continue;
      it->second = value;
      // Only rises emit rows. A drop just lowers the stored value, so a later rise back to the old
      // value is reported again.
      if (value > previous) {
        tick_.push(state.tick);
        hero_id_.push(hero);
        ability_id_.push(*item);
        // Tier is the number of set bits minus one: value 7 (0b111) has three set bits and gives
        // tier 2.
        tier_.push(std::popcount(static_cast<uint32_t>(value)) - 1);
      }
    }
  }
}

std::vector<Column> AbilityUpgradeTracker::frame() && {
  return named_columns<kAbilityUpgradesColumns>(std::move(tick_), std::move(hero_id_),
                                                std::move(ability_id_), std::move(tier_));
}

AbilityKeys AbilityKeys::resolve(const zentrel::entity::serializers::Serializer* ability) {
  // A class with no serializer gets all eight keys empty, which makes collect skip its entities.
  if (ability == nullptr) return {};
  const auto key = [&](std::string_view name) { return ability->resolve_field_key(name); };
  // Aggregate order must match the AbilityKeys members, from subclass_id through owner.
  return {key("m_nSubclassID"),       key("m_eAbilitySlot"),         key("m_flCooldownStart"),
          key("m_flCooldownEnd"),     key("m_iRemainingCharges"),    key("m_flChargeRechargeStart"),
          key("m_flChargeRechargeEnd"), key("m_hOwnerEntity")};
}

const AbilityKeys& AbilityTickTracker::keys_of(const zentrel::playback::ParserState& state,
                                               const std::string& name) {
  auto it = keys_.find(name);
  // Keys are cached per class name, including failed lookups, so each class's serializer is
  // searched only once.
  if (it == keys_.end()) it = keys_.emplace(name, AbilityKeys::resolve(state.serializers.find(name))).first;
  return it->second;
}

void AbilityTickTracker::collect(const zentrel::playback::ParserState& state,
                                 const PawnHeroes& heroes) {
  for (const uint32_t index : state.entities.touched()) {
    const Entity* ability = usable_entity(state, index);
    if (ability == nullptr || !ability->class_name) continue;
    const std::string& class_name = *ability->class_name;
    // Any class whose name contains "Ability" is treated as an ability entity.
    if (class_name.find("Ability") == std::string::npos) continue;
    const AbilityKeys& keys = keys_of(state, class_name);
    // Cooldown end, charges and owner keys are required. An entity with no fields yet is skipped,
    // which also keeps it out of last_.
    if (!keys.cooldown_end || !keys.remaining_charges || !keys.owner || ability->fields.empty())
      continue;
    const auto owner = trackers::read_id32(*ability, keys.owner);
    if (!owner) continue;
    // The owner handle is reduced to its entity index to look up the pawn's hero; hero 0 counts as
    // none.
    const auto hero = heroes.find(trackers::handle_index(*owner));
    if (!hero || *hero == 0) continue;

    const State now{ability->get_f32(keys.cooldown_start), ability->get_f32(keys.cooldown_end),
                    static_cast<int32_t>(ability->get_i64(keys.remaining_charges)),
                    ability->get_f32(keys.charge_recharge_start),
                    ability->get_f32(keys.charge_recharge_end)};
    auto [it, inserted] = last_.try_emplace(static_cast<int32_t>(index), now);
    // The first sighting of an entity always emits a row; later ticks emit only when a compared
    // value changes. A NaN field never compares equal, so it emits a row on every tick the entity
    // is touched.
    if (!inserted && it->second == now) continue;
    it->second = now;
    tick_.push(state.tick);
    hero_id_.push(*hero);
    ability_id_.push(ability->get_u32(keys.subclass_id));
    // A missing or unreadable slot is written as 0.
    slot_.push(static_cast<int32_t>(trackers::read_ability_slot(*ability, keys.slot).value_or(0)));
    cooldown_start_.push(now.cooldown_start);
    cooldown_end_.push(now.cooldown_end);
    remaining_charges_.push(now.remaining_charges);
    charge_recharge_start_.push(now.charge_recharge_start);
    charge_recharge_end_.push(now.charge_recharge_end);
  }
}

std::vector<Column> AbilityTickTracker::frame() && {
  return named_columns<kAbilityTicksColumns>(
      std::move(tick_), std::move(hero_id_), std::move(ability_id_), std::move(slot_),
      std::move(cooldown_start_), std::move(cooldown_end_), std::move(remaining_charges_),
      std::move(charge_recharge_start_), std::move(charge_recharge_end_));
}

}  // namespace vesk::datasets
