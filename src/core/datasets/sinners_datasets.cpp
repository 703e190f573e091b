/*
 * Keeps one row per event of the Sinner's Sacrifice machines, in twelve column buffers that
 * add_row fills together and frame() moves out. A tick is handled in a fixed order:
 * flush_unclaimed, then collect for the entity changes, then add_damage for each Damage message,
 * and finish once after the last tick. states_ holds each machine's last read state, keyed by
 * index and serial. pending_ holds the health decreases of the tick in pending_tick_ that no
 * Damage message has claimed yet. A message of that same tick erases its machine's entry. Whatever
 * is left becomes hit rows with hero 0 once a later tick starts, or in finish.
 */
#include "core/datasets/sinners_datasets.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

namespace vesk::datasets {

namespace {

using zentrel::entity::entities::Entity;
using zentrel::entity::entities::EntityChangeKind;

// Adds in 64 bits, then clamps to the int32 range, so the sum cannot wrap. For example,
// 2,147,483,000 plus 1,000 is 2,147,484,000, which clamps to 2,147,483,647.
int32_t saturating_add(int32_t a, int64_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// keys_ is indexed like kSinnersSacrificeClasses, so the class index that machine_class returns
// selects the right keys.
void SinnersSacrificeTracker::resolve(const zentrel::entity::serializers::SerializerContainer& serializers) {
  for (size_t i = 0; i < kSinnersSacrificeClasses.size(); ++i)
    keys_[i] = UnitKeys::resolve(serializers.find(kSinnersSacrificeClasses[i]));
}

// Checks the classes in list order and returns the first match, so the result is 0, 1 or none.
std::optional<size_t> SinnersSacrificeTracker::machine_class(const Entity& entity) const {
  for (size_t i = 0; i < kSinnersSacrificeClasses.size(); ++i)
    if (is_class(entity, kSinnersSacrificeClasses[i])) return i;
  return std::nullopt;
}

// Pushes to all twelve buffers on every call, which keeps the columns the same length. The entity
// index is narrowed to int32 to match the entity_id column.
void SinnersSacrificeTracker::add_row(int32_t tick, std::string_view event, EntityId id,
                                      int64_t attacker, int32_t damage, const State& state) {
  tick_.push(tick);
  event_.push(event);
  entity_id_.push(static_cast<int32_t>(id.index));
  serial_.push(id.serial);
  attacker_.push(attacker);
  damage_.push(damage);
  health_.push(state.health);
  max_health_.push(state.max_health);
  team_.push(state.team);
  x_.push(state.position[0]);
  y_.push(state.position[1]);
  z_.push(state.position[2]);
}

// The unclaimed decreases as "hit" rows at their tick, by entity index and serial.
void SinnersSacrificeTracker::drain_pending() {
  // Callers only come here with pending_tick_ set. The exchange also clears it, so a later flush
  // or finish does not drain an empty map again.
  const int32_t tick = *std::exchange(pending_tick_, std::nullopt);
  // The hash map's order is unspecified, so the hits are copied out and sorted by index, then
  // serial. For example, (5,2), (3,9), (5,1) come out as (3,9), (5,1), (5,2).
  std::vector<std::pair<EntityId, Pending>> hits(pending_.begin(), pending_.end());
  pending_.clear();
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.index, a.first.serial) < std::tie(b.first.index, b.first.serial);
  });
  // The hero is 0 because no message named one. The state is the one stored with the last decrease
  // of that tick.
  for (const auto& [id, hit] : hits) add_row(tick, "hit", id, 0, hit.damage, hit.state);
}

void SinnersSacrificeTracker::flush_unclaimed(int32_t tick) {
  // Decreases of the current tick are left alone, so Damage messages of this tick can still claim
  // them.
  if (pending_tick_ && *pending_tick_ != tick) drain_pending();
}

void SinnersSacrificeTracker::finish() {
  if (pending_tick_) drain_pending();
}

void SinnersSacrificeTracker::collect(const zentrel::playback::ParserState& state) {
  // A deleted machine is forgotten with any decrease it had pending.
  for (const auto& change : state.entities.changes()) {
    // Only deletions that carry a class name, and only of the two machine classes, clear tracking.
    if (change.kind != EntityChangeKind::Deleted || !change.class_name) continue;
    const std::string_view name = *change.class_name;
    if (name != kSinnersSacrificeClasses[0] && name != kSinnersSacrificeClasses[1]) continue;
    const Entity* now = usable_entity(state, change.id.index);
    // If the slot already holds an entity with the same id, the machine is still alive and stays
    // tracked.
    if (now != nullptr && now->id == change.id) continue;
    states_.erase(change.id);
    pending_.erase(change.id);
  }

  // Only entities touched in this tick are read. An untouched machine keeps its stored state and
  // makes no row.
  for (const uint32_t index : state.entities.touched()) {
    const Entity* machine = usable_entity(state, index);
    if (machine == nullptr) continue;
    const auto kind = machine_class(*machine);
    if (!kind) continue;
    const UnitKeys& keys = keys_[*kind];
    // An inactive or finished machine can lack its health fields: it keeps its last state.
    const int64_t health = machine->get_i64(keys.health);
    const int64_t max_health = machine->get_i64(keys.max_health);
    // A health drop to 0 or below is also skipped here. Such a final drop appears only through a
    // Damage message.
    if (health < 1 || max_health < 1) continue;
    const State now{health, max_health, machine->get_i64(keys.team),
                    position::world_position(*machine, keys.cells, keys.offsets)};
    const EntityId id{index, machine->id.serial};
    // The first sighting of an id stores the state and emits "spawned" without any comparison. A
    // later serial in the same slot counts as a new machine.
    auto [it, inserted] = states_.try_emplace(id, now);
    if (inserted) {
      add_row(state.tick, "spawned", id, 0, 0, now);
      continue;
    }
    const int64_t previous = it->second.health;
    // The stored state always becomes the latest reading, whichever way health moved.
    it->second = now;
    if (previous < health) {
      add_row(state.tick, "reset", id, 0, 0, now);
    } else if (previous > health) {
      // The decreases of earlier ticks were already drained by flush_unclaimed, so pending_ only
      // holds this tick's decreases.
      pending_tick_ = state.tick;
      // The decrease is capped at the int32 maximum before it is narrowed. Several decreases in
      // one tick add up. For example, 500 to 420 gives 80, and a further drop to 400 gives a
      // pending damage of 100, stored with the state at 400.
      const int64_t decrease = std::min<int64_t>(previous - health, std::numeric_limits<int32_t>::max());
      auto [hit, fresh] = pending_.try_emplace(id, Pending{static_cast<int32_t>(decrease), now});
      if (!fresh) hit->second = Pending{saturating_add(hit->second.damage, decrease), now};
    }
  }
}

std::optional<zentrel::entity::entities::EntityId> SinnersSacrificeTracker::victim(
    const zentrel::playback::ParserState& state, std::optional<int32_t> index) const {
  // If the message names no victim, no machine is found.
  if (!index) return std::nullopt;
  // When the slot still holds a machine, its current serial is used. That id may still be missing
  // from states_, and then add_damage emits nothing.
  if (const Entity* entity = usable_entity(state, *index); entity != nullptr && machine_class(*entity))
    return EntityId{static_cast<uint32_t>(*index), entity->id.serial};
  // The slot no longer holds a machine: a tracked machine of that index, the latest serial when
  // there are several (a fixed choice, whatever the map's order).
  std::optional<EntityId> found;
  for (const auto& [id, machine] : states_) {
    // The comparison is done in 64 bits, so a negative index matches no tracked id.
    if (static_cast<int64_t>(id.index) != *index) continue;
    if (!found || id.serial > found->serial) found = id;
  }
  return found;
}

void SinnersSacrificeTracker::add_damage(const vesk_proto::proto::CCitadelUserMessageDamage& message,
                                         int32_t tick, const zentrel::playback::ParserState& state,
                                         const PawnHeroes& heroes) {
  const auto id = victim(state, message.entindex_victim);
  if (!id) return;
  const auto machine = states_.find(*id);
  if (machine == states_.end()) return;
  // A message without a source entity, or one that PawnHeroes maps to no hero, gets hero 0.
  const int64_t attacker = message.entindex_attacker ? heroes.hero_or_zero(*message.entindex_attacker) : 0;
  // The row carries the message's damage, or 0 if it is absent, with the machine's last tracked
  // state.
  add_row(tick, "hit", *id, attacker, message.damage.value_or(0), machine->second);
  // Claims the whole pending decrease for this machine, whatever the message's amount, so it
  // yields no extra hit row. A message of a tick that has already been drained erases nothing.
  if (pending_tick_ == tick) pending_.erase(*id);
}

// Callable only on an rvalue. The buffers are moved out, and named_columns checks at compile time
// that the twelve buffers follow kSinnersSacrificeColumns in order and dtype.
std::vector<Column> SinnersSacrificeTracker::frame() && {
  return named_columns<kSinnersSacrificeColumns>(
      std::move(tick_), std::move(event_), std::move(entity_id_), std::move(serial_),
      std::move(attacker_), std::move(damage_), std::move(health_), std::move(max_health_),
      std::move(team_), std::move(x_), std::move(y_), std::move(z_));
}

}  // namespace vesk::datasets
