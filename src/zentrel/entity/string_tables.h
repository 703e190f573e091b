// String tables of the decoder state: keyed tables of small records that the engine replicates
// beside the entities, created and updated by bit streams in net messages and refreshed from the
// snapshots of full packets. "instancebaseline" holds each class's baseline entity-update record;
// its entries are mirrored into a class-id keyed map so entity creation finds them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "proto/demo.h"
#include "proto/net_messages.h"
#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::string_tables {

using io::bitreader::BitReader;

// Keys and user data stored per entry; each is one allocation of its exact size.
struct StringTableEntry {
  std::optional<std::string> key;
  std::optional<std::vector<uint8_t>> user_data;

  bool operator==(const StringTableEntry&) const = default;
};

struct StringTable {
  std::string name;
  std::vector<StringTableEntry> entries;  // position = entry index
  std::vector<uint32_t> changed;          // positions changed this tick, repeats kept
  bool user_data_fixed_size = false;
  int32_t user_data_size = 0;       // bytes, 0 unless fixed size
  int32_t user_data_size_bits = 0;  // bits, 0 unless fixed size
  int32_t flags = 0;                // bit 0: variable-size user data carries a compressed bit
  bool using_varint_bitcounts = false;

  // Applies one update bit stream of `count` entries. Entries processed before a failure stay
  // applied and recorded in `changed`.
  Result<void> parse_update_with_limits(BitReader& reader, int32_t count, uint64_t entry_limit,
                                        uint64_t user_data_limit);
};

class StringTableContainer {
 public:
  // Adds a table built from net message 44; a failure adds nothing.
  Result<void> create_table(const vesk_proto::proto::CsvcMsgCreateStringTable& msg,
                            const DecodeLimits& limits);
  // Applies net message 45 to the table it names.
  Result<void> update_table(const vesk_proto::proto::CsvcMsgUpdateStringTable& msg,
                            const DecodeLimits& limits);
  // Replaces user data from a full packet's snapshot (keys are never replaced); tables the
  // snapshot names but which do not exist are ignored.
  Result<void> apply_snapshot(const vesk_proto::proto::CDemoStringTables& snapshot,
                              bool skip_active_modifiers, const DecodeLimits& limits);
  // Mirrors "instancebaseline" into the class-id map; entries never leave the map.
  void update_instance_baselines();
  // The baseline record of a class, if one was seen.
  std::optional<std::span<const uint8_t>> instance_baseline(int32_t class_id) const;

  const std::vector<StringTable>& tables() const { return tables_; }
  std::vector<StringTable>& tables() { return tables_; }
  // The first table of that name.
  const StringTable* find(std::string_view name) const;
  const absl::flat_hash_map<int32_t, std::vector<uint8_t>>& baselines() const { return baselines_; }

  // Empties every table's per-tick changed list (capacity kept).
  void clear_changes();

 private:
  std::vector<StringTable> tables_;
  absl::flat_hash_map<int32_t, std::vector<uint8_t>> baselines_;
};

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

}  // namespace zentrel::entity::string_tables
