// The catalog directory ("vesk-data"): four JSON files, each describing one kind of game data of
// one snapshot of the game client. This file fixes where the files are, reads them, and parses
// them in the name view and the player-state view; the stat view is in hero_stats/catalog_file.h
// and the stat-modifier view in catalog/stat_modifiers.cpp. `DataError` is the error of the name catalogs
// and the stat-modifier types.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/json/reader.h"
#include "util/expected.h"

namespace vesk::data {

// The kinds of catalog file, in the order every reader takes them.
inline constexpr std::array<std::string_view, 4> kKinds = {"heroes", "abilities", "modifiers", "misc"};

// The directory joined with "{kind}.json".
std::filesystem::path catalog_path(const std::filesystem::path& directory, std::string_view kind);

// An operating-system failure to read a file: errno and its description.
struct IoError {
  int os_error = 0;
  std::string text;
};

// The whole file.
util::Expected<std::string, IoError> read_file(const std::filesystem::path& path);

class DataError {
 public:
  struct Io {
    IoError error;
  };
  struct Json {
    json::JsonError error;
  };
  struct Message {
    std::string text;
  };
  using Variant = std::variant<Io, Json, Message>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  DataError(V&& v) : v_(std::forward<V>(v)) {}

  static DataError from_io(IoError error) { return Io{std::move(error)}; }
  static DataError from_json(json::JsonError error) { return Json{std::move(error)}; }
  static DataError message(std::string text) { return Message{std::move(text)}; }

  size_t index() const { return v_.index(); }
  template <class V>
  const V* get() const {
    return std::get_if<V>(&v_);
  }

  // "vesk-data IO error: {}", "invalid vesk-data JSON: {}", or the message alone.
  std::string to_string() const;

 private:
  Variant v_;
};

// Name view: the records of each file with the members the name catalogs read.
struct Hero {
  std::optional<int64_t> hero_id;
  std::string hero_name;
  std::optional<std::string> display_name;
};
struct Ability {
  uint32_t ability_id = 0;
  std::string ability_name;
  std::optional<std::string> display_name;
};
struct Modifier {
  uint32_t modifier_id = 0;
  std::string modifier_name;
  uint32_t qualified_modifier_id = 0;
  std::string qualified_modifier_name;
};
struct MiscDefinition {
  std::optional<std::string> class_name;  // "_class"
};
struct Misc {
  uint32_t misc_id = 0;
  std::string misc_name;
  MiscDefinition definition;
};

template <class R>
struct Catalog {
  std::string catalog;
  std::string client_version;
  std::string source_commit;
  std::vector<R> records;
};

util::Expected<Catalog<Hero>, json::JsonError> parse_heroes(std::string_view text);
util::Expected<Catalog<Ability>, json::JsonError> parse_abilities(std::string_view text);
util::Expected<Catalog<Modifier>, json::JsonError> parse_modifiers(std::string_view text);
util::Expected<Catalog<Misc>, json::JsonError> parse_misc(std::string_view text);

// Player-state view of "modifiers.json": the header and the state numbers' names.
struct File {
  std::string catalog;
  std::string client_version;
  std::string source_commit;
  absl::flat_hash_map<uint32_t, std::string> modifier_states;
};

util::Expected<File, json::JsonError> parse_state_file(std::string_view text);

}  // namespace vesk::data
