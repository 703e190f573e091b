// The synthetic catalog with the ability-test additions (tests/data/ability_catalog_additions.json)
// over an in-memory world with one complete player, and setters for the player's dynamic ability
// values and imbuements.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/catalog/catalog_dir.h"
#include "core/hero_stats/abilities/vocabulary.h"
#include "core/hero_stats/resolver_fixture.h"

namespace vesk_test::stats {

// Adds the ability-test records to the synthetic catalog's JSON.
inline void add_ability_records(nlohmann::json& heroes, nlohmann::json& abilities, nlohmann::json& modifiers) {
  add_catalog_additions("ability_catalog_additions.json", heroes, abilities, modifiers);
}

// The ability additions go in first and the optional patch runs after them, so a patch sees the
// added records and can override them.
inline StatCatalog ability_catalog(const CatalogPatch& patch = {}) {
  return catalog([&](auto& heroes, auto& abilities, auto& modifiers, auto& misc) {
    add_ability_records(heroes, abilities, modifiers);
    if (patch) patch(heroes, abilities, modifiers, misc);
  });
}

// One list entry for set_dynamic, holding the four subfields written per entry.
struct DynamicValue {
  uint32_t source;
  uint32_t type;
  float value;
  std::vector<uint32_t> imbued;
};

struct AbilityFixture : ResolverFixture {
  // Replaces the catalog set up by ResolverFixture, so every test on this fixture resolves against
  // the ability additions.
  AbilityFixture() { cat = ability_catalog(); }

  // Each list is written as a count under the base path followed by indexed subpaths base.0,
  // base.1 and so on; an empty vector writes only a count of 0.
  void set_dynamic(const std::vector<DynamicValue>& values) {
    const std::string base = "m_PlayerDataGlobal.m_vecDynamicAbilityValues";
    w.set(kController, base, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string at = base + "." + std::to_string(i);
      w.set(kController, at + ".m_SourceAbilityID", values[i].source);
      w.set(kController, at + ".m_eValType", values[i].type);
      w.set(kController, at + ".m_flValue", values[i].value);
      set_list(at + ".m_vecImbuedAbilities", values[i].imbued);
    }
  }
  void set_imbuements(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& imbuements) {
    const std::string base = "m_PlayerDataGlobal.m_vecImbuements";
    w.set(kController, base, static_cast<uint32_t>(imbuements.size()));
    for (size_t i = 0; i < imbuements.size(); ++i) {
      const std::string at = base + "." + std::to_string(i);
      w.set(kController, at + ".m_SourceItemID", imbuements[i].first);
      set_list(at + ".m_vecImbuedAbilities", imbuements[i].second);
    }
  }
  // Uses the same count-then-elements layout for a plain id list, e.g. {5, 9} gives name = 2,
  // name.0 = 5 and name.1 = 9.
  void set_list(const std::string& name, const std::vector<uint32_t>& ids) {
    w.set(kController, name, static_cast<uint32_t>(ids.size()));
    for (size_t j = 0; j < ids.size(); ++j) w.set(kController, name + "." + std::to_string(j), ids[j]);
  }
};

}  // namespace vesk_test::stats
