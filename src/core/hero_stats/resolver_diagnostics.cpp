// Declared properties that reach no value: those without a modifier binding and those whose
// intrinsic modifiers are not active. Both only add texts to the resolver's unmapped inputs.
#include <string>
#include <vector>

#include "core/hero_stats/resolver.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {
namespace {

using stat_change::at;

// Only null, and strings that are empty after trimming, count as blank. A number, including 0, or
// any object or array is a real value, so empty_declaration treats it as content.
bool blank(const json::Value& value) {
  if (value.is_null()) return true;
  const std::string* text = value.get_ptr<const std::string*>();
  return text != nullptr && stat_change::trim(*text).empty();
}

// `key` is `owner` + "/m_AutoIntrinsicModifiers/" + an optional "+" and digits fitting 64 bits.
bool intrinsic_key_of(std::string_view key, std::string_view owner) {
  return Record::is_intrinsic_modifier_of(key, owner);
}

}  // namespace

// True only for an ability_property entry that declares nothing: no modifier keys, no usage flags,
// every value field blank, and a property_name that the record's upgrades do not touch. A missing
// property_name gives false, so such an entry is not treated as empty.
bool empty_declaration(const Record& record, const json::Value& entry) {
  if (!stat_change::text_is(entry, "kind", "ability_property")) return false;
  if (stat_change::nonempty_array(entry, "modifier_keys")) return false;
  const std::string* flags = stat_change::text(entry, "usage_flags");
  if (flags != nullptr && !flags->empty()) return false;
  for (const char* name : {"value", "raw_value", "value_min", "value_max", "scaling"}) {
    if (!blank(at(entry, name))) return false;
  }
  const std::string* property = stat_change::text(entry, "property_name");
  return property != nullptr && !record.upgrades_property(*property);
}

CalculationResult<void> Resolver::unbound_property(const Record& record, std::string_view stat_name,
                                                   const CModifierTableEntry* modifier_entry) {
  for (const auto& entry : record.stat_changes) {
    // Declarations with nothing in them are not diagnosed. Neither are entries that the current
    // mode excludes.
    if (empty_declaration(record, entry) || !includes_effect(mode, entry)) continue;
    if (!stat_change::text_is(entry, "stat", stat_name)) continue;
    // Only entries with neither modifier keys nor the IntrinsicallyProvidedInAbility flag count as
    // unbound.
    if (stat_change::nonempty_array(entry, "modifier_keys")) continue;
    if (stat_change::usage_flags_contain(entry, "IntrinsicallyProvidedInAbility")) continue;
    // The value is computed with the modifier_entry passed in, so an error from effect ends the
    // whole check. A zero contribution is not worth reporting.
    VESK_TRY_ASSIGN(const double value, effect(entry, record, modifier_entry));
    if (value == 0) continue;
    unmapped_inputs.insert(stat_change::property_or(entry, stat_name) + " in " + record.record_key +
                           " has no modifier binding");
  }
  return {};
}

CalculationResult<void> Resolver::missing_intrinsics(const PlayerInputs& inputs, std::string_view stat_name) {
  std::vector<std::string> active;
  // Collects the record keys of each modifier on the player whose subclass resolves in the
  // catalog. Entries without a subclass are skipped, and failed lookups are only noted by
  // modifier().
  for (const CModifierTableEntry* e : inputs.modifiers) {
    if (!e->modifier_subclass) continue;
    if (const Record* record = modifier(*e->modifier_subclass, e->ability_subclass)) {
      active.push_back(record->record_key);
    }
  }
  const auto is_active = [&](std::string_view key) {
    for (const auto& k : active) {
      if (k == key) return true;
    }
    return false;
  };

  for (const Record* owned : inputs.owned) {
    for (const auto& entry : owned->stat_changes) {
      if (!stat_change::text_is(entry, "stat", stat_name)) continue;
      // In baseline mode, conditionally applied changes are not diagnosed.
      if (mode == StatMode::baseline && stat_change::conditionally_applied(entry)) continue;
      const json::Value& keys = at(entry, "modifier_keys");
      if (!keys.is_array()) continue;
      std::vector<std::string_view> intrinsic;
      bool any_active = false;
      for (const auto& key : keys) {
        const std::string* text = key.get_ptr<const std::string*>();
        // Only string keys of the form owner/m_AutoIntrinsicModifiers/N for this same record are
        // gathered. A single active key among them is enough to stay silent.
        if (text == nullptr || !intrinsic_key_of(*text, owned->record_key)) continue;
        intrinsic.push_back(*text);
        any_active = any_active || is_active(*text);
      }
      if (intrinsic.empty() || any_active) continue;
      // Evaluated with no modifier entry, so a timed power-up entry fails here with its
      // missing-application-time error.
      VESK_TRY_ASSIGN(const double value, effect(entry, *owned, nullptr));
      if (value == 0) continue;
      std::string joined;
      for (const auto& key : intrinsic) {
        if (!joined.empty()) joined += ", ";
        joined += key;
      }
      unmapped_inputs.insert(stat_change::property_or(entry, stat_name) + " in " + owned->record_key +
                             " has no effective intrinsic modifier (" + joined + ")");
    }
  }
  return {};
}

}  // namespace vesk::hero_stats
