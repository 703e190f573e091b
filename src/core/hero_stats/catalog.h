// The stat catalog of one stat-calculation request: the records of the four catalog files keyed
// by their IDs, the lookup indexes the calculations query, and the shared sections. It is loaded
// afresh for every request and only read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/hero_stats/vocabulary.h"
#include "core/hero_stats/catalog_file.h"
#include "core/json/value.h"

namespace vesk::hero_stats {

// A catalog number: a JSON number, or a string that reads whole as a decimal floating-point
// number; only finite values count.
std::optional<double> number(const json::Value& value);

struct StatCatalog {
  std::string data_version;      // client_version of heroes.json
  std::string snapshot_version;  // the same value
  std::string source_commit;     // source_commit of heroes.json
  // The records of modifiers.json in file order; the positions below index this list.
  std::vector<Record> modifiers;
  json::Value generic_data;            // from misc.json; null when absent
  json::Value scaling_class_defaults;  // from abilities.json; null when absent
  absl::flat_hash_map<int64_t, Record> heroes;
  absl::flat_hash_map<uint32_t, Record> abilities;
  absl::flat_hash_map<std::string, uint32_t> ability_ids;           // ability_name -> ability_id
  absl::flat_hash_map<uint32_t, std::string> modifier_value_types;  // from abilities.json
  absl::flat_hash_map<std::string, uint32_t> modifier_state_bits;   // state name -> bit
  // modifier_id or qualified_modifier_id -> positions of the records carrying it, ascending.
  absl::flat_hash_map<uint32_t, std::vector<size_t>> modifier_positions;
  // Engine modifier names by ID; no name when the section gives an ID two names.
  absl::flat_hash_map<uint32_t, std::optional<std::string>> engine_modifier_names;
  // Ability ID -> position of its single effect modifier; no position when it has several.
  absl::flat_hash_map<uint32_t, std::optional<size_t>> conditional_modifiers;
  absl::flat_hash_map<uint32_t, Record> misc;

  // Reads heroes.json, abilities.json, modifiers.json and misc.json of the directory, in this
  // order (a read failure ends it), then loads them with `from_json_bytes`.
  static CalculationResult<StatCatalog> from_directory(const std::filesystem::path& directory);
  static CalculationResult<StatCatalog> from_json_bytes(std::string_view heroes,
                                                        std::string_view abilities,
                                                        std::string_view modifiers,
                                                        std::string_view misc);

  // The record that describes an active modifier; an owner of 0 counts as no owner.
  CalculationResult<const Record*> modifier(uint32_t id, std::optional<uint32_t> owner) const;
  // The single modifiers.json record that the ability applies when it is used, if there is one.
  const Record* conditional_modifier(uint32_t ability_id) const;
};

}  // namespace vesk::hero_stats
