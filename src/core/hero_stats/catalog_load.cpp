// Loading the stat catalog: the four files checked for kind and snapshot, the records moved into
// their maps, the indexes built, and the evasion binding added.
#include <algorithm>
#include <span>
#include <utility>

#include "core/catalog/directory.h"
#include "core/hero_stats/catalog.h"

namespace vesk::hero_stats {
namespace {

// Matched against `property_name` in stat changes and used as the last segment of the evasion
// entry's definition path.
constexpr std::string_view kEvasionProperty = "EvasionPercent";

CalculationError message(std::string text) { return CalculationError::message(std::move(text)); }

// Parses one file and checks that it is of its kind.
CalculationResult<CatalogFile> load_file(std::string_view kind, std::string_view text) {
  // A parse failure is wrapped with the kind's file name and a hint to reinstall the catalog.
  auto file = parse_catalog_file(text);
  if (!file) {
    return util::unexpected(message(std::string(kind) + ".json lacks usable stat definitions: " +
                                    file.error().message +
                                    "; check `vesk versions` and install a catalog with `vesk get "
                                    "VERSION --force`"));
  }
  // Each file names its own kind, so for example abilities text given in the heroes slot fails
  // here.
  if (file->catalog != kind) {
    return util::unexpected(message("expected " + std::string(kind) + " catalog"));
  }
  return std::move(file).value();
}

// Two files belong together only when both the client version and the source commit are equal.
bool same_snapshot(const CatalogFile& a, const CatalogFile& b) {
  return a.client_version == b.client_version && a.source_commit == b.source_commit;
}

// Moves the records into a map by their ID; records without one are dropped.
template <class K, class Key>
CalculationResult<absl::flat_hash_map<K, Record>> indexed(std::vector<Record>& records, Key key) {
  // A duplicate ID makes the whole load fail. Records with no ID are skipped and are then lost
  // when the vector is cleared.
  absl::flat_hash_map<K, Record> map;
  map.reserve(records.size());
  for (Record& record : records) {
    const std::optional<K> id = key(record);
    if (!id) continue;
    if (!map.try_emplace(*id, std::move(record)).second) {
      return util::unexpected(message("duplicate catalog ID"));
    }
  }
  // After the loop, the kept records are moved-from shells, so the vector is emptied rather than
  // left half valid.
  records.clear();
  return map;
}

// Compares whole `/`-separated segments. With "a/b" and segment "b", the first pass tests "a",
// drops "a/", and the second pass tests "b", giving true. With "a/bc" and segment "b", it gives
// false.
bool has_segment(std::string_view path, std::string_view segment) {
  while (true) {
    const size_t slash = path.find('/');
    if (path.substr(0, slash) == segment) return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

// True when any stat change has a string `property_name` equal to "EvasionPercent".
bool declares_evasion(const Record& record) {
  return std::any_of(record.stat_changes.begin(), record.stat_changes.end(), [](const json::Value& c) {
    const std::string* name = json::as_string(json::member(c, "property_name"));
    return name != nullptr && *name == kEvasionProperty;
  });
}

json::Value copy_or_null(const json::Value* value) { return value == nullptr ? json::Value() : *value; }

// An ability whose definition has an EvasionPercent property that nothing declares gets a
// conditionally applied stat change for it, bound to the ability's modifier when there is exactly
// one that can carry it. `owned` are the positions of the modifiers.json records of the ability.
void bind_undeclared_evasion(Record& ability, std::vector<Record>& modifiers,
                             std::span<const size_t> owned) {
  // Nothing is added when the ability defines no EvasionPercent property or the property has
  // `m_eProvidedPropertyType`.
  const json::Value* property =
      json::pointer(ability.definition, "/m_mapAbilityProperties/EvasionPercent");
  if (property == nullptr || json::member(*property, "m_eProvidedPropertyType") != nullptr) return;
  // A declaration on the ability or on any of its owned modifiers also means nothing is added.
  if (declares_evasion(ability)) return;
  for (size_t position : owned) {
    if (declares_evasion(modifiers[position])) return;
  }

  const json::Value* raw = json::member(*property, "m_strValue");
  // `value` stays null when the raw text is absent or `number` yields nothing; `raw_value` keeps
  // the raw form either way.
  const std::optional<double> value = raw == nullptr ? std::nullopt : number(*raw);
  json::Value entry = {
      {"stat", "MODIFIER_VALUE_BULLET_EVASION"},
      {"property_name", kEvasionProperty},
      {"kind", "ability_property"},
      {"value", value ? json::Value(*value) : json::Value()},
      {"raw_value", copy_or_null(raw)},
      {"scaling", copy_or_null(json::member(*property, "m_subclassScaleFunction"))},
      {"usage_flags", "ConditionallyApplied"},
      {"definition_path", ability.definition_path + "/m_mapAbilityProperties/EvasionPercent"},
      {"modifier_keys", json::Value::array()},
  };

  // `bound` ends on the last qualifying modifier. It is used only when exactly one qualifies, so
  // two effect modifiers outside `m_AutoCastDelayModifier` mean no binding.
  Record* bound = nullptr;
  size_t qualifying = 0;
  for (size_t position : owned) {
    Record& candidate = modifiers[position];
    if (Record::is_effect_modifier_of(candidate.definition_path, ability.definition_path) &&
        !has_segment(candidate.definition_path, "m_AutoCastDelayModifier")) {
      bound = &candidate;
      ++qualifying;
    }
  }
  // The bound modifier gets a copy marked `inferred_property`, and the ability's entry records
  // that modifier's key.
  if (qualifying == 1) {
    json::Value inferred = entry;
    inferred["kind"] = "inferred_property";
    bound->stat_changes.push_back(std::move(inferred));
    entry["modifier_keys"].push_back(bound->record_key);
  }
  // The ability entry is added whether or not a modifier was bound; unbound, its `modifier_keys`
  // stays empty.
  ability.stat_changes.push_back(std::move(entry));
}

}  // namespace

// The texts are handed on by position, so `data::kKinds` must list heroes, abilities, modifiers
// and misc in that order, with no more than four kinds. The first unreadable file stops the load.
CalculationResult<StatCatalog> StatCatalog::from_directory(const std::filesystem::path& directory) {
  std::string texts[4];
  for (size_t i = 0; i < data::kKinds.size(); ++i) {
    auto text = data::read_file(data::catalog_path(directory, data::kKinds[i]));
    if (!text) return util::unexpected(CalculationError::io(std::move(text).error()));
    texts[i] = std::move(text).value();
  }
  return from_json_bytes(texts[0], texts[1], texts[2], texts[3]);
}

CalculationResult<StatCatalog> StatCatalog::from_json_bytes(std::string_view heroes_text,
                                                            std::string_view abilities_text,
                                                            std::string_view modifiers_text,
                                                            std::string_view misc_text) {
  VESK_TRY_ASSIGN(CatalogFile heroes, load_file("heroes", heroes_text));
  VESK_TRY_ASSIGN(CatalogFile abilities, load_file("abilities", abilities_text));
  VESK_TRY_ASSIGN(CatalogFile modifiers, load_file("modifiers", modifiers_text));
  VESK_TRY_ASSIGN(CatalogFile misc, load_file("misc", misc_text));
  // Every file is compared against heroes, which is enough to make all four agree.
  if (!same_snapshot(heroes, abilities) || !same_snapshot(heroes, modifiers) ||
      !same_snapshot(heroes, misc)) {
    return util::unexpected(message("catalogs belong to different snapshots"));
  }

  StatCatalog catalog;
  std::vector<Record>& modifier_records = modifiers.records;
  // Both IDs of a record map to its position in `modifier_records`. The find keeps the position
  // from being listed twice when both IDs are equal. The positions stay valid because this vector
  // is moved whole into `catalog.modifiers` at the end and is never reordered.
  for (size_t i = 0; i < modifier_records.size(); ++i) {
    for (const auto& id : {modifier_records[i].modifier_id, modifier_records[i].qualified_modifier_id}) {
      if (!id) continue;
      auto& positions = catalog.modifier_positions[*id];
      if (std::find(positions.begin(), positions.end(), i) == positions.end()) positions.push_back(i);
    }
  }

  for (auto& [id, name] : modifiers.engine_modifier_names.records) {
    // The first name for an ID is kept; a repeat of the same name changes nothing.
    auto [it, added] = catalog.engine_modifier_names.try_emplace(id, name);
    // A second, different name leaves the ID without one for good.
    if (!added && it->second && *it->second != name) it->second.reset();
  }

  // Built before `indexed` moves the ability records out. When two records share a name, the later
  // record's ID wins.
  for (const Record& record : abilities.records) {
    if (record.ability_name && record.ability_id) {
      catalog.ability_ids.insert_or_assign(*record.ability_name, *record.ability_id);
    }
  }
  VESK_TRY_ASSIGN(catalog.abilities,
                  indexed<uint32_t>(abilities.records, [](const Record& r) { return r.ability_id; }));

  absl::flat_hash_map<uint32_t, std::vector<size_t>> owned;  // ability ID -> its modifiers
  for (size_t i = 0; i < modifier_records.size(); ++i) {
    if (modifier_records[i].ability_id) owned[*modifier_records[i].ability_id].push_back(i);
  }
  // Every indexed ability is visited; one with no modifiers gets an empty span, so only the
  // ability's own declaration check can apply.
  for (auto& [id, ability] : catalog.abilities) {
    auto it = owned.find(id);
    bind_undeclared_evasion(ability, modifier_records,
                            it == owned.end() ? std::span<const size_t>() : std::span<const size_t>(it->second));
  }

  // Maps an ability to the position of its single effect modifier. A second one resets the entry
  // to empty, and later ones keep it empty. Unlike the evasion binding, `m_AutoCastDelayModifier`
  // modifiers count here.
  for (size_t i = 0; i < modifier_records.size(); ++i) {
    const Record& record = modifier_records[i];
    if (!record.ability_id) continue;
    auto ability = catalog.abilities.find(*record.ability_id);
    if (ability == catalog.abilities.end() ||
        !Record::is_effect_modifier_of(record.definition_path, ability->second.definition_path)) {
      continue;
    }
    auto [it, added] = catalog.conditional_modifiers.try_emplace(*record.ability_id, i);
    if (!added) it->second.reset();
  }

  // `data_version` is copied before `client_version` is moved into `snapshot_version`; swapping
  // these lines would leave it empty.
  catalog.data_version = heroes.client_version;
  catalog.snapshot_version = std::move(heroes.client_version);
  catalog.source_commit = std::move(heroes.source_commit);
  VESK_TRY_ASSIGN(catalog.heroes,
                  indexed<int64_t>(heroes.records, [](const Record& r) { return r.hero_id; }));

  // When two bits carry one name the lowest bit is kept, so that the result never depends on the
  // order of a hashed map.
  for (auto& [bit, name] : modifiers.modifier_states) {
    // For example, bits 7 and 3 both named "Stunned" yield 3 whichever is visited first.
    auto [it, added] = catalog.modifier_state_bits.try_emplace(std::move(name), bit);
    if (!added) it->second = std::min(it->second, bit);
  }

  VESK_TRY_ASSIGN(catalog.misc, indexed<uint32_t>(misc.records, [](const Record& r) { return r.misc_id; }));
  catalog.generic_data = std::move(misc.generic_data);
  // The optional sections come from different files: generic data from misc, scaling defaults and
  // value types from abilities, and state bits from modifiers.
  catalog.scaling_class_defaults = std::move(abilities.scaling_class_defaults);
  catalog.modifier_value_types = std::move(abilities.modifier_value_types);
  // Moved last because `modifier_positions`, `conditional_modifiers` and the evasion binding all
  // refer to positions in this vector.
  catalog.modifiers = std::move(modifier_records);
  return catalog;
}

}  // namespace vesk::hero_stats
