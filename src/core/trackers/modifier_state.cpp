/*
 * Keeps the modifier sets in step with the ActiveModifiers string table. Each tick,
 * ModifierState::update decodes the changed slots and apply_delta merges them by serial into the
 * raw map. EffectiveModifierState::update then replays those raw changes against the effective
 * map, honours the stamps in `expired`, and sweeps out entries whose duration ran out. rebuild
 * replaces both maps from the whole table.
 */
#include "core/trackers/modifier_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <utility>

#include "proto/wire/message.h"

namespace vesk::modifier_state {

namespace {

using vesk_proto::proto::CMsgVector;
using zentrel::entity::string_tables::StringTableEntry;

// Compares bit patterns, not values, so -0 and +0 differ and two NaNs with the same bits match.
// Two absent values count as equal.
bool same_bits(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<uint32_t>(*a) == std::bit_cast<uint32_t>(*b);
}

// Takes a present arriving value into the stored field; true when that changed the field.
// Floats differ by IEEE inequality (a NaN always differs, +0 and -0 do not), vectors as a whole
// by their equality, texts by bytes.
template <class T>
bool merge_field(std::optional<T>& stored, std::optional<T>& arriving) {
  if (!arriving) return false;
  // An absent stored field always counts as changed. The arriving optional is moved from.
  const bool changed = !stored || !(*stored == *arriving);
  stored = std::move(arriving);
  return changed;
}

// Every field of the entry, entry_type and serial_number included.
template <auto... Members>
struct EntryFields {
  static constexpr size_t kCount = sizeof...(Members);
  static bool merge(CModifierTableEntry& stored, CModifierTableEntry& arriving) {
    bool changed = false;
    ((changed = merge_field(stored.*Members, arriving.*Members) || changed), ...);
    return changed;
  }
};

using E = CModifierTableEntry;
using AllFields = EntryFields<
    &E::entry_type, &E::parent, &E::serial_number, &E::modifier_subclass, &E::stack_count,
    &E::max_stack_count, &E::last_applied_time, &E::duration, &E::caster, &E::ability,
    &E::aura_provider_serial_number, &E::aura_provider_ehandle, &E::ability_subclass,
    &E::in_aura_range, &E::creation_time, &E::attributes, &E::bool1, &E::bool2, &E::bool3,
    &E::bool4, &E::int1, &E::int2, &E::int3, &E::int4, &E::float1, &E::float2, &E::float3,
    &E::float4, &E::uint1, &E::uint2, &E::uint3, &E::uint4, &E::vec1, &E::vec2, &E::vec3,
    &E::vec4, &E::string1, &E::string2, &E::string3, &E::string4, &E::float5, &E::float6,
    &E::float7, &E::float8, &E::float9, &E::float10, &E::float11, &E::float12, &E::float13,
    &E::float14, &E::float15, &E::float16>;
// Checks only the number of listed members against the entry's field list. Adding an entry field
// without listing it here fails to compile.
static_assert(AllFields::kCount == E::fields().size(), "the merge must cover every entry field");

// The entry of a table slot, or none when it has no usable user data or does not decode.
std::optional<CModifierTableEntry> decode_entry(const StringTableEntry& slot) {
  if (!slot.user_data || slot.user_data->empty()) return std::nullopt;
  auto decoded = vesk_proto::wire::decode<CModifierTableEntry>(std::span<const uint8_t>(*slot.user_data));
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

ModifierApplication stamp_of(const CModifierTableEntry& e) {
  return ModifierApplication{e.creation_time, e.last_applied_time};
}

}  // namespace

bool ModifierApplication::operator==(const ModifierApplication& other) const {
  return same_bits(creation_time, other.creation_time) &&
         same_bits(last_applied_time, other.last_applied_time);
}

bool expired_by_duration(const CModifierTableEntry& entry, std::optional<float> t) {
  if (!t || !std::isfinite(*t)) return false;
  if (!entry.last_applied_time || !std::isfinite(*entry.last_applied_time)) return false;
  if (!entry.duration || !std::isfinite(*entry.duration) || !(*entry.duration > 0.0f)) return false;
  const float ends = *entry.last_applied_time + *entry.duration;
  // Written as !(t < ends), so reaching the end already counts as expired. Applied at 10 with
  // duration 5, the entry has expired at t = 15 and is still in force at 14.9.
  return !(*t < ends);
}

bool is_effective(const CModifierTableEntry& entry, std::optional<float> t) {
  // An absent in_aura_range counts as in range; only an explicit false takes the entry out of
  // force.
  if (entry.in_aura_range && !*entry.in_aura_range) return false;
  return !expired_by_duration(entry, t);
}

std::vector<ModifierChange> ModifierState::update(const StringTableContainer& tables) {
  std::vector<ModifierChange> changes;
  const auto* table = tables.find(kActiveModifiersTable);
  if (!table) return changes;
  for (const uint32_t index : table->changed) {
    if (index >= table->entries.size()) continue;
    auto entry = decode_entry(table->entries[index]);
    if (!entry) continue;
    if (auto change = apply_delta(std::move(*entry))) changes.push_back(std::move(*change));
  }
  return changes;
}

std::optional<ModifierChange> ModifierState::apply_delta(CModifierTableEntry entry) {
  if (!entry.serial_number) return std::nullopt;
  const uint32_t serial = *entry.serial_number;
  // entry_type 2 removes the serial and reports the stored entry, not the arriving delta. Any
  // other or absent entry_type adds or merges.
  if (entry.entry_type && *entry.entry_type == 2) {
    const auto it = entries_.find(serial);
    if (it == entries_.end()) return std::nullopt;
    ModifierChange removed{std::move(it->second), serial, ModifierChangeKind::Removed};
    entries_.erase(it);
    return removed;
  }
  const auto [it, inserted] = entries_.try_emplace(serial);
  if (inserted) {
    // A new serial stores a copy of the arriving entry, and later deltas merge into that copy
    // field by field.
    it->second = entry;
    return ModifierChange{std::move(entry), serial, ModifierChangeKind::Added};
  }
  if (!AllFields::merge(it->second, entry)) return std::nullopt;
  return ModifierChange{it->second, serial, ModifierChangeKind::Changed};
}

const CModifierTableEntry* ModifierState::find(uint32_t serial) const {
  const auto it = entries_.find(serial);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<ModifierChange> EffectiveModifierState::update(const StringTableContainer& tables,
                                                           std::optional<float> t) {
  std::vector<ModifierChange> raw = state.update(tables);
  std::vector<ModifierChange> out;
  out.reserve(raw.size());
  for (auto& change : raw) {
    const uint32_t s = change.serial;
    if (change.kind == ModifierChangeKind::Removed) {
      // Taken out of one table entry and listed again, unchanged, through another this tick.
      const auto* again = state.find(s);
      // If the re-listed entry is equal and still in force, the effective entry stays, nothing is
      // reported and any `expired` stamp is kept.
      if (again && *again == change.entry && is_effective(*again, t)) continue;
      expired.erase(s);
      const auto it = effective.find(s);
      if (it != effective.end()) {
        out.push_back(ModifierChange{std::move(it->second), s, ModifierChangeKind::Removed});
        effective.erase(it);
      }
      continue;
    }
    if (const auto stamp = expired.find(s); stamp != expired.end()) {
      // A change whose creation and last-applied times match the stamp bit for bit is ignored even
      // if other fields changed. A new application clears the stamp and is handled normally.
      if (stamp->second == stamp_of(change.entry)) continue;  // still the ended application
      expired.erase(stamp);
    }
    const auto it = effective.find(s);
    // An entry coming into force is Added. One already held is Changed and replaces the old entry.
    // One leaving force is Removed with the held entry, and one neither held nor in force reports
    // nothing.
    if (is_effective(change.entry, t)) {
      const bool held = it != effective.end();
      if (held) {
        it->second = change.entry;
      } else {
        effective.emplace(s, change.entry);
      }
      out.push_back(ModifierChange{std::move(change.entry), s,
                                   held ? ModifierChangeKind::Changed : ModifierChangeKind::Added});
    } else if (it != effective.end()) {
      out.push_back(ModifierChange{std::move(it->second), s, ModifierChangeKind::Removed});
      effective.erase(it);
    }
  }

  // Untouched entries can still run out as `t` advances. They are collected before any erase, then
  // sorted because the map's iteration order is unspecified.
  std::vector<uint32_t> leaving;
  for (const auto& [serial, entry] : effective)
    if (!is_effective(entry, t)) leaving.push_back(serial);
  std::sort(leaving.begin(), leaving.end());
  for (const uint32_t serial : leaving) {
    const auto it = effective.find(serial);
    out.push_back(ModifierChange{std::move(it->second), serial, ModifierChangeKind::Removed});
    effective.erase(it);
  }
  return out;
}

void EffectiveModifierState::rebuild(const StringTableContainer& tables, std::optional<float> t) {
  expired.clear();
  state.clear();
  if (const auto* table = tables.find(kActiveModifiersTable)) {
    for (const auto& slot : table->entries) {
      // Slots are applied in index order, and their change reports are discarded.
      if (auto entry = decode_entry(slot)) (void)state.apply_delta(std::move(*entry));
    }
  }
  ModifierMap rebuilt;
  for (const auto& [serial, entry] : state.entries())
    if (is_effective(entry, t)) rebuilt.emplace(serial, entry);
  effective = std::move(rebuilt);
}

}  // namespace vesk::modifier_state
