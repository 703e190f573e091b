/*
 * Builds urn event rows from two sources on each collect: first the active-modifiers string table,
 * for pick-ups, drops and returns, then the return-trigger entities, for delivery points switching
 * on and off. resolve must run first so the position, disabled and team keys are set. The modifier
 * part is driven by table entries: entry_serials_ ties each entry index to the urn modifier serial
 * last seen there. carried_ and carry_counts_ track which hero carries through how many modifiers,
 * so a hero makes one pick-up row and one drop row. delivered_ and last_returned_ keep a delivery
 * from counting twice.
 */
#include "core/datasets/urn_datasets.h"

#include <algorithm>

#include "core/trackers/entity_ids.h"
#include "core/trackers/modifier_state.h"
#include "proto/wire/message.h"

namespace vesk::datasets {

namespace {

using vesk_proto::proto::CModifierTableEntry;
using zentrel::entity::entities::Entity;

// A parent handle with this value names no pawn, and the entry is skipped.
constexpr uint32_t kNoEntity = 0xFFFFFF;
// The entry_type value that marks a modifier removal.
constexpr int32_t kRemoval = 2;
// Makes the first delivery always pass the debounce: tick minus -999 is at least 65 for any tick
// of -934 or later.
constexpr int32_t kNeverReturned = -999;

void resolve_position(const zentrel::entity::serializers::Serializer* serializer,
                      position::AxisKeys& cells, position::AxisKeys& offsets) {
  // A missing serializer leaves the keys at their defaults.
  if (serializer == nullptr) return;
  for (size_t axis = 0; axis < 3; ++axis) {
    cells[axis] = serializer->resolve_field_key(position::kCellFields[axis]);
    offsets[axis] = serializer->resolve_field_key(position::kOffsetFields[axis]);
  }
}

}  // namespace

void UrnTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  resolve_position(serializers.find(kPlayerPawn), pawn_cells_, pawn_offsets_);
  const auto* trigger = serializers.find(kReturnTrigger);
  resolve_position(trigger, trigger_cells_, trigger_offsets_);
  if (trigger != nullptr) {
    disabled_ = trigger->resolve_field_key("m_bDisabled");
    team_ = trigger->resolve_field_key("m_iTeamNum");
  }
}

void UrnTracker::add_row(int32_t tick, std::string_view event, int64_t hero, int64_t team,
                         const std::array<float, 3>& position) {
  tick_.push(tick);
  event_.push(event);
  hero_id_.push(hero);
  team_num_.push(team);
  x_.push(position[0]);
  y_.push(position[1]);
  z_.push(position[2]);
}

std::array<float, 3> UrnTracker::pawn_position(const zentrel::playback::ParserState& state,
                                               std::optional<int32_t> index) const {
  // Returns zeros when there is no index or no usable entity in that slot.
  const Entity* pawn = index ? usable_entity(state, *index) : nullptr;
  if (pawn == nullptr) return {0.0f, 0.0f, 0.0f};
  return position::world_position(*pawn, pawn_cells_, pawn_offsets_);
}

void UrnTracker::drop(const zentrel::playback::ParserState& state, const PawnHeroes& heroes,
                      int64_t hero) {
  const auto count = carry_counts_.find(hero);
  // A hero without a count gives -1 here, so the drop row is still emitted. For example, a count
  // of 2 becomes 1 with no row, and a count of 1 becomes 0 and emits "dropped".
  const int32_t left = (count == carry_counts_.end() ? 0 : count->second) - 1;
  if (left > 0) {
    count->second = left;
    return;
  }
  if (count != carry_counts_.end()) carry_counts_.erase(count);
  // The drop position is read from the hero's lowest pawn index. Team is 0 on hero rows.
  add_row(state.tick, "dropped", hero, 0, pawn_position(state, heroes.lowest_index_of(hero)));
}

void UrnTracker::modifiers(const zentrel::playback::ParserState& state, const PawnHeroes& heroes) {
  const auto* table = state.string_tables.find(modifier_state::kActiveModifiersTable);
  if (table == nullptr) return;
  // The changed list is copied, sorted and deduplicated, so each entry is read once, in ascending
  // index order.
  std::vector<uint32_t> changed = table->changed;
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  std::vector<uint32_t> lost;
  for (const uint32_t index : changed) {
    if (index >= table->entries.size()) continue;
    const auto& data = table->entries[index].user_data;
    if (!data || data->empty()) continue;
    const auto decoded = vesk_proto::wire::decode<CModifierTableEntry>(std::span<const uint8_t>(*data));
    if (!decoded || !decoded->serial_number) continue;
    const CModifierTableEntry& entry = *decoded;
    const uint32_t serial = *entry.serial_number;
    const bool removal = entry.entry_type == kRemoval;

    bool known = false;
    // If the same serial is still at this index, it is a known update, or a removal that ends the
    // mapping. A different serial means the entry now holds another modifier.
    if (const auto recorded = entry_serials_.find(index); recorded != entry_serials_.end()) {
      if (recorded->second == serial) {
        known = !removal;
        if (removal) entry_serials_.erase(recorded);
      } else {  // the entry was reused for another modifier
        // The old modifier is gone. Its drop is queued until after the loop, and its delivered
        // marker is cleared.
        lost.push_back(recorded->second);
        delivered_.erase(recorded->second);
        entry_serials_.erase(recorded);
      }
    }
    // Every removal ends here, recorded or not: it drops a carried urn and forgets its delivery.
    if (!known && removal) {
      if (const auto carried = carried_.find(serial); carried != carried_.end()) {
        const int64_t hero = carried->second;
        carried_.erase(carried);
        drop(state, heroes, hero);
      }
      delivered_.erase(serial);
      continue;
    }

    const bool carrying = entry.ability_subclass == kUrnCarryAbility;
    const bool delivery = entry.modifier_subclass == kUrnDeliveredModifier;
    // A non-urn modifier at this index ends any urn mapping the index had.
    if (!carrying && !delivery) {
      entry_serials_.erase(index);
      continue;
    }
    if (!entry.parent || static_cast<uint32_t>(*entry.parent) == kNoEntity) continue;
    // The pawn index is taken from the parent handle. A pawn without a hero is skipped, and its
    // serial is not recorded.
    const int32_t pawn = trackers::handle_index(static_cast<uint32_t>(*entry.parent));
    const auto hero = heroes.find(pawn);
    if (!hero) continue;
    const auto at = pawn_position(state, pawn);
    entry_serials_.insert_or_assign(index, serial);
    // A serial counts once, and only a hero's first carrying modifier emits "picked_up".
    if (carrying && !carried_.contains(serial)) {
      int32_t& count = carry_counts_[*hero];
      if (count == 0) add_row(state.tick, "picked_up", *hero, 0, at);
      ++count;
      carried_.emplace(serial, *hero);
    }
    // Each serial delivers at most once. Deliveries closer together than 65 ticks are merged. For
    // example, after a return at 1000, one at 1050 is suppressed but one at 1065 is emitted. A
    // suppressed delivery does not move the window.
    if (delivery && delivered_.insert(serial).second) {
      const auto last = last_returned_.find(*hero);
      const int32_t previous = last == last_returned_.end() ? kNeverReturned : last->second;
      if (static_cast<int64_t>(state.tick) - previous >= kReturnedDebounceTicks) {
        add_row(state.tick, "returned", *hero, 0, at);
        last_returned_.insert_or_assign(*hero, state.tick);
      }
    }
  }
  // The lost serials are handled after every entry of the call, and only those still carried drop.
  for (const uint32_t serial : lost) {
    const auto carried = carried_.find(serial);
    if (carried == carried_.end()) continue;
    const int64_t hero = carried->second;
    carried_.erase(carried);
    drop(state, heroes, hero);
  }
}

void UrnTracker::deliveries(const zentrel::playback::ParserState& state) {
  for (const uint32_t index : state.entities.touched()) {
    const Entity* trigger = usable_entity(state, index);
    if (trigger == nullptr || !is_class(*trigger, kReturnTrigger)) continue;
    const Delivery now{trigger->get_bool(disabled_), trigger->get_i64(team_)};
    const auto entity_id = static_cast<int32_t>(index);
    const auto last = deliveries_.find(entity_id);
    const bool seen = last != deliveries_.end();
    // A trigger makes rows only when its disabled flag or team changes.
    if (seen && last->second.disabled == now.disabled && last->second.team == now.team) continue;
    const bool was_enabled = seen && !last->second.disabled;
    deliveries_.insert_or_assign(entity_id, now);
    const auto at = position::world_position(*trigger, trigger_cells_, trigger_offsets_);
    if (now.disabled) {
      // "delivery_inactive" needs a previously enabled state, so a trigger first seen disabled
      // makes no row.
      if (was_enabled) add_row(state.tick, "delivery_inactive", 0, now.team, at);
    } else if (now.team != 0) {
      add_row(state.tick, "delivery_active", 0, now.team, at);
    }
  }
}

void UrnTracker::collect(const zentrel::playback::ParserState& state, const PawnHeroes& heroes) {
  // Modifiers are read before triggers, so within a tick the hero rows come first.
  modifiers(state, heroes);
  deliveries(state);
}

std::vector<Column> UrnTracker::frame() && {
  // Moves the seven buffers out. named_columns checks them against kUrnColumns at compile time.
  return named_columns<kUrnColumns>(std::move(tick_), std::move(event_), std::move(hero_id_),
                                    std::move(team_num_), std::move(x_), std::move(y_),
                                    std::move(z_));
}

}  // namespace vesk::datasets
