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

  // Checks and indexes the entries of one class-information command. Fails with "network
  // classes" / "network class ID" limit errors or the negative, duplicate-id and duplicate-name
  // parse errors.
  static Result<ClassInfo> build(std::vector<ClassEntry> entries, const DecodeLimits& limits);

  const std::vector<ClassEntry>& entries() const { return entries_; }
  // The entry of a class id, if the id is known.
  const ClassEntry* by_id(int64_t class_id) const {
    if (class_id < 0 || static_cast<uint64_t>(class_id) >= by_id_.size()) return nullptr;
    const auto& pos = by_id_[static_cast<size_t>(class_id)];
    return pos ? &entries_[*pos] : nullptr;
  }
  size_t by_id_size() const { return by_id_.size(); }
  std::optional<int32_t> id_of(std::string_view network_name) const;
  uint32_t class_id_bits() const { return class_id_bits_; }
  const ClassInfoToken& token() const { return token_; }

 private:
  std::vector<ClassEntry> entries_;
  std::vector<std::optional<uint32_t>> by_id_;  // class id -> position in entries_
  ClassInfoToken token_;
  // Views of the entries' shared names, which every copy of the table keeps alive: no name is
  // copied when the table is built, cloned or freed.
  absl::flat_hash_map<std::string_view, int32_t> by_name_;
  uint32_t class_id_bits_ = 1;
};

}  // namespace zentrel::entity::class_info
