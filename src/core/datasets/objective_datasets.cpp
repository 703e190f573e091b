/*
 * Builds the objectives and neutrals datasets from entity state. resolve looks up field keys once
 * from the serializers, collect then runs per tick over the touched entities, and frame moves the
 * gathered columns out. collect reads through keys_, so resolve must run before it. Each tracker
 * keeps last_ keyed by entity index and appends a row only when a unit's compared values differ
 * from those stored for that index. Entries are never erased, so a new unit in a reused index is
 * compared against the values of the one before it.
 */
#include "core/datasets/objective_datasets.h"

#include <bit>

namespace vesk::datasets {

namespace {

using zentrel::entity::entities::Entity;

// Reinterprets each coordinate as its raw bits so positions compare exactly: 0.0 and -0.0 count as
// different, and a NaN equals an identical NaN, unlike with float ==.
std::array<uint32_t, 3> bits_of(const std::array<float, 3>& position) {
  return {std::bit_cast<uint32_t>(position[0]), std::bit_cast<uint32_t>(position[1]),
          std::bit_cast<uint32_t>(position[2])};
}

}  // namespace

UnitKeys UnitKeys::resolve(const zentrel::entity::serializers::Serializer* unit) {
  UnitKeys keys;
  // A null serializer, as when find matched no class, returns keys whose optional fields are all
  // left empty.
  if (unit == nullptr) return keys;
  const auto key = [&](std::string_view name) { return unit->resolve_field_key(name); };
  keys.health = key("m_iHealth");
  keys.max_health = key("m_iMaxHealth");
  keys.team = key("m_iTeamNum");
  keys.lane = key("m_iLane");
  keys.phase = key("m_ePhase");
  keys.life_state = key("m_lifeState");
  // A position is read as a cell plus an offset on each axis, so both key sets are resolved for
  // all three axes.
  for (size_t axis = 0; axis < 3; ++axis) {
    keys.cells[axis] = key(position::kCellFields[axis]);
    keys.offsets[axis] = key(position::kOffsetFields[axis]);
  }
  return keys;
}

void ObjectiveTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  for (size_t i = 0; i < kObjectiveClasses.size(); ++i) {
    keys_[i] = UnitKeys::resolve(serializers.find(kObjectiveClasses[i].class_name));
    // The lane and phase keys are cleared for classes flagged without them, even when their
    // serializer has such a field.
    if (!kObjectiveClasses[i].has_lane) keys_[i].lane.reset();
    if (!kObjectiveClasses[i].has_phase) keys_[i].phase.reset();
  }
}

void ObjectiveTracker::collect(const zentrel::playback::ParserState& state) {
  for (const uint32_t index : state.entities.touched()) {
    const Entity* unit = usable_entity(state, index);
    if (unit == nullptr || !unit->class_name) continue;
    const std::string_view name = *unit->class_name;
    size_t kind = 0;
    while (kind < kObjectiveClasses.size() && kObjectiveClasses[kind].class_name != name) ++kind;
    if (kind == kObjectiveClasses.size()) continue;
    const UnitKeys& keys = keys_[kind];
    const Last now{unit->get_i64(keys.health), unit->get_i64(keys.max_health),
                   unit->get_i64(keys.phase)};
    // Units with zero max health are skipped before the change check, so they are never stored in
    // last_ and add no row.
    if (now.max_health == 0) continue;
    const auto entity_id = static_cast<int32_t>(index);
    // The first sighting of an index always adds a row; later sightings add one only when health,
    // max health or phase changed. Team, lane and position are not compared, so movement alone
    // adds no row.
    auto [it, inserted] = last_.try_emplace(entity_id, now);
    if (!inserted && it->second == now) continue;
    it->second = now;
    const auto position = position::world_position(*unit, keys.cells, keys.offsets);
    tick_.push(state.tick);
    type_.push(kObjectiveClasses[kind].objective_type);
    team_.push(unit->get_i64(keys.team));
    lane_.push(unit->get_i64(keys.lane));
    health_.push(now.health);
    max_health_.push(now.max_health);
    phase_.push(now.phase);
    x_.push(position[0]);
    y_.push(position[1]);
    z_.push(position[2]);
    entity_id_.push(entity_id);
  }
}

// Consumes the tracker: the columns are moved out, so this runs once, after the last collect.
std::vector<Column> ObjectiveTracker::frame() && {
  return named_columns<kObjectivesColumns>(std::move(tick_), std::move(type_), std::move(team_),
                                           std::move(lane_), std::move(health_),
                                           std::move(max_health_), std::move(phase_),
                                           std::move(x_), std::move(y_), std::move(z_),
                                           std::move(entity_id_));
}

void NeutralTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  keys_ = UnitKeys::resolve(serializers.find(kNeutralClass));
}

void NeutralTracker::collect(const zentrel::playback::ParserState& state) {
  for (const uint32_t index : state.entities.touched()) {
    const Entity* unit = usable_entity(state, index);
    if (unit == nullptr || !is_class(*unit, kNeutralClass)) continue;
    const int64_t max_health = unit->get_i64(keys_.max_health);
    if (max_health == 0) continue;
    // A life_state of 0 counts as alive; any other value counts as not alive.
    const bool alive = unit->get_i64(keys_.life_state) == 0;
    const auto position = position::world_position(*unit, keys_.cells, keys_.offsets);
    const Last now{alive, unit->get_i64(keys_.health), max_health, bits_of(position)};
    const auto entity_id = static_cast<int32_t>(index);
    // A first sighting is stored as is and goes straight to the alive check below.
    auto [it, inserted] = last_.try_emplace(entity_id, now);
    if (!inserted) {
      Last& last = it->second;
      // While the neutral stays dead, only a return to life counts as a change. While it stays
      // alive, a change in health, max health or the bit-exact position does.
      if (last.alive == alive &&
          (!alive || (last.health == now.health && last.max_health == now.max_health &&
                      last.position_bits == now.position_bits)))
        continue;
      last = now;
    }
    // A neutral that dies updates its state without a row.
    if (!alive) continue;
    tick_.push(state.tick);
    team_.push(unit->get_i64(keys_.team));
    health_.push(now.health);
    max_health_.push(now.max_health);
    x_.push(position[0]);
    y_.push(position[1]);
    z_.push(position[2]);
    entity_id_.push(entity_id);
  }
}

std::vector<Column> NeutralTracker::frame() && {
  return named_columns<kNeutralsColumns>(std::move(tick_), std::move(team_), std::move(health_),
                                         std::move(max_health_), std::move(x_), std::move(y_),
                                         std::move(z_), std::move(entity_id_));
}

}  // namespace vesk::datasets
