// Fire rate and weapon damage: percentages gathered from spirit scaling, purchases, level-ups,
// recorded totals, active modifiers and owned counters.
#include <cmath>
#include <string>

#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/stat_change.h"
#include "core/hero_stats/stat_computations.h"

namespace vesk::hero_stats {
namespace {

// The stat name matched by the purchase and level bonuses, the modifier walk and the catalog's
// stat changes.
constexpr std::string_view kWeaponDamage = "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE";

// Fire-rate bonuses add; reductions multiply the rate factor.
struct FireRateState {
  double sum = 0;
  // Each reduction v multiplies in 1 + v/100: reductions of 20 and 50 leave 0.8 × 0.5 = 0.4.
  double factor = 1;

  CalculationResult<void> add(double v) {
    // NaN and anything below -100 are refused; -100 itself drives the factor to 0.
    if (!std::isfinite(v) || v < -100) return util::unexpected(invalid("invalid fire-rate adjustment"));
    if (v >= 0) {
      sum += v;
    } else {
      const double share = v / 100;
      factor *= 1 + share;
    }
    return {};
  }
};

// False whenever number() yields nothing, so a non-numeric value never counts as zero.
bool zero_number(const json::Value& value) {
  const auto n = number(value);
  return n && *n == 0;
}

}  // namespace

// The result is sum - 100 × (1 - factor), floored at -50. A +10 spirit bonus, a +20 modifier and a
// 25 slow give 30 - 25 = 5; a 90 slow gives 30 - 90 = -60, reported as -50.
CalculationResult<double> Resolver::fire_rate(const PlayerInputs& inputs) {
  VESK_TRY_ASSIGN(const double b, spirit_scaled_bonus(inputs, "EFireRate", "fire_rate", "percent"));
  // The spirit bonus gets the same checks as a modifier adjustment and seeds the state directly.
  if (!std::isfinite(b) || b < -100) return util::unexpected(invalid("invalid fire-rate adjustment"));
  FireRateState s;
  if (b >= 0) {
    s.sum = b + 0.0;  // a negative zero becomes 0
  } else {
    const double share = b / 100;
    s.factor = 1 + share;
  }
  VESK_TRY(walk(inputs, "MODIFIER_VALUE_FIRE_RATE", "fire_rate", "percent", WalkLists{}, OwnedPhase::totals,
                OwnerHandling::join, [&](double v, const json::Value*) { return s.add(v); }));
  VESK_TRY(walk(inputs, "MODIFIER_VALUE_FIRE_RATE_SLOW", "fire_rate", "slow", WalkLists{}, OwnedPhase::totals,
                OwnerHandling::join, [&](double slow, const json::Value*) -> CalculationResult<void> {
                  // Slows stay within 0 to 100, so each factor 1 - slow/100 lies between 0 and 1.
                  if (slow < 0 || slow > 100) {
                    return util::unexpected(invalid("fire-rate slow must be between 0 and 100 percent"));
                  }
                  // The adjustment -slow; a NaN slow reaches the join, which then fails.
                  const double share = slow / 100;
                  s.factor *= 1 - share;
                  return {};
                }));
  const double lost = 1 - s.factor;
  const double result = s.sum - 100 * lost;
  if (!std::isfinite(result)) return util::unexpected(invalid("fire rate overflow"));
  return result < -50 ? -50.0 : result;
}

// Sums percentage bonuses into total. Inputs it cannot convert become unmapped_inputs diagnostics,
// while malformed catalog data fails the stat.
CalculationResult<double> Resolver::weapon_damage(const PlayerInputs& inputs) {
  constexpr std::string_view kInput = "weapon_damage";
  double total = 0;
  // total is updated before the check, but a failure returns at once, so the bad total is never
  // used.
  const auto add = [&](double v) -> CalculationResult<void> {
    total = total + v;
    if (!std::isfinite(v) || !std::isfinite(total)) return util::unexpected(invalid("invalid weapon-damage bonus"));
    return {};
  };
  VESK_TRY_ASSIGN(const double purchase, purchase_bonus(inputs, kWeaponDamage, kInput, "purchase_percent"));
  if (!std::isfinite(purchase)) return util::unexpected(invalid("invalid weapon-damage bonus"));
  // Adding 0.0 turns a negative-zero purchase into 0.
  total = purchase + 0.0;
  // The level bonus is added only when has_level_upgrade finds this stat for the hero.
  if (stats::has_level_upgrade(*inputs.hero, kWeaponDamage)) {
    VESK_TRY_ASSIGN(const double level, level_bonus(inputs, kWeaponDamage, kInput, "vesk_percent"));
    VESK_TRY(add(level));
  }
  VESK_TRY(walk(inputs, kWeaponDamage, kInput, "percent", WalkLists{true, false, true}, OwnedPhase::none,
                OwnerHandling::none, [&](double v, const json::Value*) { return add(v); }));
  VESK_TRY(missing_intrinsics(inputs, kWeaponDamage));

  // First pass over each owned record: stat changes with no counter, no modifier keys and a
  // nonempty declaration cannot be applied and are reported, apart from the conditional and zero
  // cases below.
  for (const Record* owned : inputs.owned) {
    const Record& r = *owned;
    const json::Value* properties = json::member(r.definition, "m_mapAbilityProperties");
    for (const auto& entry : r.stat_changes) {
      if (!entry.is_object() || !stat_change::text_is(entry, "stat", kWeaponDamage) || !includes_effect(mode, entry)) {
        continue;
      }
      if (json::member(entry, "runtime_counts") != nullptr || stat_change::nonempty_array(entry, "modifier_keys") ||
          empty_declaration(r, entry)) {
        continue;
      }
      const std::string* property = stat_change::text(entry, "property_name");
      // A property whose conditional token is the enemy-above-health-threshold override is skipped
      // rather than reported.
      if (property != nullptr && properties != nullptr &&
          stat_change::text_is(stat_change::at(*properties, *property), "m_strConditionalLocTokenOverride",
                               "#EnemyAboveHealthThreshold_conditional")) {
        continue;
      }
      // A literal zero with no scaling and no upgrade of its property adds nothing, so it is not
      // reported.
      if (zero_number(stat_change::at(entry, "value")) && stat_change::at(entry, "scaling").is_null() &&
          (property == nullptr || !r.upgrades_property(*property))) {
        continue;
      }
      unmapped_inputs.insert(stat_change::property_or(entry, kWeaponDamage) + " in " + r.record_key +
                             " has no modifier binding or recorded total");
    }

    if (const json::Value* base_attack = properties == nullptr ? nullptr
                                                                 : json::member(*properties, "BaseAttackDamagePercent")) {
      // BaseAttackDamagePercent counts as zero when it is not an object, is empty, or has a blank
      // or numerically zero m_strValue.
      bool zero = !base_attack->is_object() || base_attack->empty();
      if (!zero) {
        const json::Value& text = stat_change::at(*base_attack, "m_strValue");
        const std::string* s = text.get_ptr<const std::string*>();
        zero = (s != nullptr && stat_change::trim(*s).empty()) || zero_number(text);
      }
      // A nonzero or upgradable base attack percent needs some stat change naming it; otherwise it
      // is reported.
      if (!zero || r.upgrades_property("BaseAttackDamagePercent")) {
        bool mapped = false;
        for (const auto& entry : r.stat_changes) {
          mapped = mapped || stat_change::text_is(entry, "property_name", "BaseAttackDamagePercent");
        }
        if (!mapped) unmapped_inputs.insert("BaseAttackDamagePercent in " + r.record_key + " has no stat mapping");
      }
    }

    // Second pass: each counter effect adds weighted × value, where weighted = Σ n × w / 100 and w
    // defaults to 100. Counts 3 (w 100) and 2 (w 50) give 4, and an effect of 5 adds 20.
    for (const auto& entry : r.stat_changes) {
      if (!entry.is_object() || !stat_change::text_is(entry, "stat", kWeaponDamage) || !includes_effect(mode, entry)) {
        continue;
      }
      const json::Value* counts = json::member(entry, "runtime_counts");
      if (counts == nullptr) continue;
      // Counter effects and modifier bindings are exclusive here: an entry with both fails the
      // stat rather than being reported.
      if (stat_change::nonempty_array(entry, "modifier_keys")) {
        return util::unexpected(invalid("owned counter effect also has a modifier binding"));
      }
      VESK_TRY_ASSIGN(const auto* counter, owned_ability(r.ability_id));
      if (!counts->is_array() || counts->empty()) return util::unexpected(invalid("invalid catalog runtime counts"));
      double weighted = 0;
      for (const auto& element : *counts) {
        const std::string* field = stat_change::text(element, "field");
        if (field == nullptr) return util::unexpected(invalid("invalid counter field"));
        VESK_TRY_ASSIGN(const double n, inputs::required(state, *counter, *field));
        VESK_TRY(checked_runtime_count(*field, n));
        record(kInput, "runtime_count", r.record_key, *field, n, std::nullopt);
        double w = 100;
        if (const json::Value* percent = json::member(element, "percent")) {
          VESK_TRY_ASSIGN(w, effect(*percent, r, nullptr));
          if (w < 0) return util::unexpected(invalid("negative runtime count weight"));
          const std::string* path = stat_change::text(*percent, "definition_path");
          record(kInput, "runtime_count_percent", r.record_key, path ? *path : r.definition_path, w, std::nullopt);
        }
        weighted += n * w / 100;
      }
      // Each count passes checked_runtime_count, but the weighted sum can still be non-finite, so
      // it is checked again.
      if (!std::isfinite(weighted)) return util::unexpected(invalid("nonfinite runtime count total"));
      VESK_TRY_ASSIGN(const double value, effect(entry, r, nullptr));
      const double contribution = weighted * value;
      VESK_TRY(add(contribution));
      const std::string* path = stat_change::text(entry, "definition_path");
      record(kInput, "percent", r.record_key, path ? *path : r.definition_path, contribution, std::nullopt);
    }
  }

  // Weapon power is only detected: its values are ignored, and any instance adds one diagnostic.
  bool weapon_power = false;
  VESK_TRY(walk(inputs, "MODIFIER_VALUE_WEAPON_POWER", kInput, "unsupported_weapon_power",
                WalkLists{true, false, true}, OwnedPhase::none, OwnerHandling::none,
                [&](double, const json::Value*) -> CalculationResult<void> {
                  weapon_power = true;
                  return {};
                }));
  if (weapon_power) unmapped_inputs.insert("weapon power has no verified percentage conversion");

  const json::Value* starting = json::member(inputs.hero->definition, "m_mapStartingStats");
  const json::Value* scaling = json::member(inputs.hero->definition, "m_mapScalingStats");
  // A starting stat is unverified when it is present and is non-numeric or differs from its
  // neutral 0 or 1. Any scaling entry for it is unverified too, while an absent starting stat
  // passes.
  for (const auto& [name, expected] : {std::pair<const char*, double>{"EWeaponPower", 0},
                                       std::pair<const char*, double>{"EWeaponPowerScale", 1}}) {
    const json::Value* start = starting == nullptr ? nullptr : json::member(*starting, name);
    bool unverified = false;
    if (start != nullptr) {
      const auto n = number(*start);
      unverified = !n || *n != expected;
    }
    if (!unverified && scaling != nullptr && json::member(*scaling, name) != nullptr) unverified = true;
    if (unverified) unmapped_inputs.insert(std::string(name) + " has no verified weapon-damage percentage conversion");
  }
  return total;
}

}  // namespace vesk::hero_stats
