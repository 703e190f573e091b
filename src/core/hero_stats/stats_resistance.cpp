// Resistance, debuff resistance and lifesteal: percentages that stack by taking shares of what the
// earlier ones left.
#include <cmath>
#include <string>

#include "core/hero_stats/rulesets.h"
#include "core/hero_stats/stat_change.h"
#include "core/hero_stats/stat_computations.h"

namespace vesk::hero_stats {
namespace {

// Holds the keys for one resistance: the starting-stat base key, the modifier value that adds
// resistance and the modifier value that reduces it.
struct ResistNames {
  std::string_view key;
  std::string_view value;
  std::string_view reduction;
};

// bullet_resist and spirit_resist have their own keys. Every other stat, melee included, falls
// through to the melee keys.
ResistNames resist_names(HeroStat stat) {
  switch (stat) {
    case HeroStat::bullet_resist:
      return {"EBulletArmorDamageReduction", "MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST",
              "MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION"};
    case HeroStat::spirit_resist:
      return {"ETechArmorDamageReduction", "MODIFIER_VALUE_TECH_RESIST", "MODIFIER_VALUE_TECH_RESIST_REDUCTION"};
    default:
      return {"EMeleeResist", "MODIFIER_VALUE_MELEE_RESIST", "MODIFIER_VALUE_MELEE_RESIST_REDUCTION"};
  }
}

// Returns nullptr when the starting-stats member is missing or is not an object. Callers turn that
// into a "no starting stats" error.
const json::Value* starting_stats(const PlayerInputs& in) {
  const json::Value* stats = json::member(in.hero->definition, "m_mapStartingStats");
  return stats != nullptr && stats->is_object() ? stats : nullptr;
}

std::string starting_path(const PlayerInputs& in, std::string_view key) {
  return in.hero->definition_path + "/m_mapStartingStats/" + std::string(key);
}

// total + v * (total / -100 + 1)
double take_share(double total, double v) {
  // Each new percentage applies only to the part the running total has not yet covered. For
  // example, total 20 and v 50 give left 0.8, share 40 and a new total of 60.
  const double left = total / -100 + 1;
  const double share = v * left;
  return total + share;
}

// The catalog's ability record of an active entry's modifier, with the modifier record.
struct EntryOwner {
  const Record* modifier = nullptr;
  const Record* ability = nullptr;
};
// Returns empty pointers if any step fails: no modifier subclass, no modifier record, no ability
// ID on that record, or no catalog ability with that ID.
EntryOwner entry_owner(Resolver& r, const CModifierTableEntry& e) {
  if (!e.modifier_subclass) return {};
  const Record* m = r.modifier(*e.modifier_subclass, e.ability_subclass);
  if (m == nullptr || !m->ability_id) return {};
  const auto a = r.catalog.abilities.find(*m->ability_id);
  if (a == r.catalog.abilities.end()) return {};
  return {m, &a->second};
}

}  // namespace

namespace stats {

// Starts from an optional base EDebuffResist, which is 0 when absent. Each bound status-resistance
// value is then folded in with take_share. Values above 100 are rejected, and missing_intrinsics
// runs last for the same key.
CalculationResult<double> debuff_resist(Resolver& r, const PlayerInputs& in) {
  constexpr std::string_view kValue = "MODIFIER_VALUE_STATUS_RESISTANCE";
  const json::Value* start = starting_stats(in);
  if (start == nullptr) return util::unexpected(invalid("hero has no starting stats"));
  double total = 0;
  if (const json::Value* member = json::member(*start, "EDebuffResist")) {
    const auto base = number(*member);
    if (!base) return util::unexpected(invalid("invalid base EDebuffResist"));
    // A base over 100 fails here, before it is recorded.
    if (*base > 100) return util::unexpected(invalid("invalid debuff resistance"));
    total = *base;
    r.record("debuff_resist", "base", in.hero->record_key, starting_path(in, "EDebuffResist"), *base, std::nullopt);
  }
  VESK_TRY(r.bound_walk(in, kValue, "debuff_resist", "percent",
                        [&](double v, const json::Value*) -> CalculationResult<void> {
                          if (!std::isfinite(v) || v > 100) return util::unexpected(invalid("invalid debuff resistance"));
                          // For example, base 30 and one value of 20 give 30 + 20 × 0.7 = 44.
                          total = take_share(total, v);
                          if (!std::isfinite(total)) return util::unexpected(invalid("debuff-resistance overflow"));
                          return {};
                        }));
  VESK_TRY(r.missing_intrinsics(in, kValue));
  return total;
}

// Bullet and spirit lifesteal share this path. Every base and value must lie between 0 and 100,
// and values stack by take_share. Owned records and the abilities behind active modifiers are then
// checked for unbound lifesteal properties.
CalculationResult<double> lifesteal(Resolver& r, const PlayerInputs& in) {
  const bool bullet = r.stat == HeroStat::bullet_lifesteal;
  const std::string_view key = bullet ? "EBulletLifesteal" : "ETechLifesteal";
  const std::string_view value = bullet ? "MODIFIER_VALUE_BULLET_LIFESTEAL" : "MODIFIER_VALUE_TECH_LIFESTEAL";
  const std::string_view name = hero_stat_name(r.stat);
  const auto in_range = [](double v) { return std::isfinite(v) && v >= 0 && v <= 100; };
  const json::Value* start = starting_stats(in);
  if (start == nullptr) return util::unexpected(invalid("hero has no starting stats"));
  double total = 0;
  // Presence is checked first, so an absent key leaves total at 0 and hero_base is never asked for
  // it.
  if (json::member(*start, key) != nullptr) {
    VESK_TRY_ASSIGN(total, r.hero_base(in, key, name, "base"));
    if (!in_range(total)) return util::unexpected(invalid("invalid lifesteal percentage"));
  }
  VESK_TRY(r.bound_walk(in, value, name, "percent", [&](double v, const json::Value*) -> CalculationResult<void> {
    if (!in_range(v)) return util::unexpected(invalid("invalid lifesteal percentage"));
    total = take_share(total, v);
    return {};
  }));
  VESK_TRY(r.missing_intrinsics(in, value));
  for (const Record* owned : in.owned) VESK_TRY(r.unbound_property(*owned, value, nullptr));
  // Abilities that own the active modifiers are checked too, and here the entry is passed along,
  // unlike the owned-record check above.
  for (const CModifierTableEntry* e : in.modifiers) {
    const EntryOwner owner = entry_owner(r, *e);
    if (owner.ability != nullptr) VESK_TRY(r.unbound_property(*owner.ability, value, e));
  }
  return total;
}

// Built from ability properties rather than modifier values. MeleeLifesteal and TargetLifesteal on
// each owned record become synthetic stat changes, which are evaluated through r.effect.
CalculationResult<double> melee_lifesteal(Resolver& r, const PlayerInputs& in) {
  for (const CModifierTableEntry* e : in.modifiers) {
    // The returned records are discarded; only the lookups are made.
    if (e->modifier_subclass) (void)r.modifier(*e->modifier_subclass, e->ability_subclass);
  }
  double total = 0;
  for (const Record* owned : in.owned) {
    const Record& rec = *owned;
    const bool passive =
        stat_change::text_is(rec.definition, "m_eAbilityActivation", "CITADEL_ABILITY_ACTIVATION_PASSIVE");
    for (const std::string_view property : {std::string_view("MeleeLifesteal"), std::string_view("TargetLifesteal")}) {
      const bool target = property == "TargetLifesteal";
      // Baseline mode counts only MeleeLifesteal on passive abilities, so TargetLifesteal and
      // non-passive records are skipped before any evaluation.
      if (r.mode == StatMode::baseline && (target || !passive)) continue;
      const json::Value* properties = json::member(rec.definition, "m_mapAbilityProperties");
      const json::Value* p = properties == nullptr ? nullptr : json::member(*properties, property);
      if (p == nullptr) continue;
      const std::string path = rec.definition_path + "/m_mapAbilityProperties/" + std::string(property);
      // The change object is shaped like a stat binding so r.effect can scale the raw m_strValue.
      // A value that does not parse becomes a null value.
      json::Value change = json::Value::object();
      change["stat"] = "melee_lifesteal";
      change["property_name"] = std::string(property);
      change["definition_path"] = path;
      const auto value = number(stat_change::at(*p, "m_strValue"));
      change["value"] = value ? json::Value(*value) : json::Value();
      change["scaling"] = stat_change::at(*p, "m_subclassScaleFunction");
      VESK_TRY_ASSIGN(const double v, r.effect(change, rec, nullptr));
      // Zero results are dropped before the checks below, so a zero TargetLifesteal or a zero
      // non-passive value raises nothing.
      if (v == 0) continue;
      if (target) {
        return util::unexpected(
            invalid("TargetLifesteal in " + rec.record_key + " requires target and damage-type context"));
      }
      if (passive) {
        r.inferred_activations.insert("MeleeLifesteal in " + rec.record_key + " -> owned passive ability (property rule)");
        if (!std::isfinite(v) || v < 0 || v > 100) return util::unexpected(invalid("invalid lifesteal percentage"));
        r.record("melee_lifesteal", "property", rec.record_key, path, v, std::nullopt);
        total = take_share(total, v);
      } else {
        // Nonzero non-passive values are only noted as unmapped and add nothing. This branch is
        // reachable only outside baseline mode.
        r.unmapped_inputs.insert("MeleeLifesteal in " + rec.record_key + " has no passive activation binding");
      }
    }
  }
  return total;
}

}  // namespace stats

// The base comes from starting stats plus spirit scaling. A level bonus is added when the hero has
// a level-up upgrade for the value key. That base must be finite and at most 100. Bound values are
// then combined into it, reductions are collected separately, and the resistance ruleset merges
// the two.
CalculationResult<double> Resolver::resistance(const PlayerInputs& in) {
  const ResistNames names = resist_names(stat);
  const std::string_view name = hero_stat_name(stat);
  const json::Value* start = starting_stats(in);
  if (start == nullptr) return util::unexpected(invalid("hero has no starting stats"));
  double base = 0;
  if (const json::Value* member = json::member(*start, names.key)) {
    const auto value = number(*member);
    if (!value) return util::unexpected(invalid("invalid base " + std::string(names.key)));
    base = *value;
    record(name, "base", in.hero->record_key, starting_path(in, names.key), base, std::nullopt);
  }
  VESK_TRY_ASSIGN(const double spirit_bonus, spirit_scaled_bonus(in, names.key, name, "spirit_flat"));
  base = base + spirit_bonus;
  if (stats::has_level_upgrade(*in.hero, names.value)) {
    VESK_TRY_ASSIGN(const double level, level_bonus(in, names.value, name, "vesk_flat"));
    base = base + level;
  }
  if (!std::isfinite(base) || base > 100) return util::unexpected(invalid("invalid resistance percentage"));
  double total = base;
  VESK_TRY(bound_walk(in, names.value, name, "percent", [&](double v, const json::Value*) {
    return rulesets::percentage::combine(total, v);
  }));
  VESK_TRY(missing_intrinsics(in, names.value));
  for (const Record* owned : in.owned) VESK_TRY(unbound_property(*owned, names.value, nullptr));
  ResistanceReduction reduction;
  // The reduction walk uses only the third list and skips the owned phase. It reports owners
  // unless the modifier is intrinsic.
  VESK_TRY(visit_values(in, names.reduction, name, "reduction", WalkLists{false, false, true}, OwnedPhase::none,
                        OwnerHandling::report_unless_intrinsic,
                        [&](double v, const json::Value*) { return reduction(v); }));
  for (const CModifierTableEntry* e : in.modifiers) {
    const EntryOwner owner = entry_owner(*this, *e);
    if (owner.ability == nullptr) continue;
    VESK_TRY(unbound_property(*owner.ability, names.value, e));
    // The value key is checked for every owning ability. The reduction key is checked only when
    // the active modifier is not intrinsic to that ability.
    if (!Record::is_intrinsic_modifier_of(owner.modifier->definition_path, owner.ability->definition_path)) {
      VESK_TRY(unbound_property(*owner.ability, names.reduction, e));
    }
  }
  return rulesets::resistance::Modifiers{total, reduction.reduction}.calculate();
}

}  // namespace vesk::hero_stats
