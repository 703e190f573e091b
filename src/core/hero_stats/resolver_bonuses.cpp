// Bonuses read from the hero's catalog record: the purchase bonus of items bought, the hero's
// starting values and level-up upgrades, and spirit power with the stats that scale with it.
#include <charconv>
#include <cmath>
#include <string>

#include "core/hero_stats/resolver.h"
#include "core/hero_stats/rulesets.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {
namespace {

using stat_change::at;
using stat_change::text_is;

constexpr std::string_view kTechPower = "MODIFIER_VALUE_TECH_POWER";
constexpr std::string_view kPriceError =
    "missing catalog item prices in misc.json; rebuild vesk-data with generic_data.vdata, then run `vesk get "
    "VERSION --force`";

// "EModTier_" followed by an optional "+" and a decimal number that fits in 64 bits.
std::optional<uint64_t> item_tier(const Record& item) {
  // For example, "EModTier_+3" and "EModTier_3" both give 3, while "EModTier_", "EModTier_x" or a
  // missing field give none.
  const std::string* text = stat_change::text(item.definition, "m_iItemTier");
  constexpr std::string_view kPrefix = "EModTier_";
  if (text == nullptr || !std::string_view(*text).starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = std::string_view(*text).substr(kPrefix.size());
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // The digit loop rejects any sign or other character before `from_chars` runs. `from_chars` then
  // reports an error for a number too large for 64 bits.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t tier = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tier);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return tier;
}

// Whether the gold spent on slot type `slot` raises `stat`.
bool slot_raises(const json::Value& hero, const std::string& slot, std::string_view stat) {
  const json::Value* bonuses = json::member(hero, "m_mapPurchaseBonuses");
  const json::Value* list = bonuses == nullptr ? nullptr : json::member(*bonuses, slot);
  // When the hero has a purchase-bonus list for the slot, that list alone decides. Only when the
  // list is absent or not an array do the two built-in pairs apply: the Tech slot raises spirit
  // power and the WeaponMod slot raises weapon damage.
  if (list != nullptr && list->is_array()) {
    for (const auto& element : *list) {
      if (element.is_object() && text_is(element, "m_ValueType", stat)) return true;
    }
    return false;
  }
  return (slot == "EItemSlotType_Tech" && stat == kTechPower) ||
         (slot == "EItemSlotType_WeaponMod" && stat == "MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE");
}

}  // namespace

CalculationResult<double> Resolver::purchase_bonus(const PlayerInputs& inputs, std::string_view stat_name,
                                                   std::string_view input, std::string_view kind) {
  const Record& hero = *inputs.hero;
  double total = 0;
  // Two schemes exist. A gold-threshold table per slot is used when the hero has
  // m_MapModCostBonuses; otherwise per-item tier bonuses come from m_mapPurchaseBonuses. The
  // threshold path returns, so the two never both count.
  const json::Value* thresholds = json::member(hero.definition, "m_MapModCostBonuses");
  if (thresholds != nullptr && thresholds->is_object()) {
    // Members walk in ascending order of their names.
    for (const auto& [slot, table] : thresholds->items()) {
      if (!slot_raises(hero.definition, slot, stat_name)) continue;
      // `spent` sums the tier price of every purchased item of this slot type, each price indexed
      // by tier in generic_data's m_nItemPricePerTier.
      double spent = 0;
      for (const Record* item : inputs.items) {
        if (!text_is(item->definition, "m_eItemSlotType", slot)) continue;
        const auto tier = item_tier(*item);
        if (!tier) return util::unexpected(invalid("missing item tier for " + item->record_key));
        const json::Value* prices = json::member(catalog.generic_data, "m_nItemPricePerTier");
        std::optional<double> price;
        // A tier past the end of the price array, a non-numeric price or a negative price each end
        // with `kPriceError`.
        if (prices != nullptr && prices->is_array() && *tier < prices->size()) price = number((*prices)[*tier]);
        if (!price || *price < 0) return util::unexpected(invalid(kPriceError));
        record(input, "purchase_cost", item->record_key,
               "generic_data.vdata#/m_nItemPricePerTier/" + std::to_string(*tier), *price, std::nullopt);
        spent += *price;
      }
      // The table's shape is checked only after pricing, so a slot whose items fail pricing
      // reports that error first.
      if (!table.is_array()) return util::unexpected(invalid("invalid purchase-bonus table"));
      std::optional<double> best_threshold;
      double bonus = 0;
      for (const auto& element : table) {
        const auto threshold = number(at(element, "nGoldThreshold"));
        if (!threshold || *threshold < 0) return util::unexpected(invalid("invalid purchase-bonus threshold"));
        const auto value = number(at(element, "flBonus"));
        if (!value) return util::unexpected(invalid("invalid purchase bonus"));
        // The bonus of the largest threshold not above `spent` wins. Example: thresholds 0→0,
        // 800→2 and 3200→5 with 1500 spent pick 800 and give 2. Among equal thresholds the first
        // wins, since a later one must be strictly greater.
        if (*threshold <= spent && (!best_threshold || *threshold > *best_threshold)) {
          best_threshold = *threshold;
          bonus = *value;
        }
      }
      // Each raising slot is recorded and added even when no threshold was reached; it then
      // contributes 0.
      record(input, kind, hero.record_key, hero.definition_path + "/m_MapModCostBonuses/" + slot, bonus,
             std::nullopt);
      total += bonus;
    }
    return total;
  }

  const json::Value* bonuses = json::member(hero.definition, "m_mapPurchaseBonuses");
  for (const Record* item : inputs.items) {
    const std::string* slot = stat_change::text(item->definition, "m_eItemSlotType");
    // Items without a slot type, or a hero without m_mapPurchaseBonuses, contribute nothing.
    if (slot == nullptr || bonuses == nullptr) continue;
    const json::Value* list = json::member(*bonuses, *slot);
    if (list == nullptr || !list->is_array()) continue;
    const auto tier = item_tier(*item);
    for (const auto& element : *list) {
      if (!element.is_object() || !text_is(element, "m_ValueType", stat_name)) continue;
      // A tier is required only once an element for this stat exists in the item's slot list, so
      // items in unrelated slots need no valid tier.
      if (!tier) return util::unexpected(invalid("missing item tier for " + item->record_key));
      const auto element_tier = stat_change::non_negative_integer(element, "m_nTier");
      // Only elements whose m_nTier equals the item's tier count; an element without a readable
      // m_nTier is skipped.
      if (!element_tier || *element_tier != *tier) continue;
      const auto value = number(at(element, "m_strValue"));
      if (!value) return util::unexpected(invalid("invalid purchase bonus"));
      record(input, kind, item->record_key, hero.definition_path + "/m_mapPurchaseBonuses/" + *slot, *value,
             std::nullopt);
      total += *value;
    }
  }
  return total;
}

CalculationResult<double> Resolver::hero_base(const PlayerInputs& inputs, std::string_view key,
                                              std::string_view input, std::string_view kind) {
  const Record& hero = *inputs.hero;
  const json::Value* stats = json::member(hero.definition, "m_mapStartingStats");
  const json::Value* member = stats == nullptr ? nullptr : json::member(*stats, key);
  const auto start = member == nullptr ? std::nullopt : number(*member);
  // A missing or non-numeric starting stat fails instead of defaulting to 0.
  if (!start) return util::unexpected(invalid("hero has no valid base " + std::string(key)));
  record(input, kind, hero.record_key, hero.definition_path + "/m_mapStartingStats/" + std::string(key), *start,
         std::nullopt);
  // The spirit scaling is recorded as "spirit_flat" whatever kind the caller passed, and it is
  // added to the starting value.
  VESK_TRY_ASSIGN(const double scaled, spirit_scaled_bonus(inputs, key, input, "spirit_flat"));
  return *start + scaled;
}

CalculationResult<double> Resolver::level_bonus(const PlayerInputs& inputs, std::string_view key,
                                                std::string_view input, std::string_view kind) {
  // The level must be a whole, non-negative, finite number; for example, 7.5 and -1 both fail.
  if (!inputs.level) return util::unexpected(invalid("missing replay hero level"));
  const double level = *inputs.level;
  if (!std::isfinite(level) || level < 0 || level != std::trunc(level)) {
    return util::unexpected(invalid("invalid replay hero level"));
  }
  const Record& hero = *inputs.hero;
  const json::Value* levels = json::member(hero.definition, "m_mapLevelInfo");
  if (levels == nullptr || !levels->is_object()) return util::unexpected(invalid("missing hero level definitions"));
  double count = 0;
  // Counts the level entries at or below the player's level whose m_bUseStandardUpgrade is exactly
  // true. For example, keys 1 to 10 all flagged with level 7 give a count of 7.
  for (const auto& [name, info] : levels->items()) {
    // Level keys are compared as numbers; a key that is not a finite decimal number is skipped.
    double key_level = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), key_level);
    if (ec != std::errc() || end != name.data() + name.size() || !std::isfinite(key_level)) continue;
    if (key_level <= level && at(info, "m_bUseStandardUpgrade") == true) count += 1;
  }
  double amount = 0;
  const json::Value* upgrades_map = json::member(hero.definition, "m_mapStandardLevelUpUpgrades");
  // A hero without an amount for `key` gives 0, and the contribution is still recorded.
  if (const json::Value* member = upgrades_map == nullptr ? nullptr : json::member(*upgrades_map, key)) {
    const auto value = number(*member);
    if (!value) return util::unexpected(invalid("invalid hero vesk bonus"));
    amount = *value;
  }
  const double result = amount * count;
  record(input, kind, hero.record_key, hero.definition_path + "/m_mapStandardLevelUpUpgrades/" + std::string(key),
         result, std::nullopt);
  return result;
}

CalculationResult<double> Resolver::spirit_scaled_bonus(const PlayerInputs& inputs, std::string_view key,
                                                        std::string_view input, std::string_view kind) {
  const Record& hero = *inputs.hero;
  const json::Value* scaling = json::member(hero.definition, "m_mapScalingStats");
  const json::Value* entry = scaling == nullptr ? nullptr : json::member(*scaling, key);
  // Without a scaling entry there is no spirit bonus and nothing is recorded.
  if (entry == nullptr) return 0.0;
  if (!text_is(*entry, "eScalingStat", "ETechPower")) {
    return util::unexpected(invalid("unsupported hero " + std::string(input) + " scaling stat"));
  }
  const auto coefficient = number(at(*entry, "flScale"));
  if (!coefficient) return util::unexpected(invalid("missing " + std::string(input) + " scaling coefficient"));
  double bonus = 0;
  // `spirit()` runs its own bonus lookups and walks, so it is skipped when the coefficient is 0;
  // the zero bonus is still recorded.
  if (*coefficient != 0) {
    VESK_TRY_ASSIGN(const double power, spirit(inputs));
    bonus = *coefficient * power;
  }
  record(input, kind, hero.record_key, hero.definition_path + "/m_mapScalingStats/" + std::string(key), bonus,
         std::nullopt);
  return bonus;
}

CalculationResult<double> Resolver::spirit(const PlayerInputs& inputs) {
  constexpr std::string_view kInput = "spirit_power";
  const Record& hero = *inputs.hero;
  const json::Value* base_value = json::pointer(hero.definition, "/m_mapStartingStats/ETechPower");
  // A missing or non-numeric base spirit power counts as 0, unlike `hero_base`, which fails in
  // that case.
  const double base = base_value == nullptr ? 0 : number(*base_value).value_or(0);
  record(kInput, "base", hero.record_key, hero.definition_path + "/m_mapStartingStats/ETechPower", base,
         std::nullopt);
  VESK_TRY_ASSIGN(const double level, level_bonus(inputs, kTechPower, kInput, "flat"));
  VESK_TRY_ASSIGN(const double purchase, purchase_bonus(inputs, kTechPower, kInput, "flat"));

  double pre = 0;
  double post = 0;
  // Flat spirit changes are split by calculation stage. An entry with no stage, a recorded value
  // (which has no entry) or a pre_multiplier entry goes into the multiplied sum, and
  // post_multiplier entries go into the post sum. Any other stage fails.
  VESK_TRY(walk(inputs, kTechPower, kInput, "flat", WalkLists{}, OwnedPhase::totals, OwnerHandling::join,
                [&](double v, const json::Value* entry) -> CalculationResult<void> {
                  static const json::Value kNone;
                  const json::Value& stage = entry == nullptr ? kNone : at(*entry, "calculation_stage");
                  if (stage.is_null() || stage == "pre_multiplier") {
                    pre += v;
                  } else if (stage == "post_multiplier") {
                    post += v;
                  } else {
                    return util::unexpected(invalid("unsupported spirit-power stage " + stat_change::compact(stage)));
                  }
                  return {};
                }));
  double multiplier = 1;
  // Percentages compound: +20 and +10 give 1.2 × 1.1 = 1.32. A value of -100 gives a factor of 0,
  // and anything below -100 would flip the sign, so it is refused.
  VESK_TRY(walk(inputs, "MODIFIER_VALUE_TECH_POWER_PERCENT", kInput, "percent", WalkLists{}, OwnedPhase::totals,
                OwnerHandling::join, [&](double p, const json::Value*) -> CalculationResult<void> {
                  if (!std::isfinite(p) || p < -100) return util::unexpected(invalid("invalid spirit-power percentage"));
                  const double share = p / 100;
                  multiplier = multiplier * (1 + share);
                  if (!std::isfinite(multiplier)) return util::unexpected(invalid("spirit-power multiplier overflow"));
                  return {};
                }));
  // Base, level, purchase and pre-stage sums form the flat total, which is handed with the
  // multiplier and the post-stage sum to the spirit_power ruleset for the final value.
  const double flat_total = ((base + level) + purchase) + pre;
  return rulesets::spirit_power::Modifiers{multiplier, flat_total, post}.calculate();
}

}  // namespace vesk::hero_stats
