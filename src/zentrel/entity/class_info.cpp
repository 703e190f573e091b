/*
 * Builds the network class table and answers lookups on it. build validates each entry's id and
 * name, then indexes the entries into an immutable Tables object that every copy of ClassInfo
 * shares. Lookups by id go through a dense vector sized to the largest id. Lookups by name go
 * through a map of views into the entries' shared names. Moves leave the source pointing at one
 * process-wide empty table, so tables_ is never null.
 */
#include "zentrel/entity/class_info.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zentrel::entity::class_info {

using error::Error;
using vesk::util::unexpected;

SharedText make_shared_text(std::string_view text) {
  return std::make_shared<const std::string>(text);
}

const std::shared_ptr<const ClassInfo::Tables>& ClassInfo::empty_tables() {
  static const auto tables = std::make_shared<const Tables>();
  return tables;
}

ClassInfo::ClassInfo()
    : tables_(empty_tables()), token_(std::make_shared<const ClassInfoTokenTag>()) {}

ClassInfo::ClassInfo(ClassInfo&& other) noexcept
    : tables_(std::exchange(other.tables_, empty_tables())),
      token_(std::move(other.token_)),
      class_id_bits_(other.class_id_bits_) {}

ClassInfo& ClassInfo::operator=(ClassInfo&& other) noexcept {
  if (this != &other) {
    tables_ = std::exchange(other.tables_, empty_tables());
    token_ = std::move(other.token_);
    class_id_bits_ = other.class_id_bits_;
  }
  return *this;
}

Result<ClassInfo> ClassInfo::build(std::vector<ClassEntry> entries, const DecodeLimits& limits) {
  VESK_TRY(DecodeLimits::check(limits.network_classes, entries.size(), "network classes"));
  auto tables = std::make_shared<Tables>();
  absl::flat_hash_map<int32_t, size_t> position_of_id;
  position_of_id.reserve(entries.size());
  tables->by_name.reserve(entries.size());
  int32_t largest = -1;
  for (size_t p = 0; p < entries.size(); ++p) {
    auto& entry = entries[p];
    // A missing name becomes an empty string, so the view taken below always has text to point at;
    // two such entries then fail as duplicate names.
    if (!entry.network_name) entry.network_name = make_shared_text("");
    const int32_t id = entry.class_id;
    if (id < 0) return unexpected(Error::parse("negative network class ID " + std::to_string(id)));
    VESK_TRY(DecodeLimits::check(limits.network_class_id, static_cast<uint64_t>(id),
                                 "network class ID"));
    const auto [seen, new_id] = position_of_id.try_emplace(id, p);
    if (!new_id)
      return unexpected(Error::parse("duplicate network class ID " + std::to_string(id) +
                                     " at indices " + std::to_string(seen->second) + " and " +
                                     std::to_string(p)));
    // The view stays valid: the shared name does not move when the entries do.
    const auto [named, new_name] =
        tables->by_name.try_emplace(std::string_view(*entry.network_name), id);
    if (!new_name)
      return unexpected(Error::parse("duplicate network class name '" + *entry.network_name +
                                     "' for IDs " + std::to_string(named->second) + " and " +
                                     std::to_string(id)));
    largest = std::max(largest, id);
  }
  // Sized to the largest id plus one: ids 0, 3 and 7 give eight slots, five of them empty. With no
  // entries, largest stays -1 and the vector is empty.
  tables->by_id.assign(static_cast<size_t>(largest + 1), std::nullopt);
  for (size_t p = 0; p < entries.size(); ++p)
    tables->by_id[static_cast<size_t>(entries[p].class_id)] = static_cast<uint32_t>(p);
  tables->entries = std::move(entries);
  ClassInfo info;
  info.tables_ = std::move(tables);
  // Bits needed for the largest id: a largest id of 7 gives 3 and 8 gives 4. An empty table, or a
  // largest id of 0, still reads 1 bit.
  info.class_id_bits_ =
      largest <= 0 ? 1 : static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(largest)));
  return info;
}

std::optional<int32_t> ClassInfo::id_of(std::string_view network_name) const {
  const auto it = tables_->by_name.find(network_name);
  if (it == tables_->by_name.end()) return std::nullopt;
  return it->second;
}

}  // namespace zentrel::entity::class_info
