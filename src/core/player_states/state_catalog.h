// The names of the modifier-state bits, from the "modifier_states" section of "modifiers.json":
// bit number -> the catalog name without its "MODIFIER_STATE_" prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "core/player_states/state_error.h"

namespace vesk::player_states {

using SharedName = std::shared_ptr<const std::string>;

struct StateCatalog {
  // Never empty after a successful read; names are unique, non-empty, of 0-9, A-Z and '_', and
  // neither "COUNT" nor "INVALID".
  absl::flat_hash_map<uint32_t, SharedName> states;

  // Parses the bytes of "modifiers.json"; a file of another kind or without states, and any
  // malformed or repeated state name, is refused.
  static StateResult<StateCatalog> from_json_bytes(std::string_view bytes);

  // Reads "modifiers.json" of a catalog directory and parses it.
  static StateResult<StateCatalog> from_directory(const std::filesystem::path& directory);
};

}  // namespace vesk::player_states
