/*
 * Expires state-bound modifiers once the pawn carrying them shows none of their enabling states.
 * The constructor resolves the pawn's state-evidence keys and tracks the modifiers already in
 * force; `update` must then be called with each tick's changes. A modifier is tracked only when
 * its catalog definition names enabling states that all map to known state bits. On each tick, the
 * evidence words of each parent pawn are read once and tested against those bits. A modifier seen
 * satisfied becomes active, and an active one later seen unsatisfied moves from the tracker's
 * effective map to its expired map.
 */
#include "core/hero_stats/lifetimes.h"

#include "core/hero_stats/enabled_states.h"

namespace vesk::hero_stats {
namespace {

using modifier_state::CModifierTableEntry;
using modifier_state::ModifierApplication;

constexpr std::string_view kPawnClass = "CCitadelPlayerPawn";

ModifierApplication stamp_of(const CModifierTableEntry& e) {
  return ModifierApplication{e.creation_time, e.last_applied_time};
}

enum class Satisfaction { Met, NotMet, Unknown };

// Any single set bit satisfies the list. Order matters: with evidence of 2 words and requirements
// on word 0 then word 3, a set bit in word 0 gives `Met`, but a clear one gives `Unknown`.
Satisfaction satisfaction(const std::vector<ModifierLifetimes::Requirement>& requirements,
                          const std::vector<uint32_t>& evidence) {
  for (const auto& r : requirements) {
    if (r.word >= evidence.size()) return Satisfaction::Unknown;
    if ((evidence[r.word] & r.mask) != 0) return Satisfaction::Met;
  }
  return Satisfaction::NotMet;
}

}  // namespace

ModifierLifetimes::ModifierLifetimes(const zentrel::playback::ParserState& state, const StatCatalog& catalog,
                                     const modifier_state::ModifierMap& effective) {
  // Without a serializer for the pawn class, the evidence keys stay empty and `update` does
  // nothing.
  if (const auto* pawn = state.serializers.find(kPawnClass)) evidence_keys_ = vesk::player_states::StateEvidenceKeys::resolve(*pawn);
  for (const auto& [serial, entry] : effective) track(catalog, entry);
}

const std::vector<ModifierLifetimes::Requirement>& ModifierLifetimes::requirements(
    const StatCatalog& catalog, uint32_t modifier_id, std::optional<uint32_t> owner) {
  // A missing owner is stored as -1, so it stays distinct from owner 0.
  const RequirementKey key{modifier_id, owner ? int64_t{*owner} : int64_t{-1}};
  // Results are cached per key, including an empty list. An empty list means the modifier is not
  // state-bound: no record, no mask, no names, or any unknown state name.
  const auto [it, added] = requirements_.try_emplace(key);
  if (!added) return it->second;
  const auto record = catalog.modifier(modifier_id, owner);
  if (!record) return it->second;
  const auto names = enabled_state_names((*record)->definition);
  if (!names) return it->second;
  std::vector<Requirement> list;
  for (const std::string_view name : *names) {
    const auto bit = catalog.modifier_state_bits.find(std::string(name));
    if (bit == catalog.modifier_state_bits.end()) return it->second;  // an unknown state: not bound
    // For example, bit 37 becomes word 1 with mask 1 << 5, which is 32.
    list.push_back(Requirement{bit->second / 32, uint32_t{1} << (bit->second % 32)});
  }
  it->second = std::move(list);
  return it->second;
}

void ModifierLifetimes::forget(uint32_t serial) {
  tracked_.erase(serial);
  active_.erase(serial);
}

void ModifierLifetimes::track(const StatCatalog& catalog, const CModifierTableEntry& entry) {
  // Entries lacking a serial, a subclass or a parent are not tracked.
  if (!entry.serial_number || !entry.modifier_subclass || !entry.parent) return;
  const uint32_t serial = *entry.serial_number;
  // A modifier that is not state-bound is dropped even if it was tracked before.
  if (requirements(catalog, *entry.modifier_subclass, entry.ability_subclass).empty()) {
    forget(serial);
    return;
  }
  tracked_.insert_or_assign(
      serial, Tracked{static_cast<uint32_t>(*entry.parent), *entry.modifier_subclass, entry.ability_subclass});
}

void ModifierLifetimes::update(const zentrel::entity::entities::EntityContainer& entities,
                               const StatCatalog& catalog, modifier_state::EffectiveModifierState& tracker,
                               const std::vector<modifier_state::ModifierChange>& changes) {
  if (!evidence_keys_) return;
  for (const auto& change : changes) {
    if (const auto it = tracker.effective.find(change.serial); it != tracker.effective.end()) {
      track(catalog, it->second);
    } else {
      forget(change.serial);
    }
  }
  // Cleared every tick so that each parent's evidence is read once per update and never carried
  // over.
  evidence_of_tick_.clear();

  // Collected first: the sweep changes `tracked_` while it walks.
  std::vector<std::pair<uint32_t, Tracked>> sweep(tracked_.begin(), tracked_.end());
  for (const auto& [serial, t] : sweep) {
    const auto entry = tracker.effective.find(serial);
    if (entry == tracker.effective.end()) {
      forget(serial);
      continue;
    }
    auto [evidence, fresh] = evidence_of_tick_.try_emplace(t.parent);
    if (fresh) {
      // The parent is used as a handle with its index in the low 14 bits. Only entities of the
      // pawn class give evidence; for any other, the cached evidence stays empty.
      const auto* pawn = entities.get(t.parent & 0x3FFF);
      if (pawn != nullptr && pawn->class_name && *pawn->class_name == kPawnClass) {
        evidence->second = evidence_keys_->read(pawn->fields);
      }
    }
    // Without evidence, the modifier keeps both its tracked and its active status for this tick.
    if (!evidence->second) continue;
    const Satisfaction s = satisfaction(requirements(catalog, t.modifier_id, t.owner), *evidence->second);
    const ModifierApplication stamp = stamp_of(entry->second);
    // A changed stamp means the modifier was applied again. Its earlier active status is dropped,
    // and it must be seen satisfied again before it can expire.
    if (const auto a = active_.find(serial); a != active_.end() && !(a->second == stamp)) active_.erase(a);
    if (s == Satisfaction::Met) {
      active_.insert_or_assign(serial, stamp);
    } else if (s == Satisfaction::NotMet && active_.erase(serial) > 0) {
      tracker.expired.insert_or_assign(serial, stamp);
      // The serial stays in `tracked_` until the next update, which finds it no longer effective
      // and forgets it.
      tracker.effective.erase(entry);
    }
  }
}

}  // namespace vesk::hero_stats
