/*
 * Builds the active_modifiers dataset by comparing the modifier table from tick to tick. collect
 * gets the entry changes from the modifier state, maps each entry's parent and caster handles to
 * hero ids, and keeps a cache of the last recorded values per serial to emit applied, changed and
 * removed rows. A set of (hero, modifier) pairs already applied lets a tick in which many heroes
 * get known modifiers back pass without rows. resolve sets the clock that collect reads game time
 * from.
 */
#include "core/datasets/modifier_datasets.h"

#include <bit>
#include <optional>

#include "core/trackers/entity_ids.h"

namespace vesk::datasets {

namespace {

using modifier_state::CModifierTableEntry;
using modifier_state::ModifierChangeKind;

constexpr uint32_t kNoEntity = 0xFFFFFF;

// The entity index a modifier-entry handle names, when it names one.
std::optional<int32_t> handle_entity(std::optional<int32_t> handle) {
  // A missing handle, or the value kNoEntity, yields no index; any other handle goes through
  // handle_index.
  if (!handle || static_cast<uint32_t>(*handle) == kNoEntity) return std::nullopt;
  return trackers::handle_index(static_cast<uint32_t>(*handle));
}

std::optional<int64_t> hero_at(const PawnHeroes& heroes, std::optional<int32_t> handle) {
  const auto index = handle_entity(handle);
  if (!index) return std::nullopt;
  return heroes.find(*index);
}

// Comparing bits makes a NaN equal to the same NaN, where == would report a change every time;
// 0.0f and -0.0f count as different.
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

void ActiveModifierTracker::resolve(
    const zentrel::entity::serializers::SerializerContainer& serializers) {
  clock_ = modifier_state::ModifierClock::resolve(serializers);
}

void ActiveModifierTracker::add_row(int32_t tick, std::string_view event, uint32_t serial,
                                    const Cached& values) {
  tick_.push(tick);
  hero_id_.push(values.hero_id);
  event_.push(event);
  serial_.push(serial);
  modifier_id_.push(values.modifier_id);
  ability_id_.push(values.ability_id);
  duration_.push(values.duration);
  caster_hero_id_.push(values.caster_hero_id);
  stacks_.push(values.stacks);
}

void ActiveModifierTracker::collect(const zentrel::playback::ParserState& state,
                                    const PawnHeroes& heroes) {
  const auto changes = modifiers_.update(state.string_tables, clock_.game_time(state));
  // A tick with no changes adds no rows.
  if (changes.empty()) return;

  // Heroes that get back, in this tick, a modifier they were already given.
  absl::flat_hash_set<int64_t> readding;
  for (const auto& change : changes) {
    if (change.kind != ModifierChangeKind::Added) continue;
    const auto hero = hero_at(heroes, change.entry.parent);
    // Only additions whose (hero, modifier) pair is already in applied_ count, and hero 0 is
    // skipped.
    if (hero && *hero != 0 && applied_.contains({*hero, change.entry.modifier_subclass.value_or(0)}))
      readding.insert(*hero);
  }
  // When at least kMassReaddHeroes distinct heroes re-add in one tick, new serials for pairs
  // already applied are cached as inactive and produce no rows.
  const bool mass_readd = readding.size() >= kMassReaddHeroes;

  for (const auto& change : changes) {
    const uint32_t serial = change.serial;
    const CModifierTableEntry& entry = change.entry;
    if (change.kind == ModifierChangeKind::Removed) {
      const auto it = cache_.find(serial);
      // Removing a serial that was never cached, such as one skipped for having no hero, adds
      // nothing.
      if (it == cache_.end()) continue;
      // An inactive entry is dropped without a removed row, because it never had an applied row.
      if (it->second.active) add_row(state.tick, "removed", serial, it->second);
      cache_.erase(it);
      continue;
    }
    const auto cached = cache_.find(serial);
    // The parent pawn's hero; a change without a known parent keeps the serial's hero.
    int64_t hero = 0;
    if (const auto parent_hero = hero_at(heroes, entry.parent)) {
      hero = *parent_hero;
    } else if (cached != cache_.end()) {
      hero = cached->second.hero_id;
    }
    if (hero == 0) continue;  // a modifier whose player cannot be found is not recorded

    // Missing fields take fallbacks: ids 0, times -1 and stacks 0.
    Cached now{hero,
               hero_at(heroes, entry.caster).value_or(0),
               entry.modifier_subclass.value_or(0),
               entry.ability_subclass.value_or(0),
               entry.last_applied_time.value_or(-1.0f),
               entry.duration.value_or(-1.0f),
               entry.stack_count.value_or(0),
               true};
    if (cached == cache_.end()) {
      if (mass_readd && applied_.contains({hero, now.modifier_id})) {
        now.active = false;
      } else {
        applied_.insert({hero, now.modifier_id});
        add_row(state.tick, "applied", serial, now);
      }
      // Even a suppressed entry is cached, so later changes to it are skipped and its removal adds
      // no row.
      cache_.emplace(serial, now);
      continue;
    }
    Cached& last = cached->second;
    if (!last.active) continue;
    // A caster that can no longer be resolved keeps the last known caster instead of counting as a
    // change.
    if (now.caster_hero_id == 0) now.caster_hero_id = last.caster_hero_id;
    // A serial moving to another hero is reported as removed from the old hero and applied to the
    // new one.
    if (last.hero_id != now.hero_id) {
      add_row(state.tick, "removed", serial, last);
      applied_.insert({now.hero_id, now.modifier_id});
      add_row(state.tick, "applied", serial, now);
      last = now;
      continue;
    }
    // Any difference adds one changed row with the new values; for example, stacks going from 2 to
    // 3 on the same hero gives a changed row.
    if (now.modifier_id != last.modifier_id || now.ability_id != last.ability_id ||
        now.stacks != last.stacks || now.caster_hero_id != last.caster_hero_id ||
        !same_bits(now.duration, last.duration) ||
        !same_bits(now.last_applied_time, last.last_applied_time)) {
      add_row(state.tick, "changed", serial, now);
      last = now;
    }
  }
}

std::vector<Column> ActiveModifierTracker::frame() && {
  return named_columns<kActiveModifiersColumns>(
      std::move(tick_), std::move(hero_id_), std::move(event_), std::move(serial_),
      std::move(modifier_id_), std::move(ability_id_), std::move(duration_),
      std::move(caster_hero_id_), std::move(stacks_));
}

}  // namespace vesk::datasets
