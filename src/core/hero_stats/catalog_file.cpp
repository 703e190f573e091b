/*
 * Parses catalog JSON text into a `CatalogFile` in two passes. `json::read` first checks the whole
 * text against the nested shape tables declared below. Only then are members taken out of the
 * checked value one by one: scalars directly, each record through `to_record`, and the optional
 * sections through the take helpers, with engine modifier names read only when their section
 * exists. Because extraction relies on the checked shape, any member added to a struct needs a
 * matching entry in its table and a matching take call.
 */
#include "core/hero_stats/catalog_file.h"

#include <utility>

#include "core/json/fields.h"

namespace vesk::hero_stats {
namespace {

using json::Member;
using json::Presence;
using json::Shape;

// Shape of one record. Required members must be present for the whole file to parse; optional ones
// become empty optionals in `Record`.
constexpr Member kRecordMembers[] = {
    {"record_key", &json::kString, Presence::Required},
    {"definition_path", &json::kString, Presence::Required},
    {"definition", &json::kAny, Presence::Required},
    {"stat_changes", &json::kAnySequence, Presence::Required},
    {"hero_id", &json::kI64, Presence::Optional},
    {"ability_id", &json::kU32, Presence::Optional},
    {"ability_name", &json::kString, Presence::Optional},
    {"display_name", &json::kString, Presence::Optional},
    {"modifier_id", &json::kU32, Presence::Optional},
    {"qualified_modifier_id", &json::kU32, Presence::Optional},
    {"misc_id", &json::kU32, Presence::Optional},
};
// The second text states the member count, so it must follow the table: 11 members here, 2, 1 and
// 9 in the shapes below.
constexpr Shape kRecord = json::record("struct Record", "struct Record with 11 elements", kRecordMembers);
constexpr Shape kRecords = json::sequence_of(&kRecord);

constexpr Member kEngineNameMembers[] = {
    {"modifier_id", &json::kU32, Presence::Required},
    {"modifier_name", &json::kString, Presence::Required},
};
constexpr Shape kEngineName = json::record(
    "struct EngineModifierName", "struct EngineModifierName with 2 elements", kEngineNameMembers);
constexpr Shape kEngineNameList = json::sequence_of(&kEngineName);

constexpr Member kEngineNamesMembers[] = {
    {"records", &kEngineNameList, Presence::Required},
};
constexpr Shape kEngineNames = json::record(
    "struct EngineModifierNames", "struct EngineModifierNames with 1 element", kEngineNamesMembers);

// Section members may be absent; the take helpers then leave the empty map, null value or empty
// list that the header documents.
constexpr Member kCatalogFileMembers[] = {
    {"catalog", &json::kString, Presence::Required},
    {"client_version", &json::kString, Presence::Required},
    {"source_commit", &json::kString, Presence::Required},
    {"records", &kRecords, Presence::Required},
    {"modifier_value_types", &json::kNumberedNames, Presence::Section},
    {"modifier_states", &json::kNumberedNames, Presence::Section},
    {"scaling_class_defaults", &json::kAny, Presence::Section},
    {"generic_data", &json::kAny, Presence::Section},
    {"engine_modifier_names", &kEngineNames, Presence::Section},
};
constexpr Shape kCatalogFile =
    json::record("struct CatalogFile", "struct CatalogFile with 9 elements", kCatalogFileMembers);

// Moves each member out of `v` into a `Record`, so `v` is spent afterwards. It is called only on
// values already checked against `kRecord`, which the required takes depend on.
Record to_record(json::Value& v) {
  Record r;
  r.record_key = json::take_string(v, "record_key");
  r.definition_path = json::take_string(v, "definition_path");
  r.definition = json::take(v, "definition");
  r.stat_changes = json::take_array(v, "stat_changes");
  r.hero_id = json::optional_i64(v, "hero_id");
  r.ability_id = json::optional_u32(v, "ability_id");
  r.ability_name = json::take_optional_string(v, "ability_name");
  r.display_name = json::take_optional_string(v, "display_name");
  r.modifier_id = json::optional_u32(v, "modifier_id");
  r.qualified_modifier_id = json::optional_u32(v, "qualified_modifier_id");
  r.misc_id = json::optional_u32(v, "misc_id");
  return r;
}

}  // namespace

util::Expected<CatalogFile, json::JsonError> parse_catalog_file(std::string_view text) {
  // A failed read returns its `JsonError` at once, before anything is taken out of the value.
  VESK_TRY_ASSIGN(json::Value v, json::read(text, kCatalogFile));
  CatalogFile file;
  file.catalog = json::take_string(v, "catalog");
  file.client_version = json::take_string(v, "client_version");
  file.source_commit = json::take_string(v, "source_commit");
  // The records are moved out as raw values first and then converted, with capacity reserved for
  // all of them.
  std::vector<json::Value> records = json::take_array(v, "records");
  file.records.reserve(records.size());
  for (json::Value& record : records) file.records.push_back(to_record(record));
  file.modifier_value_types = json::take_numbered_names(v, "modifier_value_types");
  file.modifier_states = json::take_numbered_names(v, "modifier_states");
  file.scaling_class_defaults = json::take(v, "scaling_class_defaults");
  file.generic_data = json::take(v, "generic_data");
  // Only the `engine_modifier_names` section is looked up by pointer; when it is absent, the names
  // list stays empty.
  if (json::Value* names = json::member(v, "engine_modifier_names")) {
    for (json::Value& entry : json::take_array(*names, "records")) {
      // The shape requires `modifier_id`, so the 0 default applies only if the member were somehow
      // missing after the check.
      file.engine_modifier_names.records.push_back(
          EngineModifierName{json::optional_u32(entry, "modifier_id").value_or(0),
                             json::take_string(entry, "modifier_name")});
    }
  }
  return file;
}

}  // namespace vesk::hero_stats
