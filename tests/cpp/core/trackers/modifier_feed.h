// Test-side feeding of the modifier trackers: encoded modifier entries written into an in-memory
// "ActiveModifiers" string table one tick at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/trackers/modifier_state.h"
#include "support/proto_writer.h"
#include "zentrel/entity/string_tables.h"

namespace vesk_test {

// The entry fields the scenarios use; absent ones are not written.
struct Mod {
  std::optional<uint32_t> serial = std::nullopt;
  std::optional<int32_t> type = std::nullopt;  // 2 removes
  std::optional<int32_t> stack = std::nullopt;
  std::optional<float> applied = std::nullopt;   // last_applied_time
  std::optional<float> duration = std::nullopt;
  std::optional<float> created = std::nullopt;   // creation_time
  std::optional<bool> in_range = std::nullopt;   // in_aura_range
};

inline ProtoWriter::Bytes encode(const Mod& m) {
  ProtoWriter w;
  if (m.type) w.sint_plain(1, *m.type);
  if (m.serial) w.uint(3, *m.serial);
  if (m.stack) w.sint_plain(5, *m.stack);
  if (m.applied) w.f32(7, *m.applied);
  if (m.duration) w.f32(8, *m.duration);
  if (m.in_range) w.boolean(14, *m.in_range);
  if (m.created) w.f32(15, *m.created);
  return w.bytes();
}

// One write of a tick: the user data that an entry index receives (none clears it).
struct Write {
  uint32_t index = 0;
  std::optional<ProtoWriter::Bytes> data;
};

// String tables whose second table is "ActiveModifiers" (the first is another table, so the
// lookup goes by name).
class ModifierTableFeed {
 public:
  explicit ModifierTableFeed(bool with_table = true) {
    add_table("userinfo");
    if (with_table) add_table(vesk::modifier_state::kActiveModifiersTable);
  }

  // Starts a tick: forgets the previous tick's changed list, then applies the writes in order.
  const zentrel::entity::string_tables::StringTableContainer& tick(const std::vector<Write>& writes) {
    tables_.clear_changes();
    for (const auto& w : writes) {
      auto& table = tables_.tables().back();
      if (w.index >= table.entries.size()) table.entries.resize(w.index + 1);
      table.entries[w.index].user_data = w.data;
      table.changed.push_back(w.index);
    }
    return tables_;
  }
  // Lists an index as changed without writing it (for indices past the table's end).
  void mark_changed(uint32_t index) { tables_.tables().back().changed.push_back(index); }

  const zentrel::entity::string_tables::StringTableContainer& tables() const { return tables_; }

 private:
  void add_table(const char* name) {
    zentrel::entity::string_tables::StringTable table;
    table.name = name;
    tables_.tables().push_back(std::move(table));
  }

  zentrel::entity::string_tables::StringTableContainer tables_;
};

using ChangeSummary = std::vector<std::pair<uint32_t, vesk::modifier_state::ModifierChangeKind>>;

inline ChangeSummary summary(const std::vector<vesk::modifier_state::ModifierChange>& changes) {
  ChangeSummary out;
  for (const auto& c : changes) out.emplace_back(c.serial, c.kind);
  return out;
}

}  // namespace vesk_test
