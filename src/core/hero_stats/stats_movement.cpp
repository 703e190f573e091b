// Melee damage, slide distance and bullet evasion, stamina and its cooldown, dashes, move and
// sprint speed.
#include <cmath>
#include <string>

#include "core/hero_stats/enabled_states.h"
#include "core/hero_stats/rulesets.h"
#include "core/hero_stats/stat_change.h"
#include "core/hero_stats/stat_computations.h"

namespace vesk::hero_stats {
namespace {

// Looks up the key under the hero definition's m_mapStartingStats. A missing member gives nullopt,
// and so does any value that number() does not accept.
std::optional<double> starting_number(const PlayerInputs& in, std::string_view key) {
  const json::Value* value = stats::lookup(in.hero->definition, {"m_mapStartingStats", key});
  return value == nullptr ? std::nullopt : number(*value);
}

// Turns a message into an invalid-input error. It is used where more than one contribution to the
// same value would have to be merged, which these rulesets reject.
util::Unexpected<CalculationError> combining(std::string_view what) { return util::unexpected(invalid(what)); }

}  // namespace

namespace stats {

// Heavy and light melee share this path. a is the base for the requested stat; b is always the
// light base, so for light melee both hold the same number. The level bonus, spirit scaling and
// weapon damage are gathered in that order, then the percent increase. A nonzero melee or
// all-damage multiplier makes the whole calculation fail.
CalculationResult<double> melee_damage(Resolver& r, const PlayerInputs& in) {
  constexpr std::string_view kIncrease = "MODIFIER_VALUE_MELEE_DAMAGE_INCREASE";
  const bool heavy = r.stat == HeroStat::heavy_melee_damage;
  const std::string_view name = hero_stat_name(r.stat);
  const std::string_view key = heavy ? "EHeavyMeleeDamage" : "ELightMeleeDamage";
  const auto a = starting_number(in, key);
  if (!a) return util::unexpected(invalid("hero has no base melee damage"));
  const auto b = starting_number(in, "ELightMeleeDamage");
  if (!b) return util::unexpected(invalid("hero has no base light melee damage"));
  const std::string base_path = in.hero->definition_path + "/m_mapStartingStats/";
  // Recorded before any bonus lookup, so the base is the first entry for this stat. The heavy stat
  // also records the light base, which is passed to the ruleset as well.
  r.record(name, "base", in.hero->record_key, base_path + std::string(key), *a, std::nullopt);
  if (heavy) {
    r.record(name, "base_light_reference", in.hero->record_key, base_path + "ELightMeleeDamage", *b, std::nullopt);
  }
  VESK_TRY_ASSIGN(const double c, r.level_bonus(in, "MODIFIER_VALUE_BASE_MELEE_DAMAGE_FROM_LEVEL", name, "vesk_flat"));
  VESK_TRY_ASSIGN(const double e, r.spirit_scaled_bonus(in, key, name, "flat"));
  // Marks where weapon_damage starts appending contributions, so only its own entries are
  // relabelled below.
  const size_t before = r.contributions.size();
  // The result stays wrapped until after relabelling, so the entries it recorded are renamed even
  // when it failed.
  auto weapon = r.weapon_damage(in);
  if (r.explain) {
    for (size_t i = before; i < r.contributions.size(); ++i) {
      Contribution& contribution = r.contributions[i];
      // Entries that weapon_damage tagged with its own input are reattributed to this stat. Its
      // three percent kinds collapse into weapon_percent, which keeps them apart from the melee
      // increase percent.
      if (contribution.input != "weapon_damage") continue;
      contribution.input = name;
      if (contribution.kind == "percent" || contribution.kind == "vesk_percent" ||
          contribution.kind == "purchase_percent") {
        contribution.kind = "weapon_percent";
      }
    }
  }
  VESK_TRY_ASSIGN(const double f, std::move(weapon));
  VESK_TRY_ASSIGN(const StatTotal g, r.bound_total(in, kIncrease, name, "percent"));
  for (const Record* owned : in.owned) VESK_TRY(r.unbound_property(*owned, kIncrease, nullptr));
  for (const std::string_view multiplier :
       {std::string_view("MODIFIER_VALUE_MELEE_DAMAGE_MULTIPLIER"), std::string_view("MODIFIER_VALUE_ALL_DAMAGE_MULTIPLIER")}) {
    // The visitor accepts only zero: a multiplier of 0 passes, while 1.5 stops the calculation
    // with an error naming the modifier key.
    VESK_TRY(r.modifier_visit(in, multiplier, name, "unsupported",
                              [&](double v, const json::Value*) -> CalculationResult<void> {
                                if (v != 0) {
                                  return util::unexpected(
                                      invalid(std::string(multiplier) + " is not supported by melee damage v1"));
                                }
                                return {};
                              }));
  }
  return rulesets::melee_damage::calculate(*a, *b, c, e, f, g.total);
}

// Capacity is the base plus bound flat bonuses, plus purchased bonuses. A level bonus is added
// only if the hero lists MODIFIER_VALUE_STAMINA among its standard level-up upgrades. For example,
// base 3, flat 1, level 0 and purchase 1 give 5.
CalculationResult<double> stamina(Resolver& r, const PlayerInputs& in) {
  constexpr std::string_view kStamina = "MODIFIER_VALUE_STAMINA";
  VESK_TRY_ASSIGN(const double base, r.hero_base(in, "EStamina", "stamina", "base"));
  VESK_TRY_ASSIGN(const StatTotal flat_total, r.bound_total(in, kStamina, "stamina", "flat"));
  double flat = flat_total.total;
  if (has_level_upgrade(*in.hero, kStamina)) {
    VESK_TRY_ASSIGN(const double level, r.level_bonus(in, kStamina, "stamina", "vesk_flat"));
    flat = flat + level;
  }
  VESK_TRY_ASSIGN(const double purchase, r.purchase_bonus(in, kStamina, "stamina", "purchase_flat"));
  const double bonus = flat + purchase;
  const double value = base + bonus;
  // A non-finite base, bonus or total fails, as does a negative base or total. A negative bonus is
  // accepted as long as the sum stays at or above zero.
  if (std::isfinite(base) && base >= 0 && std::isfinite(bonus) && std::isfinite(value) && value >= 0) return value;
  return util::unexpected(invalid("invalid stamina capacity"));
}

CalculationResult<double> stamina_cooldown(Resolver& r, const PlayerInputs& in) {
  constexpr std::string_view kName = "stamina_cooldown";
  VESK_TRY_ASSIGN(const double base, r.hero_base(in, "EStaminaRegenPerSecond", kName, "base_per_second"));
  // An active entry without a modifier subclass aborts the calculation. Entries whose record is
  // not found, or whose definition lists no enabled states, are skipped.
  for (const CModifierTableEntry* e : in.modifiers) {
    if (!e->modifier_subclass) return util::unexpected(invalid("modifier has no ID"));
    const Record* m = r.modifier(*e->modifier_subclass, e->ability_subclass);
    if (m == nullptr) continue;
    const auto names = enabled_state_names(m->definition);
    if (!names) continue;
    for (const std::string_view state : *names) {
      // One paused-regen state on any active modifier stops the calculation, with an error naming
      // that modifier's record key.
      if (state == "MODIFIER_STATE_STAMINA_REGEN_PAUSED") {
        return util::unexpected(invalid("stamina recovery is paused by " + m->record_key));
      }
    }
  }
  VESK_TRY_ASSIGN(const StatTotal flat,
                  r.bound_total(in, "MODIFIER_VALUE_STAMINA_REGEN_PER_SECOND_ADDITIVE", kName, "flat_per_second"));
  VESK_TRY_ASSIGN(const StatTotal percent,
                  r.bound_total(in, "MODIFIER_VALUE_STAMINA_REGEN_PER_SECOND_PERCENTAGE", kName, "percent"));
  // Only one percentage contribution is accepted; two or more stop the calculation. Flat
  // contributions have no such limit here.
  if (percent.count > 1) {
    return combining("combining stamina recovery percentages is not supported by stamina_cooldown.v1");
  }
  return rulesets::stamina_cooldown::calculate(base, flat.total, percent.total);
}

// ground covers dash_speed and dash_duration; speed covers dash_speed and air_dash_speed. A stat
// that is neither reads the air keys and returns a duration.
CalculationResult<double> dash(Resolver& r, const PlayerInputs& in) {
  const bool ground = r.stat == HeroStat::dash_speed || r.stat == HeroStat::dash_duration;
  const bool speed = r.stat == HeroStat::dash_speed || r.stat == HeroStat::air_dash_speed;
  const std::string_view name = hero_stat_name(r.stat);
  VESK_TRY_ASSIGN(const double duration,
                  r.hero_base(in, ground ? "EGroundDashDuration" : "EAirDashDuration", name, "duration_seconds"));
  if (!speed) {
    // Duration stats return the hero base itself, which must be finite and strictly positive. The
    // !(duration > 0) form also rejects NaN.
    if (!std::isfinite(duration) || !(duration > 0)) return util::unexpected(invalid("invalid dash duration"));
    return duration;
  }
  VESK_TRY_ASSIGN(const double distance, r.hero_base(in, ground ? "EGroundDashDistanceInMeters" : "EAirDashDistanceInMeters",
                                                      name, "distance_metres"));
  VESK_TRY_ASSIGN(const StatTotal increase,
                  r.bound_total(in,
                                ground ? "MODIFIER_VALUE_MOVEMENT_GROUND_DASH_INCREASE_PERCENT"
                                       : "MODIFIER_VALUE_AIR_MOVE_DISTANCE_INCREASE_PERCENT",
                                name, "distance_percent"));
  constexpr std::string_view kCombining = "combining dash-distance percentages is not supported by dash speed v1";
  // Air dashes read only the air distance increase, and at most one contribution of it.
  if (!ground) {
    if (increase.count > 1) return combining(kCombining);
    return rulesets::dash::speed(distance, duration, increase.total);
  }
  VESK_TRY_ASSIGN(const StatTotal reduction,
                  r.bound_total(in, "MODIFIER_VALUE_MOVEMENT_GROUND_DASH_REDUCTION_PERCENT", name, "distance_percent"));
  // Ground reductions are added to the increases, so the one-contribution limit covers both: one
  // increase plus one reduction is rejected.
  if (increase.count + reduction.count > 1) return combining(kCombining);
  return rulesets::dash::speed(distance, duration, increase.total + reduction.total);
}

// Both move and sprint speed first scan owned abilities for properties that are only displayed.
// Sprint then adds flat bonuses to its base. Move speed sums its flat values step by step, runs
// missing_intrinsics and applies at most one percentage.
CalculationResult<double> move_or_sprint_speed(Resolver& r, const PlayerInputs& in) {
  const bool move = r.stat == HeroStat::move_speed;
  const std::string_view name = hero_stat_name(r.stat);
  const std::string_view value_name = move ? "MODIFIER_VALUE_MOVEMENT_SPEED_MAX" : "MODIFIER_VALUE_SPRINT_SPEED_BONUS";
  VESK_TRY_ASSIGN(const double base, r.hero_base(in, move ? "EMaxMoveSpeed" : "ESprintSpeed", name, "base"));

  // Properties that borrow the display of a property providing this stat, without a binding.
  for (const Record* owned : in.owned) {
    const json::Value* properties = json::member(owned->definition, "m_mapAbilityProperties");
    if (properties == nullptr || !properties->is_object()) continue;
    for (const auto& [property, p] : properties->items()) {
      // A property whose m_strLocTokenOverride names another property in the same map takes that
      // property's display. Only borrowing from a property that provides value_name matters here.
      const std::string* token = stat_change::text(p, "m_strLocTokenOverride");
      if (token == nullptr) continue;
      if (!stat_change::text_is(stat_change::at(*properties, *token), "m_eProvidedPropertyType", value_name)) continue;
      bool bound = false;
      // The property counts as bound if any stat change of this owned record names it.
      for (const auto& change : owned->stat_changes) bound = bound || stat_change::text_is(change, "property_name", property);
      const auto shown = speed_property_number(stat_change::at(p, "m_strValue"), value_name);
      // Bound properties, and properties whose shown value parses as zero, are skipped. The rest
      // are only noted as unmapped inputs and add nothing to the speed.
      if (bound || (shown && *shown == 0)) continue;
      r.unmapped_inputs.insert(property + " in " + owned->record_key + " uses the " + *token +
                               " display token but has no stat binding");
    }
  }

  if (!move) {
    VESK_TRY_ASSIGN(const StatTotal flat, r.bound_total(in, value_name, name, "flat"));
    const double value = base + flat.total;
    // A negative flat bonus is accepted as long as base plus bonus stays finite and non-negative.
    if (std::isfinite(base) && base >= 0 && std::isfinite(flat.total) && std::isfinite(value) && value >= 0) {
      return value;
    }
    return util::unexpected(invalid("invalid sprint-speed inputs"));
  }
  double flat = 0;
  // Values are added one at a time, so an overflow fails at the step where flat first becomes
  // non-finite.
  VESK_TRY(r.bound_walk(in, value_name, name, "flat", [&](double v, const json::Value*) -> CalculationResult<void> {
    flat = flat + v;
    if (!std::isfinite(v) || !std::isfinite(flat)) return util::unexpected(invalid("invalid move-speed adjustment"));
    return {};
  }));
  VESK_TRY(r.missing_intrinsics(in, value_name));
  VESK_TRY_ASSIGN(const StatTotal percent, r.bound_total(in, "MODIFIER_VALUE_MOVEMENT_SPEED_MAX_PERCENT", name, "percent"));
  if (percent.count > 1) {
    return combining("combining movement-speed percentages is not supported by move_speed.v1");
  }
  return rulesets::move_speed::Modifiers{flat, base, percent.total}.calculate();
}

}  // namespace stats

// Slide distance and bullet evasion both feed the MovementPercent visitor. Slide returns its
// compounded value. Evasion returns the plain sum of at most one contribution, which must lie
// between 0 and 100.
CalculationResult<double> Resolver::movement_percent(const PlayerInputs& in) {
  const bool slide = stat == HeroStat::slide_distance;
  const std::string_view name = hero_stat_name(stat);
  MovementPercent visitor{stat};
  VESK_TRY(bound_walk(in, slide ? "MODIFIER_VALUE_MOVEMENT_SLIDE_DISTANCE_SCALE" : "MODIFIER_VALUE_BULLET_EVASION",
                      name, "percent", [&](double v, const json::Value*) { return visitor(v); }));
  if (slide) {
    if (!std::isfinite(visitor.compounded)) return util::unexpected(invalid("slide-distance overflow"));
    return visitor.compounded;
  }
  if (visitor.count > 1) {
    return combining("combining bullet-evasion chances is not supported by bullet_evasion.v1");
  }
  if (!std::isfinite(visitor.sum) || visitor.sum < 0 || visitor.sum > 100) {
    return util::unexpected(invalid("invalid bullet_evasion inputs"));
  }
  return visitor.sum;
}

}  // namespace vesk::hero_stats
