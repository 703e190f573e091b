/*
 * Declares the fields read for players and lane troopers, and resolves them to field keys against
 * a decoder state's serializers, along with weapon ammo keys and two game-rules keys. Each
 * resolver looks up its class's serializer and maps names to keys in table order. A key is left
 * absent when its class or field is missing. SnapshotKeys::resolve gathers every key set once per
 * request. snapshot_class_set then turns the requested kinds and the resolved ammo classes into
 * the classes the decoder keeps, so ammo keys must be resolved before it is called.
 */
#include "core/snapshots/keys.h"

#include "core/trackers/heroes.h"
#include "core/trackers/position.h"

namespace vesk::snapshots {

namespace {

using zentrel::entity::serializers::Serializer;
// Short aliases that keep the table rows readable; C rows resolve on the controller serializer and
// P rows on the pawn serializer.
constexpr auto C = PlayerEntity::Controller;
constexpr auto P = PlayerEntity::Pawn;

// A missing serializer gives an absent key, so callers need no separate check for a class the demo
// lacks.
OptKey resolve_on(const Serializer* serializer, std::string_view name) {
  return serializer ? serializer->resolve_field_key(name) : std::nullopt;
}


}  // namespace

// Row i must name the field for PtKey value i, because PtKeys::resolve stores row i at key index i
// and operator[] reads by enum value; more than kPtKeyCount rows fails to compile.
const std::array<PlayerField, kPtKeyCount> kPlayerFields = {{
    {C, "m_steamID"},
    {P, heroes::kPawnHeroIdField},
    {P, position::kOffsetFields[0]},
    {P, position::kOffsetFields[1]},
    {P, position::kOffsetFields[2]},
    {P, position::kCellFields[0]},
    {P, position::kCellFields[1]},
    {P, position::kCellFields[2]},
    {P, "m_angClientCamera"},
    {P, "m_bInRegenerationZone"},
    {P, "m_bInItemShopZone"},
    {P, "m_flDeathTime"},
    {P, "m_flLastSpawnTime"},
    {P, "m_flRespawnTime"},
    {P, "m_iHealth"},
    {P, "m_iMaxHealth"},
    {P, "m_lifeState"},
    {P, "m_nCurrencies.m_nCurrencies"},
    {P, "m_nSpentCurrencies.m_nSpentCurrencies"},
    {P, "m_sInCombat.m_flEndTime"},
    {P, "m_sInCombat.m_flLastDamageTime"},
    {P, "m_sInCombat.m_flStartTime"},
    {P, "m_sPlayerDamageDealt.m_flEndTime"},
    {P, "m_sPlayerDamageDealt.m_flLastDamageTime"},
    {P, "m_sPlayerDamageDealt.m_flStartTime"},
    {P, "m_sPlayerDamageTaken.m_flEndTime"},
    {P, "m_sPlayerDamageTaken.m_flLastDamageTime"},
    {P, "m_sPlayerDamageTaken.m_flStartTime"},
    {P, "m_timeRevealedOnMinimapByNPC"},
    {P, "m_unHeroBuildID"},
    {C, "m_hPawn"},
    {C, "m_PlayerDataGlobal.m_iHealthMax"},
    {C, "m_PlayerDataGlobal.m_bAlive"},
    {C, "m_PlayerDataGlobal.m_bHasRebirth"},
    {C, "m_PlayerDataGlobal.m_bHasRejuvenator"},
    {C, "m_PlayerDataGlobal.m_bUltimateTrained"},
    {C, "m_PlayerDataGlobal.m_flHealthRegen"},
    {C, "m_PlayerDataGlobal.m_flUltimateCooldownEnd"},
    {C, "m_PlayerDataGlobal.m_flUltimateCooldownStart"},
    {C, "m_PlayerDataGlobal.m_iAPNetWorth"},
    {C, "m_PlayerDataGlobal.m_iGoldNetWorth"},
    {C, "m_PlayerDataGlobal.m_iDenies"},
    {C, "m_PlayerDataGlobal.m_iHeroDamage"},
    {C, "m_PlayerDataGlobal.m_iHeroHealing"},
    {C, "m_PlayerDataGlobal.m_iObjectiveDamage"},
    {C, "m_PlayerDataGlobal.m_iSelfHealing"},
    {C, "m_PlayerDataGlobal.m_iKillStreak"},
    {C, "m_PlayerDataGlobal.m_iLastHits"},
    {C, "m_PlayerDataGlobal.m_iLevel"},
    {C, "m_PlayerDataGlobal.m_iPlayerKills"},
    {C, "m_PlayerDataGlobal.m_iDeaths"},
    {C, "m_PlayerDataGlobal.m_iPlayerAssists"},
}};

// Kept in TkKey order; TkKeys::resolve stores entry i at key index i.
const std::array<std::string_view, kTkKeyCount> kTrooperFields = {
    "m_iHealth",  "m_iMaxHealth", "m_iTeamNum", "m_iLane", "m_lifeState",
    position::kOffsetFields[0], position::kOffsetFields[1], position::kOffsetFields[2],
    position::kCellFields[0], position::kCellFields[1], position::kCellFields[2],
};

PtKeys PtKeys::resolve(const ParserState& state) {
  const Serializer* controller = state.serializers.find(kControllerClass);
  const Serializer* pawn = state.serializers.find(kPawnClass);
  PtKeys out;
  for (size_t i = 0; i < kPtKeyCount; ++i) {
    const PlayerField& field = kPlayerFields[i];
    // The row's entity picks which of the two serializers its name is resolved on.
    const Serializer* on = field.entity == PlayerEntity::Controller ? controller : pawn;
    out.keys[i] = resolve_on(on, field.name);
  }
  // Older builds keep the pawn's hero id elsewhere; the shared resolver knows both names.
  if (pawn) out.keys[static_cast<size_t>(PtKey::HeroId)] = heroes::resolve_pawn_hero_id_key(*pawn);
  return out;
}

TkKeys TkKeys::resolve(const ParserState& state) {
  const Serializer* trooper = state.serializers.find(kTrooperClass);
  // The boss class is used only when the plain trooper class is absent, and snapshot_class_set
  // keeps both classes whichever one was resolved.
  if (!trooper) trooper = state.serializers.find(kTrooperBossClass);
  TkKeys out;
  for (size_t i = 0; i < kTkKeyCount; ++i) out.keys[i] = resolve_on(trooper, kTrooperFields[i]);
  return out;
}

AmmoKeys resolve_ammo_keys(const ParserState& state) {
  AmmoKeys out;
  // Every serializer of the state is checked, so any class that holds all three fields counts as a
  // weapon. For example, a serializer with m_hOwnerEntity and m_flAmmoFrac but no m_eAbilitySlot
  // adds no entry.
  for (const auto& [name, serializer] : state.serializers.serializers()) {
    auto owner = serializer->resolve_field_key("m_hOwnerEntity");
    auto slot = serializer->resolve_field_key("m_eAbilitySlot");
    auto fraction = serializer->resolve_field_key("m_flAmmoFrac");
    if (owner && slot && fraction) out.emplace(name, WeaponAmmoKeys{*owner, *slot, *fraction});
  }
  return out;
}

GameRulesKeys GameRulesKeys::resolve(const ParserState& state) {
  const Serializer* rules = state.serializers.find(kGameRulesClass);
  return {resolve_on(rules, "m_pGameRules.m_bGamePaused"),
          resolve_on(rules, "m_pGameRules.m_tNextMidBossSpawnTime")};
}

SnapshotKeys SnapshotKeys::resolve(const ParserState& state, const SnapshotKinds& kinds) {
  SnapshotKeys out;
  // Ammo keys are resolved only when player rows are requested, and the map stays empty otherwise;
  // the other three key sets are resolved for every request whatever the kinds.
  if (kinds.player_ticks) out.ammo = resolve_ammo_keys(state);
  out.player = PtKeys::resolve(state);
  out.game_rules = GameRulesKeys::resolve(state);
  out.trooper = TkKeys::resolve(state);
  return out;
}

EntityClassSet snapshot_class_set(const SnapshotKinds& kinds, const AmmoKeys& ammo) {
  EntityClassSet out;
  if (kinds.player_ticks) {
    out.emplace(kPawnClass);
    out.emplace(kControllerClass);
    // Weapon classes come from the resolved ammo map, so an empty map adds none even when player
    // rows are requested.
    for (const auto& entry : ammo) out.emplace(entry.first);
  }
  if (kinds.world_ticks) out.emplace(kGameRulesClass);
  if (kinds.troopers) {
    out.emplace(kTrooperClass);
    out.emplace(kTrooperBossClass);
  }
  return out;
}

}  // namespace vesk::snapshots
