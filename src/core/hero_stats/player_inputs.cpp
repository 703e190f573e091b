// Gathering one player's inputs (`collect`) and the three tests that decide which active modifier
// entries belong to the player. The baseline selection is in stat_mode_selection.cpp.
#include "core/hero_stats/player_inputs.h"

#include <algorithm>
#include <string>

#include <absl/container/flat_hash_set.h>

#include "core/hero_stats/enabled_states.h"
#include "core/hero_stats/field_readers.h"
#include "core/player_states/mask_keys.h"

namespace vesk::hero_stats {
namespace {

using namespace inputs;

// Wraps a text in a message error; every failure of `collect` and its helpers goes through it, and
// the first one returned ends the collection.
CalculationError fail(std::string text) { return CalculationError::message(std::move(text)); }

// An intrinsic modifier whose granting ability entity is gone while the catalog still knows the
// ability: a leftover of an ability the player no longer has.
bool orphaned_intrinsic(const ParserState& state, const StatCatalog& catalog, const CModifierTableEntry& e) {
  // An entry with no ability handle, or with the handle value 0xFFFFFF, is never counted as
  // orphaned, so it still goes on to the pawn and state tests.
  if (!e.ability || static_cast<uint32_t>(*e.ability) == 0xFFFFFF) return false;
  // A granting entity that still resolves means the ability is still held, so the entry is kept.
  if (handle_entity(state, static_cast<uint32_t>(*e.ability)) != nullptr) return false;
  // Without the ability's subclass, or with an empty ability catalog, the leftover cannot be
  // confirmed, so the entry is kept rather than dropped.
  if (!e.ability_subclass || catalog.abilities.empty()) return false;
  const auto ability = catalog.abilities.find(*e.ability_subclass);
  if (ability == catalog.abilities.end()) return false;
  if (!e.modifier_subclass) return false;
  // The modifier record is looked up with the ability subclass as its owner. The entry counts as
  // orphaned only when that record's definition path is an intrinsic modifier of the ability's
  // definition path.
  const auto record = catalog.modifier(*e.modifier_subclass, e.ability_subclass);
  if (!record) return false;
  return Record::is_intrinsic_modifier_of((*record)->definition_path, ability->second.definition_path);
}

// Compares entity pointers: the entry belongs to the player only when its parent handle resolves
// to the very pawn passed in. A missing parent, or a handle that resolves to nothing, fails.
bool bound_to(const ParserState& state, const CModifierTableEntry& e, const Entity* pawn) {
  if (!e.parent) return false;
  const Entity* parent = handle_entity(state, static_cast<uint32_t>(*e.parent));
  return parent != nullptr && parent == pawn;
}

// Kept unless the modifier names enabling states that the pawn's evidence shows all clear.
bool passes_state_gate(const StatCatalog& catalog, const CModifierTableEntry& e,
                       const std::optional<std::vector<uint32_t>>& evidence) {
  // Every uncertainty keeps the entry: no evidence for the pawn, no modifier subclass, no catalog
  // record, no enabling-state list or an empty state-bit table.
  if (!evidence || !e.modifier_subclass) return true;
  const auto record = catalog.modifier(*e.modifier_subclass, e.ability_subclass);
  if (!record) return true;
  const auto names = enabled_state_names((*record)->definition);
  if (!names || catalog.modifier_state_bits.empty()) return true;
  // Set once a named state has resolved and read as clear; it tells an empty name list apart from
  // a list whose states are all clear.
  bool looked_up = false;
  for (const std::string_view name : *names) {
    const auto bit = catalog.modifier_state_bits.find(std::string(name));
    // An unknown state name, an evidence bit that cannot be read, or a set bit is each enough to
    // keep the entry. For example, with names {A, B}, A clear and B set keeps it; both clear drops
    // it.
    if (bit == catalog.modifier_state_bits.end()) return true;
    const auto set = evidence_bit(*evidence, bit->second);
    if (!set || *set) return true;
    looked_up = true;
  }
  // Reached only when every name resolved to a clear bit; an empty name list leaves `looked_up`
  // false and keeps the entry.
  return !looked_up;
}

// Resolves the state-mask keys from the pawn class's serializer on each call and reads the mask
// words from the pawn's fields. A missing class name, serializer or keys gives none, which turns
// the state gate off.
std::optional<std::vector<uint32_t>> pawn_evidence(const ParserState& state, const Entity& pawn) {
  if (!pawn.class_name) return std::nullopt;
  const auto* serializer = state.serializers.find(*pawn.class_name);
  if (serializer == nullptr) return std::nullopt;
  const auto keys = vesk::player_states::StateEvidenceKeys::resolve(*serializer);
  if (!keys) return std::nullopt;
  return keys->read(pawn.fields);
}

// For example, base "m_PlayerDataGlobal.m_vecUpgrades" with i = 2 gives
// "m_PlayerDataGlobal.m_vecUpgrades.2".
std::string element(std::string_view base, uint32_t i) { return std::string(base) + "." + std::to_string(i); }

CalculationResult<void> collect_items(const ParserState& state, const StatCatalog& catalog,
                                      const Entity& controller, PlayerInputs& out) {
  static constexpr std::string_view kUpgrades = "m_PlayerDataGlobal.m_vecUpgrades";
  VESK_TRY_ASSIGN(const uint32_t n, vector_length(state, controller, kUpgrades));
  for (uint32_t i = 0; i < n; ++i) {
    VESK_TRY_ASSIGN(const uint32_t item, id(state, controller, element(kUpgrades, i)));
    // An item ID of 0 marks an empty slot and is skipped, but any other ID missing from the
    // catalog fails the whole collection.
    if (item == 0) continue;
    const auto it = catalog.abilities.find(item);
    if (it == catalog.abilities.end()) return util::unexpected(fail("missing item " + std::to_string(item)));
    out.items.push_back(&it->second);
  }
  return {};
}

CalculationResult<void> collect_owned(const ParserState& state, const StatCatalog& catalog,
                                      const Entity& pawn, PlayerInputs& out) {
  static constexpr std::string_view kAbilities = "m_CCitadelAbilityComponent.m_vecAbilities";
  // `owned` starts as a copy of `items`, so purchases come first. `seen` holds their ability IDs,
  // so an ability entity matching a purchased item is not added twice.
  out.owned = out.items;
  absl::flat_hash_set<uint32_t> seen;
  for (const Record* item : out.items) {
    if (item->ability_id) seen.insert(*item->ability_id);
  }
  VESK_TRY_ASSIGN(const uint32_t n, vector_length(state, pawn, kAbilities));
  for (uint32_t i = 0; i < n; ++i) {
    const auto handle = handle_field(state, pawn, element(kAbilities, i));
    // A slot with no handle, or whose handle resolves to no entity, is skipped silently; only an
    // unknown ability ID fails.
    if (!handle) continue;
    const Entity* ability = handle_entity(state, *handle);
    if (ability == nullptr) continue;
    VESK_TRY_ASSIGN(const uint32_t ability_id, id(state, *ability, "m_nSubclassID"));
    // Zero IDs and repeats are skipped. Repeats are checked against the purchased items and
    // against earlier abilities, and `insert().second` is false for a repeat.
    if (ability_id == 0 || !seen.insert(ability_id).second) continue;
    const auto it = catalog.abilities.find(ability_id);
    if (it == catalog.abilities.end()) {
      return util::unexpected(fail("missing owned ability " + std::to_string(ability_id)));
    }
    out.owned.push_back(&it->second);
  }
  return {};
}

CalculationResult<void> collect_recorded(const ParserState& state, const Entity& controller, PlayerInputs& out) {
  static constexpr std::string_view kValues = "m_PlayerDataGlobal.m_vecStatViewerModifierValues";
  // The slot count comes from `count()` on the controller, not from a length read of `kValues`.
  VESK_TRY_ASSIGN(const uint32_t n, count(state, controller));
  out.recorded.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const std::string base = element(kValues, i);
    RecordedStat slot;
    VESK_TRY_ASSIGN(slot.source_modifier_id, id(state, controller, base + ".m_SourceModifierID"));
    const std::string type_name = base + ".m_eValType";
    // m_eValType is read only when the field exists, so `value_type` stays empty otherwise. The
    // source ID and the value are required, and an unreadable one fails the collection.
    if (field(state, controller, type_name)) {
      VESK_TRY_ASSIGN(const uint32_t type, id(state, controller, type_name));
      slot.value_type = type;
    }
    VESK_TRY_ASSIGN(slot.value, required(state, controller, base + ".m_flValue"));
    out.recorded.push_back(slot);
  }
  return {};
}

}  // namespace

CalculationResult<PlayerInputs> PlayerInputs::collect(const ParserState& state, const StatCatalog& catalog,
                                                      const Entity& controller, int64_t hero_id,
                                                      const modifier_state::EffectiveModifierState& effective) {
  PlayerInputs out;
  const auto hero = catalog.heroes.find(hero_id);
  // The hero record must exist first, because its definition names the primary weapon.
  if (hero == catalog.heroes.end()) return util::unexpected(fail("missing hero " + std::to_string(hero_id)));
  out.hero = &hero->second;

  // The weapon is a name in the hero definition, mapped to an ability ID through `ability_ids` and
  // then to its record. A miss at either step gives the same error.
  const std::string* weapon =
      json::as_string(json::pointer(out.hero->definition, "/m_mapBoundAbilities/ESlot_Weapon_Primary"));
  if (weapon == nullptr) return util::unexpected(fail("hero has no primary weapon definition"));
  const auto weapon_id = catalog.ability_ids.find(*weapon);
  const auto weapon_record =
      weapon_id == catalog.ability_ids.end() ? catalog.abilities.end() : catalog.abilities.find(weapon_id->second);
  if (weapon_record == catalog.abilities.end()) return util::unexpected(fail("missing primary weapon " + *weapon));
  out.primary_weapon = &weapon_record->second;

  const Entity* pawn = hero_pawn(state, controller);
  // A controller without a current pawn fails instead of yielding an empty modifier list.
  if (pawn == nullptr) return util::unexpected(fail("player has no current pawn"));
  // The evidence is read once and shared by every entry's state gate.
  const auto evidence = pawn_evidence(state, *pawn);

  // An entry is kept only if it is not an orphaned intrinsic, is parented to this pawn and passes
  // the state gate. The stored pointers refer to entries inside `effective`.
  for (const auto& [serial, entry] : effective.effective) {
    if (orphaned_intrinsic(state, catalog, entry)) continue;
    if (!bound_to(state, entry, pawn)) continue;
    if (!passes_state_gate(catalog, entry, evidence)) continue;
    out.modifiers.push_back(&entry);
  }
  // Whatever order the effective set iterates in, sorting by serial number gives the ascending
  // order that `modifiers` promises.
  std::stable_sort(out.modifiers.begin(), out.modifiers.end(),
                   [](const CModifierTableEntry* a, const CModifierTableEntry* b) {
                     return a->serial_number < b->serial_number;
                   });

  // Items must be collected first, because `collect_owned` copies them and removes duplicates
  // against them.
  VESK_TRY(collect_items(state, catalog, controller, out));
  VESK_TRY(collect_owned(state, catalog, *pawn, out));
  VESK_TRY(collect_recorded(state, controller, out));
  // The level is stored without a test; `level_bonus` later rejects a missing, negative,
  // fractional or non-finite level.
  out.level = field(state, controller, "m_PlayerDataGlobal.m_iLevel");
  return out;
}

}  // namespace vesk::hero_stats
