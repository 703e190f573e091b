// The imbue pass: at each requested tick, every selected player's imbuements as bindings from the
// source item to the imbued ability, resolved against the catalog, with the catalog effects that
// the item applies only when imbued.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/demo/parser.h"
#include "core/hero_stats/abilities/vocabulary.h"

namespace vesk::hero_stats::abilities {

struct ImbueQuery {
  std::vector<int32_t> ticks;                      // as given
  std::optional<std::vector<uint64_t>> steam_ids;  // absent: every player
};

struct ImbueBinding {
  int32_t tick = 0;
  std::optional<uint64_t> steam_id;
  int64_t hero_id = 0;
  uint32_t item_id = 0;
  std::optional<std::string> item_name;
  uint32_t ability_id = 0;
  std::optional<std::string> ability_name;
  std::string_view status;  // "recorded" or "unresolved"
  std::optional<std::string> diagnostic;
};

struct ImbueEffect {
  ImbueBinding binding;  // the binding's fields; status and diagnostic are the effect's own
  std::optional<std::string> stat;
  std::optional<std::string> property_name;
  std::optional<double> value;
  std::optional<std::string_view> unit;
  std::string_view apply_filter;
  std::string source;
  std::string definition_path;
};

struct ImbueResult {
  std::vector<ImbueBinding> bindings;
  std::vector<ImbueEffect> effects;
  AbilityMetadata metadata;
};

// Replays the demo up to the last requested tick (ascending, without repeats, not empty).
CalculationResult<ImbueResult> imbues(const demo::parser::Parser& parser, const ImbueQuery& query,
                                      const StatCatalog& catalog, AbilityMetadata metadata);

// The imbue request from the Python entry point: the catalog read, the tick checks, the pass and
// the JSON text, in this order.
CalculationResult<std::string> imbues_json(const demo::parser::Parser& parser, const std::filesystem::path& directory,
                                           const ImbueQuery& query);

}  // namespace vesk::hero_stats::abilities
