/*
 * Turns the "modifier_states" section of "modifiers.json" into a map from bit number to shared
 * state name. from_directory reads the file and hands its bytes to from_json_bytes, which refuses
 * the whole catalog on the first bad entry. An entry counts as bad when its name lacks the prefix,
 * has nothing after it, holds a character outside 0-9, A-Z and '_', is COUNT or INVALID, or
 * repeats a name already seen.
 */
#include "core/player_states/state_catalog.h"

#include <absl/container/flat_hash_set.h>

#include "core/catalog/directory.h"

namespace vesk::player_states {

namespace {

constexpr std::string_view kPrefix = "MODIFIER_STATE_";

constexpr const char* kNoStateMapping =
    "modifiers.json has no state mapping; use `vesk versions` and `vesk get VERSION` to install a "
    "catalog that includes modifier states (use --force to replace a local copy)";

bool is_name_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The name without its prefix, or none when the catalog name is not a valid state name.
std::optional<std::string_view> state_name(std::string_view full) {
  // The strict <= refuses the bare prefix, so every accepted name has at least one character after
  // it.
  if (full.size() <= kPrefix.size() || !full.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = full.substr(kPrefix.size());
  for (const char c : rest) {
    if (!is_name_char(c)) return std::nullopt;
  }
  // Checked after the character scan: these two suffixes pass that scan but are refused here.
  if (rest == "COUNT" || rest == "INVALID") return std::nullopt;
  return rest;
}

}  // namespace

StateResult<StateCatalog> StateCatalog::from_json_bytes(std::string_view bytes) {
  auto file = data::parse_state_file(bytes);
  if (!file) return util::unexpected(StateError(StateError::Json{std::move(file).error()}));
  // A parseable file of another catalog kind, or one with an empty state section, gets the message
  // telling the user how to install a catalog with states.
  if (file->catalog != "modifiers" || file->modifier_states.empty())
    return util::unexpected(StateError::message(kNoStateMapping));

  StateCatalog catalog;
  catalog.states.reserve(file->modifier_states.size());
  // Uniqueness is judged on the stripped name. For example, a second MODIFIER_STATE_STUNNED on
  // another bit fails here, even though its bit differs.
  absl::flat_hash_set<std::string_view> seen;
  for (const auto& [bit, full] : file->modifier_states) {
    const auto name = state_name(full);
    if (!name) return util::unexpected(StateError::message("invalid modifier state name: " + full));
    if (!seen.insert(*name).second)
      return util::unexpected(StateError::message("duplicate modifier state name: " + full));
    // Each name is allocated once here, so every decoded row that shows this bit holds the same
    // string.
    catalog.states.emplace(bit, std::make_shared<const std::string>(*name));
  }
  return catalog;
}

StateResult<StateCatalog> StateCatalog::from_directory(const std::filesystem::path& directory) {
  auto bytes = data::read_file(data::catalog_path(directory, "modifiers"));
  if (!bytes) return util::unexpected(StateError(StateError::Io{std::move(bytes).error()}));
  return from_json_bytes(*bytes);
}

}  // namespace vesk::player_states
