// The resolver's record keeping: contributions, inferred bindings and the corrupted-upgrade check.
#include "core/hero_stats/resolver.h"

#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {

bool is_speed_stat(std::string_view stat) {
  // Exact name comparison: any other stat name returns false.
  return stat == "MODIFIER_VALUE_MOVEMENT_SPEED_MAX" || stat == "MODIFIER_VALUE_SPRINT_SPEED_BONUS";
}

bool includes_effect(StatMode mode, const json::Value& entry) {
  // In current mode every entry counts; in baseline mode only entries that stat_change does not
  // mark as conditionally applied.
  return mode == StatMode::current || !stat_change::conditionally_applied(entry);
}

std::string_view contribution_kind(std::string_view kind, const json::Value& entry) {
  // Both tests must hold: a post-multiplier entry for another stat, or a spirit-power entry at
  // another stage, keeps the given kind.
  if (stat_change::text_is(entry, "stat", "MODIFIER_VALUE_TECH_POWER") &&
      stat_change::text_is(entry, "calculation_stage", "post_multiplier")) {
    return "post_multiplier_flat";
  }
  return kind;
}

CalculationError invalid(std::string_view text) { return CalculationError::message(std::string(text)); }

void Resolver::record(std::string_view input, std::string_view kind, std::string_view source,
                      std::string_view definition_path, double value, std::optional<uint32_t> modifier_serial) {
  // Without `explain`, no contribution is built at all.
  if (!explain) return;
  Contribution c;
  c.steam_id = steam_id;
  c.input = input;
  c.source = source;
  c.definition_path = definition_path;
  c.modifier_serial = modifier_serial;
  c.kind = kind;
  c.hero_id = hero_id;
  c.value = value;
  c.tick = state.tick;
  c.mode = mode;
  c.stat = stat;
  // Appended to the caller's vector that the resolver references, in the order the calculations
  // call `record`.
  contributions.push_back(std::move(c));
}

void Resolver::infer_binding(const json::Value& entry, const Record& owner, const Record& modifier) {
  // `inferred_activations` is a set, so the same property, owner and modifier seen on several
  // walks is noted once, as "property in owner -> modifier".
  inferred_activations.insert(stat_change::property_or(entry, "unknown property") + " in " + owner.record_key +
                              " -> " + modifier.record_key);
}

CalculationResult<std::optional<std::string>> Resolver::corruption_diagnostic(
    const json::Value& entry, std::optional<uint32_t> owner, const CModifierTableEntry* modifier) {
  // The item is the explicit owner when one is given, else the modifier's ability subclass. With
  // neither, or with an ID the catalog lacks, there is no diagnostic.
  std::optional<uint32_t> item_id = owner;
  if (!item_id && modifier != nullptr) item_id = modifier->ability_subclass;
  if (!item_id) return std::optional<std::string>();
  const auto item = catalog.abilities.find(*item_id);
  if (item == catalog.abilities.end()) return std::optional<std::string>();

  const json::Value* info = json::member(item->second.definition, "m_CorruptedItemInfo");
  const json::Value* upgrade = info == nullptr ? nullptr : json::member(*info, "m_Upgrade");
  const json::Value* properties = upgrade == nullptr ? nullptr : json::member(*upgrade, "m_vecPropertyUpgrades");
  // If any level of m_CorruptedItemInfo, m_Upgrade or m_vecPropertyUpgrades is missing or of the
  // wrong type, the item has no corrupted upgrade to report.
  if (info == nullptr || !info->is_object() || upgrade == nullptr || !upgrade->is_object() ||
      properties == nullptr || !properties->is_array()) {
    return std::optional<std::string>();
  }
  const json::Value& property_name = stat_change::at(entry, "property_name");
  bool found = false;
  for (const auto& element : *properties) {
    // Compares the entry's property_name JSON value with each upgrade's m_strPropertyName; only a
    // property that the corrupted upgrade touches can be affected.
    if (stat_change::at(element, "m_strPropertyName") == property_name) {
      found = true;
      break;
    }
  }
  if (!found) return std::optional<std::string>();

  // The tier bits are read only after the catalog checks pass; a failed read is returned as an
  // error, not as an absent diagnostic.
  VESK_TRY_ASSIGN(const uint32_t tiers, upgrades(controller, modifier, item->second.ability_id));
  // The text is produced only when the purchased tier bits include the value 64.
  if ((tiers & 64u) == 0) return std::optional<std::string>();
  return std::optional<std::string>(stat_change::property_or(entry, "property") + " in " +
                                    item->second.record_key +
                                    " has a corrupted upgrade that is not included; its exact value is not resolved");
}

}  // namespace vesk::hero_stats
