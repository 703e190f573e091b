/*
 * Builds CatalogNames from four catalog files in one directory. The heroes, abilities, modifiers
 * and misc files are each read, parsed and checked to be the kind asked for. All four must then
 * share one client version and source commit. Their records are folded into the name maps through
 * insert, so a key given two different names fails the whole load. Any read, parse, kind, snapshot
 * or conflict failure returns a DataError and no maps.
 */
#include "core/catalog/names.h"

#include <utility>

namespace vesk {
namespace {

// Reads, parses and kind-checks one file of the name view.
template <class R>
util::Expected<data::Catalog<R>, data::DataError> load(
    const std::filesystem::path& directory, std::string_view kind,
    util::Expected<data::Catalog<R>, json::JsonError> (*parse)(std::string_view)) {
  auto text = data::read_file(data::catalog_path(directory, kind));
  if (!text) return util::unexpected(data::DataError::from_io(std::move(text).error()));
  auto catalog = parse(*text);
  if (!catalog) return util::unexpected(data::DataError::from_json(std::move(catalog).error()));
  // A file can parse cleanly and still hold another kind of catalog; the kind string stored in the
  // file must equal the one requested.
  if (catalog->catalog != kind) {
    return util::unexpected(data::DataError::message("expected " + std::string(kind) +
                                                     " catalog, found " + catalog->catalog));
  }
  return std::move(catalog).value();
}

template <class A, class B>
bool same_snapshot(const data::Catalog<A>& a, const data::Catalog<B>& b) {
  // Two catalogs match only when both the client version and the source commit are equal; one
  // equal field is not enough.
  return a.client_version == b.client_version && a.source_commit == b.source_commit;
}

}  // namespace

util::Expected<CatalogNames, data::DataError> CatalogNames::from_directory(
    const std::filesystem::path& directory) {
  // Each VESK_TRY_ASSIGN returns on the first error, so a failed file stops the load before the
  // later files are read.
  VESK_TRY_ASSIGN(auto heroes, load(directory, data::kKinds[0], &data::parse_heroes));
  VESK_TRY_ASSIGN(auto abilities, load(directory, data::kKinds[1], &data::parse_abilities));
  VESK_TRY_ASSIGN(auto modifiers, load(directory, data::kKinds[2], &data::parse_modifiers));
  VESK_TRY_ASSIGN(auto misc, load(directory, data::kKinds[3], &data::parse_misc));
  // Heroes is the reference; comparing each other catalog with it covers every pair because
  // equality is transitive.
  if (!same_snapshot(heroes, abilities) || !same_snapshot(heroes, modifiers) ||
      !same_snapshot(heroes, misc)) {
    return util::unexpected(data::DataError::message("name catalogs belong to different snapshots"));
  }

  CatalogNames names;
  for (auto& hero : heroes.records) {
    // A hero record without a hero id has no key and is skipped.
    if (!hero.hero_id) continue;
    // An empty display name counts as missing, and the internal hero_name is used instead.
    std::string name = hero.display_name && !hero.display_name->empty() ? std::move(*hero.display_name)
                                                                         : std::move(hero.hero_name);
    VESK_TRY(insert(names.hero_names, *hero.hero_id, std::move(name)));
  }
  for (auto& ability : abilities.records) {
    // Display names are keyed by the internal ability name, not by the id, and are added only when
    // present and non-empty.
    if (ability.display_name && !ability.display_name->empty()) {
      VESK_TRY(insert(names.ability_display_names, ability.ability_name,
                      std::move(*ability.display_name)));
    }
    // ability_name is moved out only after it has served as the display-name key above; swapping
    // the two inserts would key display names by a moved-from string.
    VESK_TRY(insert(names.ability_names, ability.ability_id, std::move(ability.ability_name)));
  }
  for (auto& modifier : modifiers.records) {
    // The plain id and the qualified id share one table, so a qualified id equal to another
    // modifier's plain id, with a different name, fails as a conflict.
    VESK_TRY(insert(names.modifier_names, modifier.modifier_id, std::move(modifier.modifier_name)));
    VESK_TRY(insert(names.modifier_names, modifier.qualified_modifier_id,
                    std::move(modifier.qualified_modifier_name)));
  }
  for (auto& record : misc.records) {
    // Only misc records whose definition class is citadel_breakable_prop become names, keyed by
    // misc_id; every other misc record is ignored.
    if (record.definition.class_name != "citadel_breakable_prop") continue;
    VESK_TRY(insert(names.breakable_prop_names, record.misc_id, std::move(record.misc_name)));
  }
  return names;
}

}  // namespace vesk
