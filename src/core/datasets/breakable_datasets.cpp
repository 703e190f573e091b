/*
 * Tracks breakable props through the entity change list. resolve finds the prop class's field
 * keys. Each collect first drops candidates that re-entered. It then refreshes the last known
 * subclass, team and position of every touched prop that is not a candidate. Finally it turns
 * leaves, and deletions that empty the slot, into candidates stamped with the tick. frame sorts
 * the remaining candidates and writes one "broken" row for each, naming subclasses from the given
 * map.
 */
#include "core/datasets/breakable_datasets.h"

#include <algorithm>
#include <tuple>

namespace vesk::datasets {

namespace {

using zentrel::entity::entities::Entity;
using zentrel::entity::entities::EntityChangeKind;

}  // namespace

void BreakableTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  const auto* prop = serializers.find(kBreakableClass);
  // Without a prop serializer the keys stay unresolved.
  if (prop == nullptr) return;
  subclass_ = prop->resolve_field_key("m_nSubclassID");
  team_ = prop->resolve_field_key("m_iTeamNum");
  for (size_t axis = 0; axis < 3; ++axis) {
    cells_[axis] = prop->resolve_field_key(position::kCellFields[axis]);
    offsets_[axis] = prop->resolve_field_key(position::kOffsetFields[axis]);
  }
}

// Only props already seen with a state can become candidates; an unknown id is ignored.
void BreakableTracker::leave(EntityId id, int32_t tick) {
  const auto known = states_.find(id);
  if (known == states_.end()) return;
  // try_emplace keeps the earlier leave tick if the prop is already a candidate.
  candidates_.try_emplace(id, Candidate{tick, known->second});
  states_.erase(known);
}

void BreakableTracker::collect(const zentrel::playback::ParserState& state) {
  const auto& changes = state.entities.changes();
  const auto is_prop = [](const auto& change) {
    return change.class_name && std::string_view(*change.class_name) == kBreakableClass;
  };
  // Re-entries are cleared before the touched pass, so a returning prop is refreshed in the same
  // tick instead of being skipped as a candidate.
  for (const auto& change : changes)
    if (is_prop(change) && change.kind == EntityChangeKind::Entered) candidates_.erase(change.id);

  for (const uint32_t index : state.entities.touched()) {
    const Entity* prop = usable_entity(state, index);
    if (prop == nullptr || !is_class(*prop, kBreakableClass)) continue;
    const EntityId id{index, prop->id.serial};
    // Candidates are not refreshed, so a prop keeps the state it had when it left.
    if (candidates_.contains(id)) continue;
    states_.insert_or_assign(id, Known{prop->get_u32(subclass_), prop->get_i64(team_),
                                       position::world_position(*prop, cells_, offsets_)});
  }

  // Leaves are applied after the refresh, so the stored state includes this tick's last update.
  for (const auto& change : changes) {
    if (!is_prop(change)) continue;
    if (change.kind == EntityChangeKind::Left) {
      leave(change.id, state.tick);
    } else if (change.kind == EntityChangeKind::Deleted) {
      const Entity* now = usable_entity(state, change.id.index);
      // A deletion that leaves the slot empty counts as a leave.
      if (now == nullptr) {
        leave(change.id, state.tick);
      } else if (now->id.serial != change.id.serial) {
        states_.erase(change.id);  // replaced in its slot: forgotten, not broken
      }
    }
  }
}

std::vector<Column> BreakableTracker::frame(
    const absl::flat_hash_map<uint32_t, std::string>& names) && {
  // Copied into a vector because the hash map has no stable order. Sorting by tick, index and
  // serial makes the output deterministic.
  std::vector<std::pair<EntityId, Candidate>> broken(candidates_.begin(), candidates_.end());
  std::sort(broken.begin(), broken.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.tick, a.first.index, a.first.serial) <
           std::tie(b.second.tick, b.first.index, b.first.serial);
  });
  Values<int32_t> tick, entity_id;
  Strings event, subclass_name;
  Values<uint32_t> serial, subclass_id;
  Values<int64_t> team;
  Values<float> x, y, z;
  for (const auto& [id, candidate] : broken) {
    const Known& known = candidate.state;
    tick.push(candidate.tick);
    event.push("broken");
    entity_id.push(static_cast<int32_t>(id.index));
    serial.push(id.serial);
    subclass_id.push(known.subclass_id);
    const auto name = names.find(known.subclass_id);
    // Subclass ids missing from the name map are written as BREAKABLE_NOT_FOUND.
    subclass_name.push(name == names.end() ? kBreakableNotFound : std::string_view(name->second));
    team.push(known.team);
    x.push(known.position[0]);
    y.push(known.position[1]);
    z.push(known.position[2]);
  }
  return named_columns<kBreakablesColumns>(std::move(tick), std::move(event), std::move(entity_id),
                                           std::move(serial), std::move(subclass_id),
                                           std::move(subclass_name), std::move(team), std::move(x),
                                           std::move(y), std::move(z));
}

}  // namespace vesk::datasets
