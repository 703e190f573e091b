// The stat view of a catalog file: every file parsed as a `CatalogFile` whose records are all
// `Record`s, with the optional sections that the stat catalog takes from one file or another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/json/reader.h"
#include "core/json/value.h"
#include "util/expected.h"

namespace vesk::hero_stats {

// One record of any catalog file as the stat calculations read it.
struct Record {
  std::string record_key;
  std::string definition_path;  // owned definitions extend their owner's path with "/" and names
  json::Value definition;       // the game definition; null counts as present
  std::vector<json::Value> stat_changes;  // objects among them are stat-change entries
  std::optional<int64_t> hero_id;
  std::optional<uint32_t> ability_id;
  std::optional<std::string> ability_name;
  std::optional<std::string> display_name;
  std::optional<uint32_t> modifier_id;
  std::optional<uint32_t> qualified_modifier_id;
  std::optional<uint32_t> misc_id;

  // `path` is `owner` + "/m_AutoIntrinsicModifiers/" + an unsigned 64-bit decimal index
  // (an optional "+", then digits).
  static bool is_intrinsic_modifier_of(std::string_view path, std::string_view owner);
  // `path` lies below `owner` ("/" right after it) and no segment of the rest is
  // "m_AutoIntrinsicModifiers".
  static bool is_effect_modifier_of(std::string_view path, std::string_view owner);
  // An ability upgrade of the definition names the property `name`.
  bool upgrades_property(std::string_view name) const;
};

struct EngineModifierName {
  uint32_t modifier_id = 0;
  std::string modifier_name;
};

struct EngineModifierNames {
  std::vector<EngineModifierName> records;
};

struct CatalogFile {
  std::string catalog;
  std::string client_version;
  std::string source_commit;
  std::vector<Record> records;
  absl::flat_hash_map<uint32_t, std::string> modifier_value_types;  // absent: empty
  absl::flat_hash_map<uint32_t, std::string> modifier_states;       // absent: empty
  json::Value scaling_class_defaults;                                // absent: null
  json::Value generic_data;                                          // absent: null
  EngineModifierNames engine_modifier_names;                         // absent: no names
};

util::Expected<CatalogFile, json::JsonError> parse_catalog_file(std::string_view text);

}  // namespace vesk::hero_stats
