// Weapon stats (clip size, bullet velocity, melee distance, reload time, falloff range) and gravity
// scale, read from the primary weapon's catalog record, the player's totals and the pawn.
#include <cmath>
#include <string>

#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/rulesets.h"
#include "core/hero_stats/stat_change.h"
#include "core/hero_stats/stat_computations.h"

namespace vesk::hero_stats {
namespace stats {
namespace {

// Matches the two keys weapon_info looks up, so recorded paths point at the same member that was
// read.
constexpr std::string_view kWeaponInfo = "m_mapWeaponInfos/primary";

const json::Value* weapon_info(const PlayerInputs& in) {
  return lookup(in.primary_weapon->definition, {"m_mapWeaponInfos", "primary"});
}

// Gives nullopt when the primary weapon has no primary info, when the member is missing, or when
// number() rejects the value.
std::optional<double> weapon_number(const PlayerInputs& in, std::string_view member) {
  const json::Value* info = weapon_info(in);
  const json::Value* value = info == nullptr ? nullptr : json::member(*info, member);
  return value == nullptr ? std::nullopt : number(*value);
}

std::string weapon_path(const PlayerInputs& in, std::string_view member) {
  return in.primary_weapon->definition_path + "/" + std::string(kWeaponInfo) + "/" + std::string(member);
}

}  // namespace

// Follows members one name at a time and returns nullptr at the first missing one. An empty list
// returns the definition itself.
const json::Value* lookup(const json::Value& definition, std::initializer_list<std::string_view> names) {
  const json::Value* at = &definition;
  for (const std::string_view name : names) {
    at = json::member(*at, name);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// True only when the hero's m_mapStandardLevelUpUpgrades member exists and contains the name; the
// value under that name is not inspected.
bool has_level_upgrade(const Record& hero, std::string_view name) {
  const json::Value* upgrades = json::member(hero.definition, "m_mapStandardLevelUpUpgrades");
  return upgrades != nullptr && json::member(*upgrades, name) != nullptr;
}

// Spirit scaling on EClipSize and flat modifier values are added into one flat amount before the
// percentage. The ruleset yields a whole round count, which is returned as a double.
CalculationResult<double> clip_size(Resolver& r, const PlayerInputs& in) {
  const auto base = weapon_number(in, "m_iClipSize");
  if (!base) return util::unexpected(invalid("weapon has no base clip size"));
  r.record("clip_size", "base", in.primary_weapon->record_key, weapon_path(in, "m_iClipSize"), *base, std::nullopt);
  VESK_TRY_ASSIGN(const double spirit, r.spirit_scaled_bonus(in, "EClipSize", "clip_size", "flat"));
  VESK_TRY_ASSIGN(const StatTotal flat, r.total_and_count(in, "MODIFIER_VALUE_AMMO_CLIP_SIZE", "clip_size", "flat"));
  VESK_TRY_ASSIGN(const StatTotal percent,
                  r.total_and_count(in, "MODIFIER_VALUE_AMMO_CLIP_SIZE_PERCENT", "clip_size", "percent"));
  VESK_TRY_ASSIGN(const uint32_t rounds, rulesets::clip_size::calculate(*base, spirit + flat.total, percent.total));
  return static_cast<double>(rounds);
}

CalculationResult<double> bullet_velocity(Resolver& r, const PlayerInputs& in) {
  const auto base = weapon_number(in, "m_flBulletSpeed");
  if (!base) return util::unexpected(invalid("weapon has no base bullet speed"));
  // The recorded base is converted by kMetresPerInch, while the ruleset receives the unconverted
  // base.
  r.record("bullet_velocity", "base", in.primary_weapon->record_key, weapon_path(in, "m_flBulletSpeed"),
           *base * kMetresPerInch, std::nullopt);
  VESK_TRY_ASSIGN(const StatTotal overrides, r.total_and_count(in, "MODIFIER_VALUE_BASE_BULLET_SPEED_OVERRIDE",
                                                               "bullet_velocity", "override"));
  // Only a nonzero override total stops the calculation, so override entries that sum to zero
  // pass.
  if (overrides.total != 0) {
    return util::unexpected(invalid("base bullet-speed overrides are not supported by bullet_velocity.v1"));
  }
  VESK_TRY_ASSIGN(const StatTotal percent, r.total_and_count(in, "MODIFIER_VALUE_BONUS_BULLET_SPEED_PERCENT",
                                                             "bullet_velocity", "percent"));
  return rulesets::bullet_velocity::calculate(*base, percent.total);
}

// No weapon base is read; the stat is only the travel-distance percentage total.
CalculationResult<double> melee_distance(Resolver& r, const PlayerInputs& in) {
  VESK_TRY_ASSIGN(const StatTotal bonus, r.total_and_count(in, "MODIFIER_VALUE_MELEE_TRAVEL_DISTANCE_PERCENTAGE",
                                                           "melee_distance", "percent"));
  if (!std::isfinite(bonus.total)) return util::unexpected(invalid("nonfinite melee-distance bonus"));
  return bonus.total;
}

// Two cases are rejected first: a weapon that takes its reload duration from the active weapon
// info, and a hero with EReloadSpeed scaling. Otherwise the base duration is adjusted by at most
// one reload-speed percentage.
CalculationResult<double> reload_time(Resolver& r, const PlayerInputs& in) {
  if (const json::Value* info = weapon_info(in);
      info != nullptr && stat_change::at(*info, "m_bReloadUseActiveWeaponInfoDuration") == true) {
    return util::unexpected(invalid("dynamic weapon reload duration is not supported by reload_time.v1"));
  }
  if (json::pointer(in.hero->definition, "/m_mapScalingStats/EReloadSpeed") != nullptr) {
    return util::unexpected(invalid("hero reload scaling is not supported by reload_time.v1"));
  }
  const auto base = weapon_number(in, "m_reloadDuration");
  if (!base) return util::unexpected(invalid("weapon has no base reload duration"));
  r.record("reload_time", "base", in.primary_weapon->record_key, weapon_path(in, "m_reloadDuration"), *base,
           std::nullopt);
  VESK_TRY_ASSIGN(const StatTotal percent,
                  r.total_and_count(in, "MODIFIER_VALUE_RELOAD_SPEED", "reload_time", "percent"));
  if (percent.count > 1) {
    return util::unexpected(invalid("combining reload-time adjustments is not supported by reload_time.v1"));
  }
  return rulesets::reload_time::calculate(*base, percent.total);
}

// Both ranges are read and passed to the ruleset even when only one is asked for, so a weapon
// missing either range fails both stats. The first element of the returned pair is the start and
// the second is the end.
CalculationResult<double> falloff(Resolver& r, const PlayerInputs& in) {
  const auto start = weapon_number(in, "m_flDamageFalloffStartRange");
  if (!start) return util::unexpected(invalid("weapon has no base falloff start"));
  const auto end = weapon_number(in, "m_flDamageFalloffEndRange");
  if (!end) return util::unexpected(invalid("weapon has no base falloff end"));
  const bool is_start = r.stat == HeroStat::falloff_start;
  const std::string_view name = hero_stat_name(r.stat);
  const std::string_view member = is_start ? "m_flDamageFalloffStartRange" : "m_flDamageFalloffEndRange";
  // The recorded base is converted to metres with kMetresPerInch, while the ruleset gets the raw
  // ranges.
  r.record(name, "base", in.primary_weapon->record_key, weapon_path(in, member),
           (is_start ? *start : *end) * kMetresPerInch, std::nullopt);
  VESK_TRY_ASSIGN(const StatTotal percent,
                  r.total_and_count(in, "MODIFIER_VALUE_BONUS_ATTACK_RANGE_PERCENT", name, "percent"));
  if (percent.count > 1) return util::unexpected(invalid("combining falloff-range bonuses is not supported by v1"));
  VESK_TRY_ASSIGN(const auto range, rulesets::falloff_range::calculate(*start, *end, percent.total));
  return is_start ? range.first : range.second;
}

}  // namespace stats

// Only the current pawn's value is available, so baseline mode fails. Otherwise the pawn's
// m_flGravityScale is required, recorded under a fixed replay path, then checked to be finite and
// non-negative.
CalculationResult<double> Resolver::gravity_scale() {
  if (mode == StatMode::baseline) {
    return util::unexpected(
        invalid("baseline gravity scale is unavailable: the replay records only the current pawn value"));
  }
  const auto* pawn = inputs::hero_pawn(state, controller);
  if (pawn == nullptr) return util::unexpected(invalid("player has no current pawn"));
  VESK_TRY_ASSIGN(const double value, inputs::required(state, *pawn, "m_flGravityScale"));
  // Recorded before validation, so an invalid value still appears among the recorded entries
  // before the error is returned.
  record("gravity_scale", "base", "replay/player_pawn", "m_flGravityScale", value, std::nullopt);
  if (!std::isfinite(value) || value < 0) return util::unexpected(invalid("invalid recorded gravity scale"));
  return value;
}

// Uses the default list selection, the bound owned phase and owner reporting. The movement,
// lifesteal and resistance stats use it for their bound values.
CalculationResult<void> Resolver::bound_walk(const PlayerInputs& inputs, std::string_view stat_name,
                                             std::string_view input, std::string_view kind,
                                             const ValueVisitor& action) {
  return walk(inputs, stat_name, input, kind, WalkLists{}, OwnedPhase::bound, OwnerHandling::report, action);
}

// Runs the same walk with lists {true, false, true}, no owned phase and no owner handling. Melee
// damage uses it to vet its multiplier keys.
CalculationResult<void> Resolver::modifier_visit(const PlayerInputs& inputs, std::string_view stat_name,
                                                 std::string_view input, std::string_view kind,
                                                 const ValueVisitor& action) {
  return walk(inputs, stat_name, input, kind, WalkLists{true, false, true}, OwnedPhase::none, OwnerHandling::none,
              action);
}

}  // namespace vesk::hero_stats
