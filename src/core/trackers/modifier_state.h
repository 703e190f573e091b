// Trackers of the active modifiers. The server lists every active modifier (buff, debuff, timed
// effect) as one entry of the "ActiveModifiers" string table whose user data is a
// CModifierTableEntry carrying only the fields that changed. `ModifierState` folds those deltas
// into the raw set; `EffectiveModifierState` also keeps the subset in force at the current game
// time and the stamps of modifiers that a pass's lifetime tracker has ended early. Both report,
// once per tick, what their sets went through.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "proto/modifier_entry.h"
#include "zentrel/entity/string_tables.h"

namespace vesk::modifier_state {

using vesk_proto::proto::CModifierTableEntry;
using zentrel::entity::string_tables::StringTableContainer;

// The string table the server publishes the modifiers in.
inline constexpr const char* kActiveModifiersTable = "ActiveModifiers";

enum class ModifierChangeKind : uint8_t { Added = 0, Changed = 1, Removed = 2 };

// One change of a modifier set. Added carries the entry as it arrived, Changed the whole merged
// entry, Removed the entry as the set held it when it was taken out.
struct ModifierChange {
  CModifierTableEntry entry;
  uint32_t serial = 0;
  ModifierChangeKind kind = ModifierChangeKind::Added;
};

// When a modifier was applied. Equal when each time has the same presence and, where present,
// the same bit pattern: a stamp recorded from an entry must match that entry exactly again.
struct ModifierApplication {
  std::optional<float> creation_time;
  std::optional<float> last_applied_time;

  bool operator==(const ModifierApplication& other) const;
};

using ModifierMap = absl::flat_hash_map<uint32_t, CModifierTableEntry>;

// True when the entry's time ran out at game time `t`: t, last_applied_time and duration are
// finite, duration is above 0, and t >= last_applied_time + duration (a float addition). Without
// a usable time nothing runs out.
bool expired_by_duration(const CModifierTableEntry& entry, std::optional<float> t);
// In force at `t`: not reported out of aura range, and not run out.
bool is_effective(const CModifierTableEntry& entry, std::optional<float> t);

// The raw set: serial number to the entry merged from every update so far. Iteration order is
// unspecified.
class ModifierState {
 public:
  // Applies the "ActiveModifiers" entries changed this tick, in the table's changed order.
  // Entries out of range, without user data or failing to decode are skipped.
  std::vector<ModifierChange> update(const StringTableContainer& tables);
  // Folds one entry into the set: no serial, or the removal of an unknown serial, changes
  // nothing; a merge that changes no field reports nothing.
  std::optional<ModifierChange> apply_delta(CModifierTableEntry entry);

  const ModifierMap& entries() const { return entries_; }
  const CModifierTableEntry* find(uint32_t serial) const;
  size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  ModifierMap entries_;
};

struct EffectiveModifierState {
  ModifierState state;  // the raw set
  ModifierMap effective;  // the entries in force
  // Stamps of modifiers that the lifetime tracker ended while the table still lists them; only
  // that tracker adds records here.
  absl::flat_hash_map<uint32_t, ModifierApplication> expired;

  // Advances the sets by one tick at game time `t`. The changes of the effective set come in the
  // order of the raw changes, then the duration expiries in ascending serial order.
  std::vector<ModifierChange> update(const StringTableContainer& tables, std::optional<float> t);
  // Rebuilds the sets from the table's whole content after a seek, reporting nothing; `expired`
  // is emptied.
  void rebuild(const StringTableContainer& tables, std::optional<float> t);
};

}  // namespace vesk::modifier_state
