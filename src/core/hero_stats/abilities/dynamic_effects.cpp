// The dynamic ability values: per-player values the server computes for an ability (often through
// an imbued item). Each names its source ability, its MODIFIER_VALUE type and its value.
#include <algorithm>
#include <string>

#include "core/hero_stats/abilities/apply_filter.h"
#include "core/hero_stats/abilities/bindings.h"
#include "core/hero_stats/abilities/effect_construction.h"
#include "core/hero_stats/abilities/effects.h"
#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats::abilities {
namespace {

constexpr std::string_view kDynamicValues = "m_PlayerDataGlobal.m_vecDynamicAbilityValues";
// A dynamic value of this type always gets the ultimate scope; see below.
constexpr std::string_view kUltimateCooldown = "MODIFIER_VALUE_ULTIMATE_COOLDOWN_REDUCTION_PERCENTAGE";
constexpr std::string_view kBaselineUnknown =
    "baseline excludes this dynamic value; its passive or active role is unknown";

CalculationError fail(std::string text) { return CalculationError::message(std::move(text)); }

// True when any of the player's modifier entries matches the record.
bool any_match(const std::vector<const CModifierTableEntry*>& entries, const Record& record) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const CModifierTableEntry* e) { return entry_matches(*e, record); });
}

// The stat change of the source ability that the dynamic value stands for, if one can be told.
struct Matching {
  const json::Value* entry = nullptr;
  bool ambiguous = false;  // several matched and none was chosen
};

// Gathers the source's object stat changes whose "stat" text equals the value type's name. With
// none the result is null, and with one it is that change. With several, current mode picks the
// only ConditionallyApplied one: three matches with one conditional pick that one. Two
// conditionals, or baseline mode, leave the result ambiguous.
Matching matching_entry(const Record& source, const std::string& name, StatMode mode) {
  std::vector<const json::Value*> found;
  for (const auto& change : source.stat_changes) {
    if (change.is_object() && stat_change::text_is(change, "stat", name)) found.push_back(&change);
  }
  if (found.size() <= 1) return {found.empty() ? nullptr : found.front(), false};
  if (mode == StatMode::current) {
    const json::Value* chosen = nullptr;
    size_t conditional = 0;
    for (const json::Value* change : found) {
      if (stat_change::usage_flags_contain(*change, "ConditionallyApplied")) {
        chosen = change;
        ++conditional;
      }
    }
    if (conditional == 1) return {chosen, false};
  }
  return {nullptr, true};
}

// keep leaves the effect as it is; mark keeps it, but unresolved and with the baseline diagnostic;
// drop leaves it out.
enum class BaselineVerdict { keep, mark, drop };

// Whether a dynamic value belongs to the hero's standing state, for the baseline.
BaselineVerdict baseline_verdict(const StatCatalog& catalog, const PlayerInputs& inputs, const Record& source,
                                 const json::Value* entry) {
  // A source ability the player does not own never counts toward the baseline.
  const bool owned = std::any_of(inputs.owned.begin(), inputs.owned.end(),
                                 [&](const Record* r) { return r->ability_id == source.ability_id; });
  if (!owned) return BaselineVerdict::drop;
  // An owned source with no single matching change cannot be classified, so it is marked.
  if (entry == nullptr) return BaselineVerdict::mark;
  if (!includes_effect(StatMode::baseline, *entry)) return BaselineVerdict::drop;
  // The modifier keys are compared against catalog modifiers by record_key. If all found are
  // intrinsic to the source, the value is kept; if only some are, it is marked; if none are, it is
  // dropped. For example, 3 found with 1 intrinsic is marked. A non-string key, or no key found,
  // also marks.
  if (stat_change::nonempty_array(*entry, "modifier_keys")) {
    const json::Value& keys = stat_change::at(*entry, "modifier_keys");
    if (std::any_of(keys.begin(), keys.end(), [](const json::Value& k) { return !k.is_string(); })) {
      return BaselineVerdict::mark;
    }
    size_t found = 0;
    size_t intrinsic = 0;
    for (const Record& r : catalog.modifiers) {
      const auto names_record = [&](const json::Value& k) { return k.get_ref<const std::string&>() == r.record_key; };
      if (std::none_of(keys.begin(), keys.end(), names_record)) continue;
      ++found;
      if (Record::is_intrinsic_modifier_of(r.definition_path, source.definition_path)) ++intrinsic;
    }
    if (found == 0) return BaselineVerdict::mark;
    if (intrinsic == found) return BaselineVerdict::keep;
    return intrinsic > 0 ? BaselineVerdict::mark : BaselineVerdict::drop;
  }
  // Without modifier keys, the intrinsic usage flag keeps the value. Otherwise a source with cast
  // modifiers is dropped, and any other source is marked.
  if (stat_change::usage_flags_contain(*entry, "IntrinsicallyProvidedInAbility")) return BaselineVerdict::keep;
  return cast_modifiers(catalog.modifiers, source) ? BaselineVerdict::drop : BaselineVerdict::mark;
}

}  // namespace

// Turns each element of the controller's dynamic-value vector into an Effect. The source ability,
// value type and value are read first, and any unreadable field fails the whole call. An unknown
// value type or source ability is an error; a value type that maps to no ability stat is skipped.
CalculationResult<std::vector<Effect>> dynamic_effects(Resolver& resolver, const PlayerInputs& inputs) {
  const StatCatalog& catalog = resolver.catalog;
  const auto& state = resolver.state;
  const auto& controller = resolver.controller;
  VESK_TRY_ASSIGN(const uint32_t n, inputs::vector_length(state, controller, kDynamicValues));
  std::vector<Effect> out;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string base = std::string(kDynamicValues) + "." + std::to_string(i);
    VESK_TRY_ASSIGN(const uint32_t src, inputs::id(state, controller, base + ".m_SourceAbilityID"));
    VESK_TRY_ASSIGN(const uint32_t type, inputs::id(state, controller, base + ".m_eValType"));
    VESK_TRY_ASSIGN(const double value, inputs::required(state, controller, base + ".m_flValue"));
    const auto name = catalog.modifier_value_types.find(type);
    if (name == catalog.modifier_value_types.end()) {
      return util::unexpected(fail("catalog has no network stat type " + std::to_string(type) +
                                   "; install a catalog with modifier_value_types using `vesk get VERSION --force`"));
    }
    const auto stat = ability_stat_from_symbol(name->second);
    // This skip comes before the source lookup, so a missing source ability is not an error for an
    // unmapped stat.
    if (!stat) continue;
    const auto source_it = catalog.abilities.find(src);
    if (source_it == catalog.abilities.end()) {
      return util::unexpected(fail("missing dynamic ability source " + std::to_string(src)));
    }
    const Record& source = source_it->second;
    VESK_TRY_ASSIGN(const auto imbued, id_list(state, controller, base + ".m_vecImbuedAbilities"));
    const Matching matching = matching_entry(source, name->second, resolver.mode);

    Effect d;
    d.value = value;
    d.source = source.record_key;
    // The definition path is the replay field that holds the value, not a catalog path.
    d.definition_path = base + ".m_flValue";
    if (matching.entry != nullptr) {
      if (const std::string* property = stat_change::text(*matching.entry, "property_name")) {
        d.property_name = *property;
      }
    }
    d.source_ability_id = src;
    d.imbued_abilities.insert(imbued.begin(), imbued.end());
    d.stat = *stat;
    // Scope precedence: imbued when any abilities are imbued, else the matched change's apply
    // filter. The ultimate-cooldown type then overrides either. Without either, the effect keeps
    // its default scope.
    if (!d.imbued_abilities.empty()) {
      d.scope = EffectScope::imbued;
    } else if (matching.entry != nullptr) {
      d.scope = scope_of(apply_filter(catalog, source, *matching.entry), "");
    }
    if (name->second == kUltimateCooldown) d.scope = EffectScope::ultimate;

    // Baseline filtering applies only in baseline mode, before the ambiguity and next-cast checks
    // below.
    if (resolver.mode == StatMode::baseline) {
      const BaselineVerdict verdict = baseline_verdict(catalog, inputs, source, matching.entry);
      if (verdict == BaselineVerdict::drop) continue;
      if (verdict == BaselineVerdict::mark) {
        d.state = EffectState::unresolved;
        d.diagnostic = std::string(kBaselineUnknown);
      }
    }
    // The ambiguity diagnostic replaces any baseline diagnostic set above.
    if (matching.ambiguous) {
      d.state = EffectState::unresolved;
      d.diagnostic = "dynamic source has several matching properties; cannot deduplicate safely";
    }
    // A nonzero, non-imbued current value from a source with cast modifiers becomes a next-cast
    // effect. It is ready only when a player modifier matches the pair's first record. This
    // overrides any earlier state and diagnostic, ambiguity included.
    if (resolver.mode == StatMode::current && value != 0 && d.imbued_abilities.empty()) {
      if (const auto pair = cast_modifiers(catalog.modifiers, source)) {
        d.scope = EffectScope::next_cast;
        d.state = any_match(inputs.modifiers, *pair->first) ? EffectState::ready : EffectState::unresolved;
        d.diagnostic = "inferred next-cast window; no recorded target ability";
        d.unresolved_value = false;
      }
    }
    // An earlier effect with the same source and stat overlaps when either has no imbued abilities
    // or they share one. Earlier {5} against new {6} does not overlap; against new {} it does.
    bool overlap = false;
    for (const Effect& earlier : out) {
      if (earlier.source_ability_id != d.source_ability_id || earlier.stat != d.stat) continue;
      const bool shared = std::any_of(d.imbued_abilities.begin(), d.imbued_abilities.end(),
                                      [&](uint32_t a) { return earlier.imbued_abilities.contains(a); });
      if (earlier.imbued_abilities.empty() || d.imbued_abilities.empty() || shared) overlap = true;
    }
    if (overlap) {
      const auto mark = [](Effect& e) {
        e.state = EffectState::unresolved;
        e.diagnostic = "overlapping dynamic values for one source and stat";
        e.unresolved_value = false;
      };
      // Every earlier effect with this source and stat is marked, even one that did not itself
      // overlap with d. Marking also clears unresolved_value.
      for (Effect& earlier : out) {
        if (earlier.source_ability_id == d.source_ability_id && earlier.stat == d.stat) mark(earlier);
      }
      mark(d);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vesk::hero_stats::abilities
