"""Ready-made descriptions of the game classes that the datasets and snapshots read.

Field names are spelled as the readers spell their dotted names; the type texts, encoders and
quantizer numbers are plausible engine choices (integers as int32/uint*, times as GameTime_t,
positions as cell plus quantized offset), picked so that every reader gets the value kind it
expects. Field objects are shared between classes the way recorded send tables share field
definitions.
"""

from .serializers import Field as F
from .serializers import Serializer as S


def _fields(spec: str, type_text: str) -> list[F]:
    return [F(name, type_text) for name in spec.split()]


# Shared fields.
HEALTH, MAX_HEALTH = F("m_iHealth", "int32"), F("m_iMaxHealth", "int32")
TEAM, LANE, LIFE_STATE = F("m_iTeamNum", "uint8"), F("m_iLane", "int32"), F("m_lifeState", "uint8")
OWNER = F("m_hOwnerEntity", "CHandle< CBaseEntity >")
SUBCLASS_ID = F("m_nSubclassID", "CUtlStringToken")

# Position: a cell per axis plus an offset inside the 512-unit cell.
ORIGIN = S("CNetworkOriginCellCoordQuantizedVector",
           *[F(f"m_cell{a}", "uint16", bit_count=10) for a in "XYZ"],
           *[F(f"m_vec{a}", "CNetworkedQuantizedFloat", bit_count=15, low=0.0, high=512.0)
             for a in "XYZ"])
SKELETON = S("CSkeletonInstance", F("m_vecOrigin", "CNetworkOriginCellCoordQuantizedVector", ORIGIN))
BODY = F("CBodyComponent", "CBodyComponent",
         S("CBodyComponentBaseAnimGraph", F("m_skeletonInstance", "CSkeletonInstance", SKELETON)))

ORIGIN_PREFIX = "CBodyComponent.m_skeletonInstance.m_vecOrigin"
CELL_SIZE, WORLD_OFFSET = 512, 16384


def position(x: float, y: float, z: float) -> dict:
    """The six origin fields that put an entity at world (x, y, z): a cell per axis and the
    offset inside it (world = cell * 512 - 16384 + offset)."""
    out = {}
    for axis, v in zip("XYZ", (x, y, z)):
        cell = int((v + WORLD_OFFSET) // CELL_SIZE)
        out[f"{ORIGIN_PREFIX}.m_cell{axis}"] = cell
        out[f"{ORIGIN_PREFIX}.m_vec{axis}"] = v + WORLD_OFFSET - cell * CELL_SIZE
    return out


PAWN_HERO = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"


def twelve_heroes(s) -> list[tuple]:
    """The start of a twelve-player match at the scenario's current tick: controllers 1-12 (steam
    ids from 76561198000000000, level 1), each owning pawn 20-31 with hero 1-12 and 600 of 600
    health at the origin. Returns the (controller, pawn) pairs."""
    pairs = []
    for i in range(12):
        ctrl = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000000 + i,
                                                     "m_PlayerDataGlobal.m_iLevel": 1}, index=1 + i)
        pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 1 + i, "m_iHealth": 600, "m_iMaxHealth": 600,
                                               **position(0.0, 0.0, 0.0)}, index=20 + i)
        s.update(ctrl, {"m_hPawn": pawn.handle})
        pairs.append((ctrl, pawn))
    return pairs


COMBAT_STATE = S("STimedCombatState", *_fields("m_flStartTime m_flEndTime m_flLastDamageTime", "GameTime_t"))

ABILITY_UPGRADE_STATE = S("AbilityUpgradeState_t", F("m_ItemID", "AbilityID_t"),
                          F("m_nUpgradeInfo", "int32"))
STAT_VIEWER_VALUE = S("StatViewerModifierValues_t", F("m_eValType", "EModifierValue"),
                      F("m_flValue", "float32"), F("m_SourceModifierID", "uint32"))
ABILITY_IDS = "CNetworkUtlVectorBase< AbilityID_t >"
DYNAMIC_ABILITY_VALUE = S("DynamicAbilityValues_t", F("m_SourceAbilityID", "AbilityID_t"),
                          F("m_eValType", "EModifierValue"), F("m_flValue", "float32"),
                          F("m_vecImbuedAbilities", ABILITY_IDS))
IMBUEMENT = S("ImbuementData_t", F("m_SourceItemID", "AbilityID_t"), F("m_vecImbuedAbilities", ABILITY_IDS))
PLAYER_DATA_GLOBAL = S(
    "PlayerDataGlobal_t",
    F("m_nHeroID", "HeroID_t"),
    *_fields("m_iLevel m_iHealthMax m_iAPNetWorth m_iGoldNetWorth m_iDenies m_iHeroDamage "
             "m_iHeroHealing m_iObjectiveDamage m_iSelfHealing m_iKillStreak m_iLastHits "
             "m_iPlayerKills m_iDeaths m_iPlayerAssists", "int32"),
    *_fields("m_bAlive m_bHasRebirth m_bHasRejuvenator m_bUltimateTrained", "bool"),
    F("m_flHealthRegen", "float32"),
    *_fields("m_flUltimateCooldownStart m_flUltimateCooldownEnd", "GameTime_t"),
    F("m_unPackedRank", "uint32"),
    F("m_vecAbilityUpgradeState", "CUtlVectorEmbeddedNetworkVar< AbilityUpgradeState_t >",
      ABILITY_UPGRADE_STATE),
    F("m_vecStatViewerModifierValues", "CUtlVectorEmbeddedNetworkVar< StatViewerModifierValues_t >",
      STAT_VIEWER_VALUE),
    # What the stat calculations read besides: purchased items, dynamic ability values, imbuements.
    F("m_vecUpgrades", ABILITY_IDS),
    F("m_vecDynamicAbilityValues", "CUtlVectorEmbeddedNetworkVar< DynamicAbilityValues_t >",
      DYNAMIC_ABILITY_VALUE),
    F("m_vecImbuements", "CUtlVectorEmbeddedNetworkVar< ImbuementData_t >", IMBUEMENT),
)

PLAYER_CONTROLLER = S(
    "CCitadelPlayerController",
    F("m_iszPlayerName", "char[128]"),
    F("m_steamID", "uint64", encoder="fixed64"),
    TEAM,
    F("m_hPawn", "CHandle< CBasePlayerPawn >"),
    F("m_hHeroPawn", "CHandle< CCitadelPlayerPawn >"),
    F("m_nTickBase", "uint32"),
    F("m_nOriginalLaneAssignment", "int32"),
    F("m_PlayerDataGlobal", "PlayerDataGlobal_t", PLAYER_DATA_GLOBAL),
)

PLAYER_PAWN = S(
    "CCitadelPlayerPawn",
    BODY, HEALTH, MAX_HEALTH, TEAM, LIFE_STATE,
    F("m_CCitadelHeroComponent", "CCitadelHeroComponent",
      S("CCitadelHeroComponent", F("m_spawnedHero", "CCitadelSpawnedHero",
                                   S("CCitadelSpawnedHero", F("m_nHeroID", "HeroID_t"))))),
    F("m_angClientCamera", "QAngle", encoder="qangle_precise"),
    *_fields("m_bInRegenerationZone m_bInItemShopZone", "bool"),
    *_fields("m_flDeathTime m_flLastSpawnTime m_flRespawnTime m_timeRevealedOnMinimapByNPC",
             "GameTime_t"),
    F("m_nCurrencies", "int32[4]"),
    F("m_nSpentCurrencies", "int32[4]"),
    *[F(name, "STimedCombatState", COMBAT_STATE)
      for name in ("m_sInCombat", "m_sPlayerDamageDealt", "m_sPlayerDamageTaken")],
    F("m_unHeroBuildID", "uint32"),
    F("m_CCitadelAbilityComponent", "CCitadelAbilityComponent",
      S("CCitadelAbilityComponent",
        F("m_vecAbilities", "CNetworkUtlVectorBase< CHandle< CCitadelBaseAbility > >"))),
)

STREET_BRAWL = S(
    "CCitadelStreetBrawl",
    *_fields("m_iRound m_iTeamAmberScore m_iTeamSapphireScore m_iLastBuyCountDown", "int32"),
    F("m_eStreetBrawlState", "EStreetBrawlState"),
    *_fields("m_flNextStateTime m_flStreetBrawlStateStartTime", "GameTime_t"),
    F("m_flStreetBrawlTotalNonCombatTime", "float32"),
)
GAME_RULES_PROXY = S("CCitadelGameRulesProxy", F("m_pGameRules", "CCitadelGameRules*", S(
    "CCitadelGameRules",
    F("m_eGameMode", "ECitadelGameMode"),
    F("m_unMatchID", "uint64"),
    F("m_bGamePaused", "bool"),
    F("m_nTotalPausedTicks", "int32"),
    *_fields("m_tNextMidBossSpawnTime m_timeKothCashInStarted", "GameTime_t"),
    F("m_nKothScoringTeam", "int32"),
    F("m_vKothCashInCurrentLocation", "Vector"),
    F("m_tStreetBrawl", "CCitadelStreetBrawl", STREET_BRAWL),
    F("m_flGameStartTime", "GameTime_t"),
)))

TROOPER = S("CNPC_Trooper", BODY, HEALTH, MAX_HEALTH, TEAM, LANE, LIFE_STATE)
TROOPER_BOSS = S("CNPC_TrooperBoss", BODY, HEALTH, MAX_HEALTH, TEAM, LANE, LIFE_STATE)
TROOPER_NEUTRAL = S("CNPC_TrooperNeutral", BODY, HEALTH, MAX_HEALTH, TEAM, LIFE_STATE)

BOSS_TIER2 = S("CNPC_Boss_Tier2", BODY, HEALTH, MAX_HEALTH, TEAM, LANE)
BOSS_TIER3 = S("CNPC_Boss_Tier3", BODY, HEALTH, MAX_HEALTH, TEAM, LANE, F("m_ePhase", "EPatronPhase"))
BARRACK_BOSS = S("CNPC_BarrackBoss", BODY, HEALTH, MAX_HEALTH, TEAM, LANE)
MID_BOSS = S("CNPC_MidBoss", BODY, HEALTH, MAX_HEALTH, TEAM, LANE)
SHRINE = S("CCitadel_Destroyable_Building", BODY, HEALTH, MAX_HEALTH, TEAM)

BREAKABLE_PROP = S("CCitadel_BreakableProp", BODY, SUBCLASS_ID, TEAM)
SINNERS_SACRIFICE = S("CNPC_Neutral_SinnersSacrifice", BODY, HEALTH, MAX_HEALTH, TEAM)
SINNERS_SACRIFICE_HIDEOUT = S("CNPC_Neutral_SinnersSacrifice_Hideout", BODY, HEALTH, MAX_HEALTH, TEAM)
IDOL_RETURN_TRIGGER = S("CCitadelIdolReturnTrigger", BODY, F("m_bDisabled", "bool"), TEAM)
KOTH_SPAWNER = S("CCitadelItemKothSpawner", BODY, TEAM)

_ABILITY_FIELDS = [
    SUBCLASS_ID, F("m_eAbilitySlot", "EAbilitySlots_t"),
    *_fields("m_flCooldownStart m_flCooldownEnd m_flChargeRechargeStart m_flChargeRechargeEnd",
             "GameTime_t"),
    F("m_iRemainingCharges", "int32"), OWNER,
]
AMMO_FRACTION = F("m_flAmmoFrac", "float32")
MAX_CHARGES = F("m_iMaxAbilityCharges", "int32")


def ability_class(name: str, weapon: bool = False) -> S:
    """An ability class (its name should contain "Ability"); a weapon also has the ammunition
    fraction that the snapshot weapons scan reads."""
    return S(name, *_ABILITY_FIELDS, *([AMMO_FRACTION] if weapon else []), MAX_CHARGES)


# Example ability classes; recordings have one class per ability, these names are our own.
ABILITY = ability_class("CCitadel_Ability_Dash")
WEAPON = ability_class("CCitadel_Ability_PrimaryWeapon", weapon=True)

GAME_CLASSES = [
    PLAYER_CONTROLLER, PLAYER_PAWN, GAME_RULES_PROXY, TROOPER, TROOPER_BOSS, TROOPER_NEUTRAL,
    BOSS_TIER2, BOSS_TIER3, BARRACK_BOSS, MID_BOSS, SHRINE, BREAKABLE_PROP, SINNERS_SACRIFICE,
    SINNERS_SACRIFICE_HIDEOUT, IDOL_RETURN_TRIGGER, KOTH_SPAWNER, ABILITY, WEAPON,
]
