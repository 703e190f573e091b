// The network classes of a demo, from its class-information command: class id, class name (the
// network name, which also keys the serializer map) and table name, indexed both ways, and the
// width of a class id in the entity delta stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "zentrel/error.h"

namespace zentrel::entity::class_info {

// Immutable text shared by the class table, entities and change records (atomic count).
using SharedText = std::shared_ptr<const std::string>;
SharedText make_shared_text(std::string_view text);

// Identity of one install: a new object per install, compared by address.
struct ClassInfoTokenTag {};
using ClassInfoToken = std::shared_ptr<const ClassInfoTokenTag>;

struct ClassEntry {
  std::string table_name;
  SharedText network_name;
  int32_t class_id = 0;
};

class ClassInfo {
 public:
  // The empty table of a fresh decoder state, with its own token and a class-id width of 1.
  ClassInfo();
  ClassInfo(const ClassInfo&) = default;
  ClassInfo& operator=(const ClassInfo&) = default;
  // A moved-from table is empty (no classes), as a moved-from vector would leave it.
  ClassInfo(ClassInfo&& other) noexcept;
  ClassInfo& operator=(ClassInfo&& other) noexcept;

  // Checks and indexes the entries of one class-information command. Fails with "network
  // classes" / "network class ID" limit errors or the negative, duplicate-id and duplicate-name
  // parse errors.
  static Result<ClassInfo> build(std::vector<ClassEntry> entries, const DecodeLimits& limits);

  const std::vector<ClassEntry>& entries() const { return tables_->entries; }
  // The entry of a class id, if the id is known.
  const ClassEntry* by_id(int64_t class_id) const {
    const auto& by_id = tables_->by_id;
    if (class_id < 0 || static_cast<uint64_t>(class_id) >= by_id.size()) return nullptr;
    const auto& pos = by_id[static_cast<size_t>(class_id)];
    return pos ? &tables_->entries[*pos] : nullptr;
  }
  size_t by_id_size() const { return tables_->by_id.size(); }
  std::optional<int32_t> id_of(std::string_view network_name) const;
  uint32_t class_id_bits() const { return class_id_bits_; }
  const ClassInfoToken& token() const { return token_; }

 private:
  // Never changed once built, so every copy of the table (each replay's decoder state) shares
  // them: a copy or a teardown is a reference count, not a walk over the classes.
  struct Tables {
    std::vector<ClassEntry> entries;
    std::vector<std::optional<uint32_t>> by_id;  // class id -> position in entries
    // Views of the entries' names, which the same object keeps alive.
    absl::flat_hash_map<std::string_view, int32_t> by_name;
  };

  static const std::shared_ptr<const Tables>& empty_tables();

  std::shared_ptr<const Tables> tables_;  // never null
  ClassInfoToken token_;
  uint32_t class_id_bits_ = 1;
};

}  // namespace zentrel::entity::class_info
