// Catalog directories for the catalog tests: the hand-written catalog of tests/data/catalog,
// and temporary directories holding it or variants of it, removed when the test ends.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk_test {

inline std::filesystem::path synthetic_catalog_dir() {
  return std::filesystem::path(VESK_TEST_DATA) / "catalog";
}

// One file of the hand-written catalog: "heroes", "abilities", "modifiers" or "misc".
inline std::string synthetic_text(std::string_view kind) {
  std::ifstream in(synthetic_catalog_dir() / (std::string(kind) + ".json"), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline nlohmann::json synthetic_json(std::string_view kind) {
  return nlohmann::json::parse(synthetic_text(kind));
}

// Adds one of the tests' record files (tests/data/*_catalog_additions.json) to the hand-written
// catalog's JSON: its "heroes", "abilities" and "modifiers" records, its "modifier_value_types",
// and its "bound_abilities" (hero id to slot to ability name) into those heroes' definitions.
inline void add_catalog_additions(std::string_view file, nlohmann::json& heroes,
                                  nlohmann::json& abilities, nlohmann::json& modifiers) {
  std::ifstream in(std::filesystem::path(VESK_TEST_DATA) / file);
  const auto additions = nlohmann::json::parse(in);
  const auto add_records = [&](const char* kind, nlohmann::json& content) {
    for (const auto& record : additions.value(kind, nlohmann::json::array())) content["records"].push_back(record);
  };
  add_records("heroes", heroes);
  add_records("abilities", abilities);
  add_records("modifiers", modifiers);
  const auto value_types = additions.value("modifier_value_types", nlohmann::json::object());
  for (const auto& [type, name] : value_types.items()) abilities["modifier_value_types"][type] = name;
  for (auto& hero : heroes["records"]) {
    if (!hero.contains("hero_id") || hero["hero_id"].is_null()) continue;
    const auto slots = additions["bound_abilities"].find(std::to_string(hero["hero_id"].get<int64_t>()));
    if (slots == additions["bound_abilities"].end()) continue;
    for (const auto& [slot, name] : slots->items()) hero["definition"]["m_mapBoundAbilities"][slot] = name;
  }
}

// A fresh directory below the system's temporary directory, holding a copy of the hand-written
// catalog; removed with everything in it when the object goes.
class CatalogDir {
 public:
  CatalogDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vesk-catalog-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(random()));
    std::filesystem::create_directories(path_);
    for (const char* kind : {"heroes", "abilities", "modifiers", "misc"}) write_text(kind, synthetic_text(kind));
  }
  ~CatalogDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  CatalogDir(const CatalogDir&) = delete;
  CatalogDir& operator=(const CatalogDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(std::string_view kind) const {
    return path_ / (std::string(kind) + ".json");
  }
  void write_text(std::string_view kind, std::string_view text) const {
    std::ofstream(file(kind), std::ios::binary | std::ios::trunc) << text;
  }
  void write_json(std::string_view kind, const nlohmann::json& value) const {
    write_text(kind, value.dump(1));
  }
  void remove(std::string_view kind) const { std::filesystem::remove(file(kind)); }

 private:
  std::filesystem::path path_;
};

}  // namespace vesk_test
