/*
 * Turns the modifier value type table of abilities.json into StatModifierTypes. The file is read
 * against a one-member shape that asks only for modifier_value_types. Each numbered name is
 * matched against kRecognised, and matching numbers map to a kind and a sign. Numbers with
 * unrecognised names are left out, so find returns none for them. stat_modifier_kind_name gives
 * the dataset text of a kind by its enum value.
 */
#include "core/catalog/stat_modifiers.h"

#include <array>
#include <utility>

#include "core/json/fields.h"

namespace vesk {
namespace {

// Pairs a value type name from the catalog with the kind and sign it decodes to.
struct Recognised {
  std::string_view name;
  DecodedStatModifierValue value;
};

// The names that count, with the kind and sign each gives; every other name is not a stat bonus.
constexpr std::array<Recognised, 10> kRecognised = {{
    {"MODIFIER_VALUE_HEALTH_MAX", {StatModifierKind::health, 1.0f}},
    {"MODIFIER_VALUE_TECH_POWER", {StatModifierKind::spirit_power, 1.0f}},
    {"MODIFIER_VALUE_FIRE_RATE", {StatModifierKind::fire_rate, 1.0f}},
    {"MODIFIER_VALUE_WEAPON_DAMAGE_INCREASE", {StatModifierKind::weapon_damage, 1.0f}},
    {"MODIFIER_VALUE_COOLDOWN_REDUCTION_PERCENTAGE", {StatModifierKind::cooldown_reduction, 1.0f}},
    {"MODIFIER_VALUE_AMMO_CLIP_SIZE", {StatModifierKind::ammo, 1.0f}},
    {"MODIFIER_VALUE_BULLET_ARMOR_DAMAGE_RESIST", {StatModifierKind::bullet_resist, 1.0f}},
    {"MODIFIER_VALUE_BULLET_AND_MELEE_RESIST_REDUCTION", {StatModifierKind::bullet_resist, -1.0f}},
    {"MODIFIER_VALUE_TECH_RESIST", {StatModifierKind::spirit_resist, 1.0f}},
    {"MODIFIER_VALUE_TECH_RESIST_REDUCTION", {StatModifierKind::spirit_resist, -1.0f}},
}};

// Indexed by the StatModifierKind value, so the order must follow the enum, from health = 0 to
// spirit_resist = 7.
constexpr std::array<std::string_view, 8> kKindNames = {
    "health", "spirit_power", "fire_rate", "weapon_damage",
    "cooldown_reduction", "ammo", "bullet_resist", "spirit_resist",
};

// The stat-modifier view of "abilities.json": only its value-type table, whatever the header says.
constexpr json::Member kCatalogMembers[] = {
    {"modifier_value_types", &json::kNumberedNames, json::Presence::Required},
};
constexpr json::Shape kCatalog =
    json::record("struct Catalog", "struct Catalog with 1 element", kCatalogMembers);

// Appended to both failure messages below.
constexpr std::string_view kRepair = "; use `vesk get VERSION --force`";

}  // namespace

std::string_view stat_modifier_kind_name(StatModifierKind kind) {
  // A value at or past 8, which only a cast can produce, gives "unknown" instead of reading past
  // the table.
  const auto i = static_cast<size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view("unknown");
}

std::optional<DecodedStatModifierValue> StatModifierTypes::find(uint32_t value_type) const {
  auto it = values.find(value_type);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

util::Expected<StatModifierTypes, data::DataError> StatModifierTypes::from_directory(
    const std::filesystem::path& directory) {
  auto text = data::read_file(data::catalog_path(directory, "abilities"));
  if (!text) return util::unexpected(data::DataError::from_io(std::move(text).error()));
  // A parse or shape failure, such as a missing modifier_value_types member, becomes one message
  // that names abilities.json.
  auto catalog = json::read(*text, kCatalog);
  if (!catalog) {
    return util::unexpected(data::DataError::message(
        "abilities.json lacks modifier enum definitions: " + catalog.error().message +
        std::string(kRepair)));
  }
  const auto names = json::take_numbered_names(*catalog, "modifier_value_types");
  // A table that is present but empty is also an error, since no value type could then be decoded.
  if (names.empty()) {
    return util::unexpected(data::DataError::message(
        "abilities.json has no modifier enum definitions" + std::string(kRepair)));
  }
  StatModifierTypes types;
  for (const auto& [number, name] : names) {
    // Linear scan of the ten recognised names, where the first match wins. For example, a number
    // 12 named MODIFIER_VALUE_TECH_RESIST_REDUCTION maps to spirit_resist with sign -1.
    for (const auto& recognised : kRecognised) {
      if (recognised.name == name) {
        // emplace keeps the first entry if the same number appears twice in the table.
        types.values.emplace(number, recognised.value);
        break;
      }
    }
  }
  return types;
}

}  // namespace vesk
