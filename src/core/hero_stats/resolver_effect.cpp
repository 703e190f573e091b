// Turning a catalog stat change into the player's number: the modifier lookup, the apply filter,
// the scaling check, the base value (plain, speed in metres, or a timed power-up) and the ability
// upgrades the player or the modifier's caster bought.
#include <charconv>
#include <cmath>
#include <string>

#include "core/hero_stats/abilities/apply_filter.h"
#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/resolver.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {
namespace {

using stat_change::at;
using stat_change::compact;

// The first of the values that has the member, or null.
const json::Value* first_member(std::initializer_list<const json::Value*> sources, std::string_view name) {
  // Null sources are skipped, so callers can pass optional default layers. List order gives
  // precedence, so an explicit value overrides both default layers.
  for (const json::Value* source : sources) {
    if (source == nullptr) continue;
    if (const json::Value* v = json::member(*source, name)) return v;
  }
  return nullptr;
}

// Looks up class_defaults[name].defaults. An unknown class name gives null.
const json::Value* defaults_of(const json::Value& class_defaults, std::string_view name) {
  const json::Value* cls = json::member(class_defaults, name);
  return cls == nullptr ? nullptr : json::member(*cls, "defaults");
}

std::string compact_or_null(const json::Value* value) { return value == nullptr ? "null" : compact(*value); }

}  // namespace

// Numbers pass through unchanged for any stat. For speed stats only, a string like " 12 m " is
// trimmed, loses its trailing m and inner spaces, is parsed whole by from_chars and is divided by
// kMetresPerInch. effect later multiplies speed values by the same constant, so "12m" ends as 12.
// Trailing junk such as "12mm" or "12 m/s" gives nullopt.
std::optional<double> speed_property_number(const json::Value& value, std::string_view stat) {
  if (const auto n = number(value)) return n;
  const std::string* text = value.get_ptr<const std::string*>();
  if (!is_speed_stat(stat) || text == nullptr) return std::nullopt;
  std::string_view s = stat_change::trim(*text);
  if (s.empty() || s.back() != 'm') return std::nullopt;
  s.remove_suffix(1);
  s = stat_change::trim(s);
  if (s.empty()) return std::nullopt;
  double metres = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), metres);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return metres / kMetresPerInch;
}

const Record* Resolver::modifier(uint32_t id, std::optional<uint32_t> owner) {
  // Ignored ids give null without recording anything. For other misses, try_emplace keeps the
  // first error message seen for an id, so later lookups of the same missing modifier do not
  // overwrite it.
  if (ignored_modifier_id(id)) return nullptr;
  auto found = catalog.modifier(id, owner);
  if (found) return *found;
  lookup_failures.try_emplace(id, found.error().to_string());
  return nullptr;
}

bool Resolver::global_effect(const Record& record, const json::Value& entry) {
  // A missing, empty or None filter means the change always applies. Imbue and charge filters are
  // excluded. Any other filter is both reported as unmapped and excluded.
  const std::string* filter = abilities::apply_filter(catalog, record, entry);
  if (filter == nullptr || filter->empty() || *filter == "EApplyFilter_None") return true;
  if (*filter == "EApplyFilter_OnlyIfImbued" || *filter == "EApplyFilter_OnlyIfHasCharges") return false;
  unmapped_inputs.insert("unknown apply filter " + *filter + " in " + record.record_key);
  return false;
}

CalculationResult<void> Resolver::check_scaling(const json::Value& entry) {
  // Only a non-empty object under scaling.$value needs checking. Absent or empty scaling passes.
  const json::Value* v = json::member(at(entry, "scaling"), "$value");
  if (v == nullptr || !v->is_object() || v->empty()) return {};
  const std::string* stat_text = stat_change::text(entry, "stat");
  const std::string stat_name = stat_text ? *stat_text : "";
  const std::string* class_text = stat_change::text(*v, "_class");
  const std::string cls = class_text ? *class_text : "";
  const json::Value* class_defaults = defaults_of(catalog.scaling_class_defaults, cls);
  const json::Value* base_defaults = defaults_of(catalog.scaling_class_defaults, "CScaleFunctionVData");

  bool disabled = false;
  // Each scaling field is read from the entry first, then from its class defaults, then from the
  // CScaleFunctionVData defaults. A disabled flag that is present but not a boolean is an error.
  if (const json::Value* flag = first_member({v, class_defaults, base_defaults}, "m_bFunctionDisabled")) {
    if (!flag->is_boolean()) return util::unexpected(invalid("invalid scaling disabled flag"));
    disabled = flag->get<bool>();
  }
  // Lifesteal stats scaled by healing output through scale_function_single_stat are accepted as
  // they stand.
  const bool healing = (stat_name == "melee_lifesteal" || stat_name == "MODIFIER_VALUE_TECH_LIFESTEAL" ||
                        stat_name == "MODIFIER_VALUE_BULLET_LIFESTEAL") &&
                       cls == "scale_function_single_stat" &&
                       stat_change::text_is(*v, "m_eSpecificStatScaleType", "EHealingOutput");
  const json::Value* coefficient = first_member({v, class_defaults, base_defaults}, "m_flStatScale");
  const auto scale = coefficient == nullptr ? std::nullopt : number(*coefficient);
  // Besides disabled and healing scaling, only a single-stat or tech-damage function with a
  // numeric coefficient of exactly 0 is accepted. For example, m_flStatScale 0.5 on
  // scale_function_single_stat falls through to the error.
  bool accepted = disabled || healing;
  if ((cls == "scale_function_single_stat" || cls == "scale_function_tech_damage") && scale) {
    accepted = accepted || *scale == 0;
  }
  if (accepted) return {};
  const json::Value* scale_type = first_member({v, class_defaults, base_defaults}, "m_eSpecificStatScaleType");
  return util::unexpected(CalculationError::message(
      "unsupported property scaling at " + compact_or_null(json::member(entry, "definition_path")) +
      " (class=" + cls + ", stat=" + compact_or_null(scale_type) + ", coefficient=" +
      compact_or_null(coefficient) + ")"));
}

CalculationResult<double> Resolver::base_value(const json::Value& entry, const Record& record,
                                               const CModifierTableEntry* modifier) {
  // A numeric value wins. Speed stats then try raw_value as text in metres before the timed range
  // is used.
  if (const auto value = number(at(entry, "value"))) return *value;
  const std::string* stat_text = stat_change::text(entry, "stat");
  const std::string_view stat_name = stat_text ? std::string_view(*stat_text) : std::string_view();
  if (is_speed_stat(stat_name)) {
    if (const auto raw = speed_property_number(at(entry, "raw_value"), stat_name)) return *raw;
  }
  // A timed power-up: its value grows with the minute of the match it was picked up in.
  const auto a = number(at(entry, "value_min"));
  const auto b = number(at(entry, "value_max"));
  const auto t0 = number(at(record.definition, "m_flTimeMin"));
  const auto t1 = number(at(record.definition, "m_flTimeMax"));
  if (!a || !b || !t0 || !t1) return util::unexpected(invalid("unresolved stat value in " + record.record_key));
  if (modifier == nullptr || !modifier->last_applied_time) {
    return util::unexpected(invalid("powerup application time is missing"));
  }
  if (!game_start_time) return util::unexpected(invalid("match start time is missing"));
  // Requiring t0 < t1 keeps the divisor below positive.
  if (!(*t0 < *t1)) return util::unexpected(invalid("invalid powerup time range"));
  // Minutes since match start at the modifier's last application are clamped into the record's
  // time window. Example: value_min 10, value_max 30, m_flTimeMin 5, m_flTimeMax 15, applied 600
  // after start gives minutes 10, f 0.5 and a result of 20. Applied before minute 5, it gives 10.
  const double minutes = (static_cast<double>(*modifier->last_applied_time) - *game_start_time) / 60;
  double f = (minutes - *t0) / (*t1 - *t0);
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  return *a + (*b - *a) * f;
}

CalculationResult<double> Resolver::add_upgrades(double value, const json::Value& entry, const Record& record,
                                                 const CModifierTableEntry* modifier) {
  const std::string* property = stat_change::text(entry, "property_name");
  if (property == nullptr) return value;
  // The owning ability is the record's own ability_id, else the modifier's ability subclass. With
  // neither, or when that ability or its m_vecAbilityUpgrades list is missing, the value comes
  // back unchanged.
  std::optional<uint32_t> owner_id = record.ability_id;
  if (!owner_id && modifier != nullptr) owner_id = modifier->ability_subclass;
  if (!owner_id) return value;
  const auto owner = catalog.abilities.find(*owner_id);
  if (owner == catalog.abilities.end()) return value;
  const json::Value* tiers_list = json::member(owner->second.definition, "m_vecAbilityUpgrades");
  if (tiers_list == nullptr || !tiers_list->is_array()) return value;

  const json::Value& runtime = at(entry, "runtime_count");
  // When the counter comes from the modifier and this property is upgradable, the caster must
  // resolve to an entity. upgrades() would otherwise fall back to controller without an error.
  if (runtime.is_object() && stat_change::text_is(runtime, "source", "modifier") && modifier != nullptr &&
      owner->second.upgrades_property(*property)) {
    if (!modifier->caster || inputs::handle_entity(state, static_cast<uint32_t>(*modifier->caster)) == nullptr) {
      return util::unexpected(invalid("cannot resolve modifier counter caster upgrades"));
    }
  }
  VESK_TRY_ASSIGN(const uint32_t bought, upgrades(controller, modifier, owner_id));

  const std::string* stat_text = stat_change::text(entry, "stat");
  const std::string_view stat_name = stat_text ? std::string_view(*stat_text) : std::string_view();
  // bought holds one bit per tier, with bit 0 for the first entry of m_vecAbilityUpgrades, and at
  // most 32 tiers are examined. Example: bought 0b101 adds the matching bonuses of tiers 0 and 2.
  for (size_t tier = 0; tier < 32 && tier < tiers_list->size(); ++tier) {
    if ((bought & (uint32_t{1} << tier)) == 0) continue;
    const json::Value& properties = at((*tiers_list)[tier], "m_vecPropertyUpgrades");
    if (!properties.is_array()) continue;
    for (const auto& upgrade : properties) {
      if (!stat_change::text_is(upgrade, "m_strPropertyName", *property)) continue;
      const std::string* type = stat_change::text(upgrade, "m_eUpgradeType");
      // Only additive upgrades are supported, and an upgrade without a type counts as additive.
      // Bonuses go through speed_property_number, so a speed bonus like "1m" lands in the same
      // unit as the base value.
      if (type != nullptr && *type != "EAddToBase") {
        return util::unexpected(invalid("unsupported ability upgrade type at " +
                                        compact_or_null(json::member(entry, "definition_path"))));
      }
      const auto bonus = speed_property_number(at(upgrade, "m_strBonus"), stat_name);
      if (!bonus) return util::unexpected(invalid("unsupported ability upgrade expression"));
      value += *bonus;
    }
  }
  return value;
}

CalculationResult<double> Resolver::effect(const json::Value& entry, const Record& record,
                                           const CModifierTableEntry* modifier) {
  // A declared source ability must equal the modifier's ability subclass. Without a modifier, such
  // an entry cannot be evaluated.
  if (const auto source = stat_change::non_negative_integer(entry, "source_ability_id")) {
    if (modifier == nullptr || !modifier->ability_subclass || *modifier->ability_subclass != *source) {
      return util::unexpected(invalid("cannot resolve registered property's source ability"));
    }
  }
  // Scaling is validated first. Base and upgrade bonuses are then summed in the internal unit, and
  // only a finite total is converted back for speed stats.
  VESK_TRY(check_scaling(entry));
  VESK_TRY_ASSIGN(double value, base_value(entry, record, modifier));
  VESK_TRY_ASSIGN(value, add_upgrades(value, entry, record, modifier));
  if (!std::isfinite(value)) return util::unexpected(invalid("nonfinite stat contribution"));
  const std::string* stat_text = stat_change::text(entry, "stat");
  if (stat_text != nullptr && is_speed_stat(*stat_text)) value *= kMetresPerInch;
  return value;
}

}  // namespace vesk::hero_stats
