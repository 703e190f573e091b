// An in-memory decoder state with the game classes the stat calculations read (controllers with
// their player data, pawns with abilities and state masks, ability entities, the game rules), and
// the synthetic stat catalog, optionally patched per test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/catalog/catalog_dir.h"
#include "core/hero_stats/catalog.h"
#include "core/trackers/modifier_state.h"
#include "zentrel/entity/class_info.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/playback/parser_state.h"

namespace vesk_test::stats {

using vesk::hero_stats::StatCatalog;
using vesk::modifier_state::CModifierTableEntry;
using zentrel::entity::entities::Entity;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_decoder::FieldMetadata;
using zentrel::entity::field_decoder::FieldSpecial;
using zentrel::entity::field_value::FieldValue;
using zentrel::entity::serializers::Serializer;
using zentrel::entity::serializers::SerializerContainer;
using zentrel::entity::serializers::SerializerField;
using zentrel::entity::serializers::SharedField;
using zentrel::playback::ParserState;

inline constexpr size_t kMaskWords = 2;

// Puts the serial above bit 14 and the index in the low 14 bits, so an index must stay below
// 16384. For example, handle(10) is (3 << 14) | 10 = 49162. The default serial 3 is the one put
// gives every entity, so a default handle points at a live entity.
inline uint32_t handle(uint32_t index, uint32_t serial = 3) { return (serial << 14) | index; }

namespace schema {

// Serializers are immutable and shared, so a record schema can be nested under several fields and
// also registered in the container.
inline std::shared_ptr<const Serializer> make(std::string name, std::vector<SharedField> fields) {
  return std::make_shared<const Serializer>(std::move(name), std::move(fields));
}
// Every leaf decodes as U64. The type name only tells a nested field ("Nested") from a number
// ("uint32").
inline SharedField plain(std::string name, std::shared_ptr<const Serializer> nested = {}) {
  return SerializerField::make(std::move(name), nested ? "Nested" : "uint32", {Decoder(Decoder::Kind::U64), std::nullopt},
                               std::move(nested));
}
// A growable vector of numbers or of nested records.
inline SharedField vector(std::string name, std::shared_ptr<const Serializer> record = {}) {
  // With a record the vector is a dynamic serializer array of nested records; without one it is a
  // dynamic array of U64 numbers.
  FieldMetadata meta{Decoder(Decoder::Kind::U64),
                     record ? FieldSpecial{FieldSpecial::DynamicSerializerArray{}}
                            : FieldSpecial{FieldSpecial::DynamicArray{Decoder(Decoder::Kind::U64)}}};
  // The element field has no name, so its entries are addressed by position, as in
  // "m_vecUpgrades.0". The vector's own name holds its length, as set_items shows.
  auto element = SerializerField::make("", record ? "Record" : "uint32", {Decoder(Decoder::Kind::U64), std::nullopt},
                                       record);
  return SerializerField::make(std::move(name), "CUtlVector< uint32 >", meta, make("", {element}));
}
// A fixed array of `words` U64 elements, whose nested serializer comes from
// Serializer::fixed_array rather than from make.
inline SharedField fixed(std::string name, size_t words) {
  auto element = SerializerField::make("", "uint32", {Decoder(Decoder::Kind::U64), std::nullopt});
  return SerializerField::make(std::move(name), "uint32[" + std::to_string(words) + "]",
                               {Decoder(Decoder::Kind::U64), FieldSpecial{FieldSpecial::FixedArray{words}}},
                               std::make_shared<const Serializer>(Serializer::fixed_array(element, words)));
}

// Stat-viewer slots, upgrade states, dynamic ability values and imbuements are vectors of records.
// Upgrades is a plain vector of numbers, and each imbued-ability list is a number vector nested
// inside its record.
inline std::shared_ptr<const Serializer> controller() {
  const auto slot = make("StatViewerSlot", {plain("m_SourceModifierID"), plain("m_eValType"), plain("m_flValue")});
  const auto upgrade = make("UpgradeState", {plain("m_ItemID"), plain("m_nUpgradeInfo")});
  const auto dynamic = make("DynamicAbilityValue", {plain("m_SourceAbilityID"), plain("m_eValType"), plain("m_flValue"),
                                                    vector("m_vecImbuedAbilities")});
  const auto imbuement = make("Imbuement", {plain("m_SourceItemID"), vector("m_vecImbuedAbilities")});
  const auto data = make("PlayerDataGlobal", {plain("m_iLevel"), plain("m_nHeroID"), vector("m_vecUpgrades"),
                                              vector("m_vecStatViewerModifierValues", slot),
                                              vector("m_vecAbilityUpgradeState", upgrade),
                                              vector("m_vecDynamicAbilityValues", dynamic),
                                              vector("m_vecImbuements", imbuement)});
  return make("CCitadelPlayerController", {plain("m_iszPlayerName"), plain("m_steamID"), plain("m_nTickBase"),
                                           plain("m_hHeroPawn"), plain("m_hPawn"), plain("m_PlayerDataGlobal", data)});
}
// With masks false the pawn has no m_pModifierProp. A world built that way cannot use set_masks or
// set_word, whose field-key assertion would fail.
inline std::shared_ptr<const Serializer> pawn(bool masks = true) {
  const auto abilities = make("AbilityComponent", {vector("m_vecAbilities")});
  const auto prop = make("ModifierProp", {fixed("m_bvEnabledPredictedStateMask", kMaskWords),
                                          fixed("m_bvEnabledStateMask", kMaskWords),
                                          fixed("m_bvDisabledStateMask", kMaskWords)});
  // The ability component is a number vector; set_abilities fills it with entity handles.
  if (!masks) return make("CCitadelPlayerPawn", {plain("m_iHealth"), plain("m_CCitadelAbilityComponent", abilities)});
  return make("CCitadelPlayerPawn", {plain("m_iHealth"), plain("m_CCitadelAbilityComponent", abilities),
                                     plain("m_pModifierProp", prop)});
}
inline std::shared_ptr<const Serializer> ability() {
  return make("CCitadelAbility", {plain("m_nSubclassID"), plain("m_nCharges"), plain("m_iMaxAbilityCharges")});
}
// The game rules are nested under the proxy's m_pGameRules, so their fields resolve as
// "m_pGameRules.<name>".
inline std::shared_ptr<const Serializer> rules() {
  const auto inner = make("CCitadelGameRules", {plain("m_nTotalPausedTicks"), plain("m_flGameStartTime")});
  return make("CCitadelGameRulesProxy", {plain("m_pGameRules", inner)});
}
// Used only by the constructor to touch the last slot.
inline std::shared_ptr<const Serializer> trooper() { return make("CNPC_Trooper", {plain("m_iHealth")}); }

}  // namespace schema

// What the pawn class declares.
enum class PawnClass { with_masks, without_masks, none };

// A decoder state whose entities are set by field name.
class World {
 public:
  // Schemas are registered under their class names, which is how set finds an entity's serializer.
  // With PawnClass::none no pawn schema exists, so add_player still places a pawn entity but sets
  // none of its fields.
  explicit World(PawnClass pawn_class = PawnClass::with_masks) : pawn_class(pawn_class) {
    SerializerContainer::Map map;
    for (auto s : {schema::controller(), schema::ability(), schema::rules(), schema::trooper()}) map.emplace(s->name(), s);
    if (pawn_class != PawnClass::none) map.emplace("CCitadelPlayerPawn", schema::pawn(pawn_class == PawnClass::with_masks));
    state.serializers = SerializerContainer(std::move(map));
    state.tick = 100;
    // All slots up front: entities added later must not move those a resolver already holds.
    put("CNPC_Trooper", kSlots - 1);
    // Deleting the trooper at once leaves slot 255 empty, so no test sees a live entity there.
    state.entities.delete_entity(kSlots - 1);
  }
  // Every entity index a test uses must be below this.
  static constexpr uint32_t kSlots = 256;

  // The new entity has id {index, 3}, matching handle's default serial, and starts with no fields.
  // The const_cast gives tests a mutable reference into the store.
  Entity& put(const std::string& class_name, uint32_t index) {
    state.entities.put_entity(
        index, Entity::make(zentrel::entity::class_info::make_shared_text(class_name), {index, 3}, 0));
    return const_cast<Entity&>(*state.entities.get(index));
  }
  // Sets a field of the entity at `index` by its dotted name (which must resolve).
  template <class T>
  void set(uint32_t index, const std::string& name, T value) {
    // Nothing is decoded: the value is stored as given. This lets a test put a float such as 2.5f
    // into a field declared U64, to produce an invalid ID.
    Entity& e = const_cast<Entity&>(*state.entities.get(index));
    const auto key = state.serializers.find(*e.class_name)->resolve_field_key(name);
    // ASSERT_TRUE returns from this void function, so an unresolved name fails the test and leaves
    // the fields untouched.
    ASSERT_TRUE(key) << name;
    e.fields[*key] = FieldValue(value);
  }
  void unset(uint32_t index, const std::string& name) {
    Entity& e = const_cast<Entity&>(*state.entities.get(index));
    const auto key = state.serializers.find(*e.class_name)->resolve_field_key(name);
    ASSERT_TRUE(key) << name;
    // The fields are rebuilt from the empty field map of a fresh entity with the same class and
    // id, copying every pair except the resolved key.
    e.fields = [&] {
      auto copy = zentrel::entity::entities::Entity::make(e.class_name, e.id, 0).fields;
      for (const auto& [k, v] : e.fields)
        if (k != *key) copy[k] = v;
      return copy;
    }();
  }
  // Dereferences without a check, so the index must hold a live entity.
  const Entity& at(uint32_t index) const { return *state.entities.get(index); }

  // A complete player: controller, pawn (masks all clear), hero, level, no items, abilities or
  // stat-viewer values, no upgrades.
  void add_player(uint32_t controller, uint32_t pawn, int64_t hero_id = 6, uint64_t steam = 76561198000000001) {
    put("CCitadelPlayerController", controller);
    set(controller, "m_steamID", steam);
    set(controller, "m_hHeroPawn", handle(pawn));
    set(controller, "m_PlayerDataGlobal.m_nHeroID", static_cast<int64_t>(hero_id));
    set(controller, "m_PlayerDataGlobal.m_iLevel", int32_t{5});
    set(controller, "m_PlayerDataGlobal.m_vecUpgrades", uint32_t{0});
    set(controller, "m_PlayerDataGlobal.m_vecStatViewerModifierValues", uint32_t{0});
    set(controller, "m_PlayerDataGlobal.m_vecAbilityUpgradeState", uint32_t{0});
    set(controller, "m_PlayerDataGlobal.m_vecDynamicAbilityValues", uint32_t{0});
    set(controller, "m_PlayerDataGlobal.m_vecImbuements", uint32_t{0});
    // The pawn's field names are set only when its class declares them, which depends on
    // pawn_class.
    put("CCitadelPlayerPawn", pawn);
    if (pawn_class != PawnClass::none) set(pawn, "m_CCitadelAbilityComponent.m_vecAbilities", uint32_t{0});
    if (pawn_class == PawnClass::with_masks) set_masks(pawn, {0, 0});
  }
  // The enabled mask's words; the other two masks stay clear.
  void set_masks(uint32_t pawn, std::vector<uint32_t> enabled) {
    for (const char* mask : {"m_bvEnabledPredictedStateMask", "m_bvEnabledStateMask", "m_bvDisabledStateMask"}) {
      for (size_t i = 0; i < kMaskWords; ++i) {
        const bool on = std::string(mask) == "m_bvEnabledStateMask" && i < enabled.size();
        set_word(pawn, mask, i, on ? enabled[i] : 0u);
      }
    }
  }
  // Always resolves through the CCitadelPlayerPawn serializer, whatever the entity's class, so it
  // needs a world built with masks.
  void set_word(uint32_t pawn, const std::string& mask, size_t word, uint32_t value) {
    Entity& e = const_cast<Entity&>(*state.entities.get(pawn));
    const auto key = state.serializers.find("CCitadelPlayerPawn")->resolve_field_key("m_pModifierProp." + mask);
    ASSERT_TRUE(key);
    std::vector<uint32_t> path;  // the mask's own key is narrow: one byte per component
    // Takes (key >> 56) + 1 components from the key's low bytes, one byte each. It then appends
    // the word index and repacks, so each word of the mask gets its own key.
    for (uint64_t i = 0; i <= (*key >> 56); ++i) path.push_back(static_cast<uint8_t>(*key >> (8 * i)));
    path.push_back(static_cast<uint32_t>(word));
    e.fields[zentrel::entity::field_path::pack_field_key(std::span<const uint32_t>(path))] = FieldValue(value);
  }
  // Items in upgrade slots.
  void set_items(uint32_t controller, const std::vector<uint32_t>& items) {
    set(controller, "m_PlayerDataGlobal.m_vecUpgrades", static_cast<uint32_t>(items.size()));
    // The length is written before the elements, and element i goes at "m_vecUpgrades.i".
    for (size_t i = 0; i < items.size(); ++i) {
      set(controller, "m_PlayerDataGlobal.m_vecUpgrades." + std::to_string(i), items[i]);
    }
  }
  // Ability entities at the given indices, with their subclass IDs, listed on the pawn.
  void set_abilities(uint32_t pawn, const std::vector<std::pair<uint32_t, uint32_t>>& index_and_id) {
    set(pawn, "m_CCitadelAbilityComponent.m_vecAbilities", static_cast<uint32_t>(index_and_id.size()));
    // Each pawn slot i holds handle(index), with serial 3, so the handle matches the ability
    // entity that put just placed.
    for (size_t i = 0; i < index_and_id.size(); ++i) {
      const auto [index, ability_id] = index_and_id[i];
      put("CCitadelAbility", index);
      set(index, "m_nSubclassID", ability_id);
      set(pawn, "m_CCitadelAbilityComponent.m_vecAbilities." + std::to_string(i), handle(index));
    }
  }
  // One stat-viewer record. When type is empty, no m_eValType is written for that slot, so any
  // earlier value there stays.
  struct Slot {
    uint32_t source;
    std::optional<uint32_t> type;
    float value;
  };
  // Overwrites the vector length, but not slots beyond the new length that were set earlier.
  void set_recorded(uint32_t controller, const std::vector<Slot>& slots) {
    const std::string base = "m_PlayerDataGlobal.m_vecStatViewerModifierValues";
    set(controller, base, static_cast<uint32_t>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string at = base + "." + std::to_string(i);
      set(controller, at + ".m_SourceModifierID", slots[i].source);
      if (slots[i].type) set(controller, at + ".m_eValType", *slots[i].type);
      set(controller, at + ".m_flValue", slots[i].value);
    }
  }
  // (item ID, upgrade info) pairs of the upgrade-state vector.
  void set_upgrade_state(uint32_t controller, const std::vector<std::pair<uint32_t, uint32_t>>& items) {
    // The second value of each pair is stored unchanged as m_nUpgradeInfo; the tests pack the tier
    // into bit 17 and above.
    const std::string base = "m_PlayerDataGlobal.m_vecAbilityUpgradeState";
    set(controller, base, static_cast<uint32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      set(controller, base + "." + std::to_string(i) + ".m_ItemID", items[i].first);
      set(controller, base + "." + std::to_string(i) + ".m_nUpgradeInfo", items[i].second);
    }
  }

  // Fixed at construction; it decides which pawn fields add_player writes.
  PawnClass pawn_class;
  // Public, so resolvers and tests read the same serializers, entities and tick directly.
  ParserState state;
};

// The synthetic catalog, each file's JSON passed through `patch` first.
using CatalogPatch = std::function<void(nlohmann::json& heroes, nlohmann::json& abilities,
                                        nlohmann::json& modifiers, nlohmann::json& misc)>;
// The patch gets all four files at once, so one patch can edit records across files before they
// are serialized and loaded.
inline StatCatalog catalog(const CatalogPatch& patch = {}) {
  auto heroes = synthetic_json("heroes");
  auto abilities = synthetic_json("abilities");
  auto modifiers = synthetic_json("modifiers");
  auto misc = synthetic_json("misc");
  if (patch) patch(heroes, abilities, modifiers, misc);
  auto loaded = StatCatalog::from_json_bytes(heroes.dump(), abilities.dump(), modifiers.dump(), misc.dump());
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().to_string());
  return std::move(*loaded);
}

// The record of a catalog file's JSON with that record_key.
inline nlohmann::json& record_of(nlohmann::json& file, const std::string& key) {
  // Returns the first record whose record_key matches.
  for (auto& r : file["records"]) {
    if (r["record_key"] == key) return r;
  }
  // On a miss the test is marked failed. The function then returns one static placeholder shared
  // by every miss, so the caller's edits go there and load nothing.
  ADD_FAILURE() << "no record " << key;
  static nlohmann::json none;
  return none;
}

// A modifier entry on a carrier.
inline CModifierTableEntry modifier_entry(uint32_t serial, uint32_t modifier_id, std::optional<uint32_t> parent,
                                          std::optional<uint32_t> ability_subclass = std::nullopt) {
  // Only the serial, modifier subclass, parent handle and ability subclass are set; tests set
  // stack_count, ability and caster afterwards.
  CModifierTableEntry e;
  e.serial_number = serial;
  e.modifier_subclass = modifier_id;
  if (parent) e.parent = static_cast<int32_t>(*parent);
  e.ability_subclass = ability_subclass;
  return e;
}

}  // namespace vesk_test::stats
