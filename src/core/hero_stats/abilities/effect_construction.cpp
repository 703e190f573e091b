/*
 * Turns catalog stat changes into the Effect records that the ability calculation weighs.
 * catalog_effect is the central step. It rejects changes that move no ability stat or belong to
 * another ability's entry, then asks the Resolver for the value and a corruption check. It also
 * sets the scope from the apply filter through scope_of and copies the imbue targets of the source
 * ability from the bindings. entry_matches and cast_modifiers tie active modifier-table entries
 * and sibling catalog records to an owning record. replaced_by_runtime lets a dynamic ability
 * value displace a catalog effect, or narrow it by excluding the abilities that value covers.
 */
#include "core/hero_stats/abilities/effect_construction.h"

#include <limits>

#include "core/hero_stats/abilities/apply_filter.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats::abilities {
namespace {

// Stat symbol that scope_of maps to the ultimate scope whatever apply filter the change carries.
constexpr std::string_view kUltimateCooldown = "MODIFIER_VALUE_ULTIMATE_COOLDOWN_REDUCTION_PERCENTAGE";

// The first record with exactly this definition path.
const Record* record_at(const std::vector<Record>& modifiers, const std::string& path) {
  // Linear scan that returns a pointer into the vector, so the pointer is only valid while the
  // vector is not resized; nullptr when no record has the path.
  for (const Record& r : modifiers) {
    if (r.definition_path == path) return &r;
  }
  return nullptr;
}

}  // namespace

EffectScope scope_of(const std::string* filter, std::string_view stat) {
  // Checked before the filter, so ultimate cooldown reduction stays ultimate even under an imbue
  // or charge filter.
  if (stat == kUltimateCooldown) return EffectScope::ultimate;
  if (filter == nullptr || filter->empty() || *filter == "EApplyFilter_None") return EffectScope::global;
  if (*filter == "EApplyFilter_OnlyIfImbued") return EffectScope::imbued;
  if (*filter == "EApplyFilter_OnlyIfHasCharges") return EffectScope::charged;
  // Any other filter text is unknown; the per-player calculation turns that scope into a row
  // error.
  return EffectScope::unknown;
}

bool entry_matches(const CModifierTableEntry& entry, const Record& record) {
  // An entry without a modifier subclass can never be matched to a record.
  if (!entry.modifier_subclass) return false;
  // Either id form of the record may match; an absent id on the record never matches.
  const bool id_match = (record.modifier_id && *entry.modifier_subclass == *record.modifier_id) ||
                        (record.qualified_modifier_id && *entry.modifier_subclass == *record.qualified_modifier_id);
  if (!id_match) return false;
  // An entry with no owning ability, or owner 0, matches any record with the same modifier id;
  // otherwise the record must carry that ability id.
  if (!entry.ability_subclass || *entry.ability_subclass == 0) return true;
  return record.ability_id && *entry.ability_subclass == *record.ability_id;
}

std::optional<Effect> catalog_effect(Resolver& resolver, const Record& record, const json::Value& change,
                                     const CModifierTableEntry* entry, const ImbueBindings& bindings) {
  // Each rejection below returns no effect at all, rather than an unresolved one.
  if (!change.is_object()) return std::nullopt;
  const std::string* stat_text = stat_change::text(change, "stat");
  if (stat_text == nullptr) return std::nullopt;
  const auto stat = ability_stat_from_symbol(*stat_text);
  if (!stat) return std::nullopt;
  if (empty_declaration(record, change)) return std::nullopt;
  // Only a change that names a different source ability is dropped; a change without
  // "source_ability_id" is kept for any entry.
  if (entry != nullptr && entry->ability_subclass) {
    const auto registered = stat_change::non_negative_integer(change, "source_ability_id");
    if (registered && *registered != *entry->ability_subclass) return std::nullopt;
  }
  if (!includes_effect(resolver.mode, change)) return std::nullopt;

  Effect effect;
  effect.stat = *stat;
  effect.source_ability_id = record.ability_id;
  // A record without its own ability id takes the entry's owning ability as the source.
  if (!record.ability_id && entry != nullptr) effect.source_ability_id = entry->ability_subclass;
  // Failures of the value and of the corruption check are kept as errors on the effect instead of
  // aborting, so the effect still appears with a diagnostic.
  const auto value = resolver.effect(change, record, entry);
  effect.scope = scope_of(apply_filter(resolver.catalog, record, change), *stat_text);
  if (effect.source_ability_id) {
    // Bindings are ordered by (source ability, imbued ability), so the range from {id, 0} covers
    // exactly that source. Example: {(5,10),(5,12),(7,3)} with source 5 gives imbued {10,12}.
    for (auto it = bindings.lower_bound({*effect.source_ability_id, 0});
         it != bindings.end() && it->first == *effect.source_ability_id; ++it) {
      effect.imbued_abilities.insert(it->second);
    }
  }
  // A bought corrupted upgrade is only told through the hero stats; here only a failing check counts.
  const auto check = resolver.corruption_diagnostic(change, record.ability_id, entry);

  effect.source = record.record_key;
  const std::string* path = stat_change::text(change, "definition_path");
  // The change's own definition path wins over the record's.
  effect.definition_path = path != nullptr ? *path : record.definition_path;
  if (const std::string* property = stat_change::text(change, "property_name")) effect.property_name = *property;
  if (value) effect.value = *value;
  // When both the value and the check fail, the value's error is the one reported.
  if (!value) {
    effect.diagnostic = value.error().to_string();
  } else if (!check) {
    effect.diagnostic = check.error().to_string();
  }
  if (entry != nullptr) effect.modifier_serial = entry->serial_number;
  // Either failure marks the value unresolved, and the state follows it.
  effect.unresolved_value = !value || !check;
  effect.state = effect.unresolved_value ? EffectState::unresolved : EffectState::active;
  return effect;
}

bool replaced_by_runtime(Effect& effect, const std::vector<Effect>& dynamic) {
  for (const Effect& d : dynamic) {
    // Only a dynamic effect with the same source ability and stat can replace this one.
    if (d.source_ability_id != effect.source_ability_id || d.stat != effect.stat) continue;
    // A dynamic effect without a property name matches any property; one with a name must match
    // exactly.
    if (d.property_name && d.property_name != effect.property_name) continue;
    // An unimbued dynamic value replaces the effect everywhere. Imbued ones only add their
    // abilities to the exclusions, and the loop goes on, so a later unimbued match can still
    // return true.
    if (d.imbued_abilities.empty()) return true;
    effect.excluded_abilities.insert(d.imbued_abilities.begin(), d.imbued_abilities.end());
  }
  return false;
}

std::optional<std::pair<const Record*, const Record*>> cast_modifiers(const std::vector<Record>& modifiers,
                                                                      const Record& owner) {
  // Compares optional ids, so an owner without an ability id matches partners that also have none.
  const auto carries_owner = [&](const Record& partner) { return partner.ability_id == owner.ability_id; };
  for (const Record& r : modifiers) {
    // Only an intrinsic modifier of the owner whose definition names both the surge window and the
    // ability watcher qualifies.
    if (!Record::is_intrinsic_modifier_of(r.definition_path, owner.definition_path)) continue;
    if (!r.definition.is_object() || !r.definition.contains("m_SurgeWindowModifier") ||
        !r.definition.contains("m_AbilityWatcherModifier")) {
      continue;
    }
    // Both partners are separate catalog records whose paths extend the modifier's path.
    const Record* window = record_at(modifiers, r.definition_path + "/m_SurgeWindowModifier");
    const Record* watcher = record_at(modifiers, r.definition_path + "/m_AbilityWatcherModifier");
    if (window == nullptr || watcher == nullptr || !carries_owner(*window) || !carries_owner(*watcher)) continue;
    // The first qualifying modifier wins; later ones are never examined.
    return std::make_pair(window, watcher);
  }
  return std::nullopt;
}

}  // namespace vesk::hero_stats::abilities
