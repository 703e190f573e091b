// Replay values the resolver reads besides the inputs: bought upgrade tiers, live counters, the
// player's ability entities and the names of recorded stat-viewer values.
#include <cmath>
#include <string>

#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/resolver.h"
#include "core/hero_stats/stat_change.h"

namespace vesk::hero_stats {
namespace {

using zentrel::entity::entities::Entity;
using namespace inputs;

// These are dotted field paths. element() appends ".i" to address the i-th entry, so kUpgradeState
// with 2 gives "m_PlayerDataGlobal.m_vecAbilityUpgradeState.2".
constexpr std::string_view kUpgradeState = "m_PlayerDataGlobal.m_vecAbilityUpgradeState";
constexpr std::string_view kAbilities = "m_CCitadelAbilityComponent.m_vecAbilities";

std::string element(std::string_view base, uint32_t i) { return std::string(base) + "." + std::to_string(i); }

// The live controller whose hero pawn is `pawn`.
const Entity* controller_of(const zentrel::playback::ParserState& state, const Entity* pawn) {
  // Linear scan over every entity slot. Empty slots and other classes are skipped, and the first
  // controller whose hero pawn matches is returned.
  for (const auto& slot : state.entities.slots()) {
    if (!slot || !slot->class_name || *slot->class_name != "CCitadelPlayerController") continue;
    if (hero_pawn(state, *slot) == pawn) return &*slot;
  }
  return nullptr;
}

}  // namespace

// Accepts only finite, non-negative whole numbers. For example, 3.0 passes while 2.5, -1 or NaN
// fail with the field name in the message.
CalculationResult<double> checked_runtime_count(std::string_view field, double x) {
  if (!std::isfinite(x) || x < 0 || x != std::trunc(x)) {
    return util::unexpected(invalid("invalid runtime count " + std::string(field)));
  }
  return x;
}

CalculationResult<uint32_t> Resolver::upgrades(const Entity& given, const CModifierTableEntry* modifier,
                                               std::optional<uint32_t> ability_id) {
  // Upgrades are read from the given controller unless the modifier has a caster that resolves to
  // an entity; then that caster's controller is used. A resolved caster with no controller is an
  // error, not a fallback.
  const Entity* c = &given;
  if (modifier != nullptr && modifier->caster) {
    if (const Entity* caster = handle_entity(state, static_cast<uint32_t>(*modifier->caster))) {
      c = controller_of(state, caster);
      if (c == nullptr) return util::unexpected(invalid("cannot resolve modifier caster upgrades"));
    }
  }
  VESK_TRY_ASSIGN(const uint32_t n, vector_length(state, *c, kUpgradeState));
  for (uint32_t i = 0; i < n; ++i) {
    const std::string base = element(kUpgradeState, i);
    VESK_TRY_ASSIGN(const uint32_t item, id(state, *c, base + ".m_ItemID"));
    // The matching entry's m_nUpgradeInfo is shifted right by 17 and returned as the tier mask
    // that add_upgrades reads. No matching entry, or no ability_id, gives 0, meaning no tiers are
    // set.
    if (ability_id && item == *ability_id) {
      VESK_TRY_ASSIGN(const uint32_t info, id(state, *c, base + ".m_nUpgradeInfo"));
      return info >> 17;
    }
  }
  return uint32_t{0};
}

CalculationResult<double> Resolver::runtime_count(std::optional<uint32_t> owner, const CModifierTableEntry* modifier,
                                                  const json::Value& declaration) {
  std::string field;
  std::string source;
  const json::Value* divisor = nullptr;
  // A non-empty string names a field on the owning ability entity. An object names a field, a
  // source and an optional divisor. Anything else, including an empty string, is rejected.
  if (const std::string* text = declaration.get_ptr<const std::string*>(); text != nullptr && !text->empty()) {
    field = *text;
    source = "ability";
  } else if (declaration.is_object()) {
    const std::string* f = stat_change::text(declaration, "field");
    if (f == nullptr || f->empty()) return util::unexpected(invalid("invalid catalog runtime count field"));
    const std::string* s = stat_change::text(declaration, "source");
    if (s == nullptr) return util::unexpected(invalid("unsupported catalog runtime count source"));
    field = *f;
    source = *s;
    divisor = json::member(declaration, "divisor");
  } else {
    return util::unexpected(invalid("invalid catalog runtime count field"));
  }

  double count = 0;
  // Modifier counters support only stack_count, which must be present on the modifier entry.
  if (source == "modifier") {
    if (field != "stack_count") return util::unexpected(invalid("unsupported modifier counter field"));
    if (modifier == nullptr || !modifier->stack_count) return util::unexpected(invalid("modifier counter is missing"));
    count = *modifier->stack_count;
  } else if (source == "ability") {
    if (!owner) return util::unexpected(invalid("counter has no owning ability"));
    // Ability counters are read from the modifier's ability entity. That entity must exist and
    // carry the catalog owner's subclass id, so the count never comes from another ability.
    const Entity* ability = modifier == nullptr || !modifier->ability
                                ? nullptr
                                : handle_entity(state, static_cast<uint32_t>(*modifier->ability));
    if (ability == nullptr) return util::unexpected(invalid("counter has no owning ability entity"));
    VESK_TRY_ASSIGN(const uint32_t subclass, id(state, *ability, "m_nSubclassID"));
    if (subclass != *owner) return util::unexpected(invalid("counter ability does not match the catalog owner"));
    VESK_TRY_ASSIGN(count, required(state, *ability, field));
  } else {
    return util::unexpected(invalid("unsupported catalog runtime count source"));
  }

  // The divisor must be a number above 0. The integer check applies to the raw count, so the
  // result may be fractional: stack_count 5 with divisor 2 gives 2.5.
  double by = 1;
  if (divisor != nullptr) {
    const auto d = number(*divisor);
    if (!d || !(*d > 0)) return util::unexpected(invalid("invalid catalog runtime count divisor"));
    by = *d;
  }
  VESK_TRY(checked_runtime_count(field, count));
  const double normalized = count / by;
  if (!std::isfinite(normalized)) return util::unexpected(invalid("nonfinite normalized runtime count"));
  return normalized;
}

CalculationResult<const Entity*> Resolver::owned_ability(std::optional<uint32_t> ability_id) {
  if (!ability_id) return util::unexpected(invalid("counter has no owning ability"));
  // Searches the pawn's ability vector for the entity whose m_nSubclassID equals ability_id. Unset
  // handles and handles with no entity are skipped, but an error reading an id aborts the search.
  const Entity* pawn = hero_pawn(state, controller);
  if (pawn == nullptr) return util::unexpected(invalid("counter has no owning pawn"));
  VESK_TRY_ASSIGN(const uint32_t n, vector_length(state, *pawn, kAbilities));
  for (uint32_t i = 0; i < n; ++i) {
    const auto handle = handle_field(state, *pawn, element(kAbilities, i));
    if (!handle) continue;
    const Entity* ability = handle_entity(state, *handle);
    if (ability == nullptr) continue;
    VESK_TRY_ASSIGN(const uint32_t subclass, id(state, *ability, "m_nSubclassID"));
    if (subclass == *ability_id) return ability;
  }
  return util::unexpected(invalid("counter has no owned ability entity"));
}

CalculationResult<std::optional<std::string>> Resolver::recorded_stat(const RecordedStat& value) {
  // When the catalog has a value-type table, the recorded value type must appear in it. If it does
  // not, the error asks for a data refresh.
  if (value.value_type && !catalog.modifier_value_types.empty()) {
    const auto name = catalog.modifier_value_types.find(*value.value_type);
    if (name == catalog.modifier_value_types.end()) {
      return util::unexpected(invalid("catalog has no modifier value type " + std::to_string(*value.value_type) +
                                      "; refresh the matching vesk-data version"));
    }
    return std::optional<std::string>(name->second);
  }
  // Otherwise the name comes from the recorded modifier, and an unknown modifier gives an empty
  // name. The record's entries that have a stat must all name the same one; two different stats,
  // or none at all, make the source ambiguous.
  const Record* record = modifier(value.source_modifier_id, std::nullopt);
  if (record == nullptr) return std::optional<std::string>();
  const std::string* only = nullptr;
  for (const auto& entry : record->stat_changes) {
    const std::string* stat = stat_change::text(entry, "stat");
    if (stat == nullptr) continue;
    if (only != nullptr && *only != *stat) {
      only = nullptr;
      break;
    }
    only = stat;
  }
  if (only == nullptr) {
    return util::unexpected(invalid("ambiguous permanent stat source " + std::to_string(value.source_modifier_id)));
  }
  return std::optional<std::string>(*only);
}

std::string Resolver::recorded_source(uint32_t modifier_id) const {
  // Unlike modifier(), this lookup records no failure. An unknown id is labelled "modifier:"
  // followed by the id.
  const auto record = catalog.modifier(modifier_id, std::nullopt);
  if (record) return (*record)->record_key;
  return "modifier:" + std::to_string(modifier_id);
}

}  // namespace vesk::hero_stats
