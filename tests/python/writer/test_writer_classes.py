import pytest

from demo_writer import Field as F
from demo_writer import Layout, Scenario
from demo_writer import Serializer as S
from demo_writer.game_classes import GAME_CLASSES

POSITION = [f"CBodyComponent.m_skeletonInstance.m_vecOrigin.{n}"
            for n in ("m_cellX", "m_cellY", "m_cellZ", "m_vecX", "m_vecY", "m_vecZ")]
PAWN = POSITION + [
    "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID", "m_angClientCamera", "m_bInRegenerationZone",
    "m_bInItemShopZone", "m_flDeathTime", "m_flLastSpawnTime", "m_flRespawnTime", "m_iHealth",
    "m_iMaxHealth", "m_lifeState", "m_nCurrencies.m_nCurrencies",
    "m_nSpentCurrencies.m_nSpentCurrencies", "m_timeRevealedOnMinimapByNPC", "m_unHeroBuildID",
] + [f"{s}.{t}" for s in ("m_sInCombat", "m_sPlayerDamageDealt", "m_sPlayerDamageTaken")
     for t in ("m_flEndTime", "m_flLastDamageTime", "m_flStartTime")]
CONTROLLER = ["m_steamID", "m_hPawn", "m_hHeroPawn", "m_nTickBase", "m_iszPlayerName", "m_iTeamNum",
              "m_nOriginalLaneAssignment", "m_PlayerDataGlobal.m_vecStatViewerModifierValues"] + [
    f"m_PlayerDataGlobal.{n}" for n in (
        "m_nHeroID m_iHealthMax m_bAlive m_bHasRebirth m_bHasRejuvenator m_bUltimateTrained "
        "m_flHealthRegen m_flUltimateCooldownEnd m_flUltimateCooldownStart m_iAPNetWorth "
        "m_iGoldNetWorth m_iDenies m_iHeroDamage m_iHeroHealing m_iObjectiveDamage m_iSelfHealing "
        "m_iKillStreak m_iLastHits m_iLevel m_iPlayerKills m_iDeaths m_iPlayerAssists "
        "m_unPackedRank").split()] + [
    f"m_PlayerDataGlobal.m_vecAbilityUpgradeState.{i:04}.{n}" for i in range(8)
    for n in ("m_ItemID", "m_nUpgradeInfo")] + [
    f"m_PlayerDataGlobal.m_vecStatViewerModifierValues.{i}.{n}" for i in range(20)
    for n in ("m_eValType", "m_flValue")]
GAME_RULES = [f"m_pGameRules.{n}" for n in (
    "m_eGameMode m_unMatchID m_bGamePaused m_nTotalPausedTicks m_tNextMidBossSpawnTime "
    "m_timeKothCashInStarted m_nKothScoringTeam m_vKothCashInCurrentLocation").split()] + [
    f"m_pGameRules.m_tStreetBrawl.{n}" for n in (
        "m_iRound m_eStreetBrawlState m_iTeamAmberScore m_iTeamSapphireScore m_iLastBuyCountDown "
        "m_flNextStateTime m_flStreetBrawlStateStartTime m_flStreetBrawlTotalNonCombatTime").split()]
NPC = POSITION + ["m_iHealth", "m_iMaxHealth", "m_iTeamNum"]
ABILITY = ["m_nSubclassID", "m_eAbilitySlot", "m_flCooldownStart", "m_flCooldownEnd",
           "m_iRemainingCharges", "m_flChargeRechargeStart", "m_flChargeRechargeEnd", "m_hOwnerEntity"]

READ_NAMES = {
    "CCitadelPlayerPawn": PAWN,
    "CCitadelPlayerController": CONTROLLER,
    "CCitadelGameRulesProxy": GAME_RULES,
    "CNPC_Trooper": NPC + ["m_iLane", "m_lifeState"],
    "CNPC_TrooperBoss": NPC + ["m_iLane", "m_lifeState"],
    "CNPC_TrooperNeutral": NPC + ["m_lifeState"],
    "CNPC_Boss_Tier2": NPC + ["m_iLane"],
    "CNPC_Boss_Tier3": NPC + ["m_iLane", "m_ePhase"],
    "CNPC_BarrackBoss": NPC + ["m_iLane"],
    "CNPC_MidBoss": NPC + ["m_iLane"],
    "CCitadel_Destroyable_Building": NPC,
    "CCitadel_BreakableProp": POSITION + ["m_nSubclassID", "m_iTeamNum"],
    "CNPC_Neutral_SinnersSacrifice": NPC,
    "CNPC_Neutral_SinnersSacrifice_Hideout": NPC,
    "CCitadelIdolReturnTrigger": POSITION + ["m_bDisabled", "m_iTeamNum"],
    "CCitadel_Ability_Dash": ABILITY,
    "CCitadel_Ability_PrimaryWeapon": ABILITY + ["m_flAmmoFrac"],
}
LAYOUTS = {c.name: Layout(c) for c in GAME_CLASSES}


@pytest.mark.parametrize("class_name, name", [(c, n) for c, names in READ_NAMES.items() for n in names])
def test_read_names_resolve(class_name, name):
    path = LAYOUTS[class_name].resolve(name)
    assert path is not None
    LAYOUTS[class_name].walk(path)


@pytest.mark.parametrize("class_name, name, kind", [
    ("CCitadelPlayerController", "m_steamID", "U64Fixed64"),
    ("CCitadelPlayerController", "m_iszPlayerName", "String"),
    ("CCitadelPlayerController", "m_PlayerDataGlobal.m_vecAbilityUpgradeState.2.m_nUpgradeInfo", "I64"),
    ("CCitadelPlayerController", "m_PlayerDataGlobal.m_vecStatViewerModifierValues", "U64"),
    ("CCitadelPlayerPawn", "m_angClientCamera", "QAnglePreciseRaw"),
    ("CCitadelPlayerPawn", "m_nCurrencies.m_nCurrencies", "I64"),
    ("CCitadelPlayerPawn", "CBodyComponent", "Bool"),
    ("CCitadelPlayerPawn", "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecX", "F32Quantized"),
    ("CCitadelPlayerPawn", "m_flDeathTime", "F32NoScale"),
    ("CCitadelGameRulesProxy", "m_pGameRules", "Bool"),
    ("CCitadelGameRulesProxy", "m_pGameRules.m_vKothCashInCurrentLocation", "Vector3"),
])
def test_decoder_kinds(class_name, name, kind):
    node, _ = LAYOUTS[class_name].walk(LAYOUTS[class_name].resolve(name))
    assert node.decoder.kind == kind


TOY = S("CToy",
        F("m_a", "int32", send_node="m_node.m_sub"),
        F("m_list", "CNetworkUtlVectorBase< uint32 >"),
        F("m_arr", "int16[3]"),
        F("m_ptr", "CToyPart*", S("CToyPart", F("m_x", "float32"))),
        F("m_items", "CUtlVectorEmbeddedNetworkVar< Item_t >", S("Item_t", F("m_id", "uint32"))))


@pytest.mark.parametrize("name, path", [
    ("m_node.m_sub.m_a", (0,)),
    ("m_a", None),  # the send node's pieces come first
    ("m_list", (1,)),
    ("m_list.3", (1, 3)),
    ("m_list.+3", (1, 3)),
    ("m_list.-1", None),
    ("m_list.", None),
    ("m_list.x", None),
    ("m_arr.m_arr", (2, 0)),  # the array's name twice: element 0
    ("m_arr.2", (2, 2)),  # the writer's element form
    ("m_ptr", (3,)),
    ("m_ptr.m_x", (3, 0)),
    ("m_items.0007.m_id", (4, 7, 0)),
    ("m_missing", None),
])
def test_name_resolution(name, path):
    assert Layout(TOY).resolve(name) == path


def test_fields_by_value_shape():
    s = Scenario([TOY])
    paths = s._paths("CToy", {"m_list": [5, 6], "m_ptr.m_x": 1.5, "m_arr": [1, 2, 3],
                              "m_items": [{"m_id": 9}]})
    assert paths == {(1,): 2, (1, 0): 5, (1, 1): 6, (3,): True, (3, 0): 1.5,
                     (2, 0): 1, (2, 1): 2, (2, 2): 3, (4,): 1, (4, 0, 0): 9}
    assert s.expected("CToy", "m_ptr.m_x", 0.1) != 0.1  # a 32-bit float comes back


def test_unknown_names_are_refused():
    with pytest.raises(KeyError):
        Scenario().create("CCitadelPlayerPawn", {"m_iHealthh": 1})
    with pytest.raises(KeyError):
        Scenario().create("CNoSuchClass")


@pytest.mark.parametrize("world", [(0.0, 0.0, 0.0), (-7560.0, 100.25, 512.0), (16000.5, -16383.0, 1.0)])
def test_position_fields(world):
    from demo_writer.game_classes import position
    from demo_writer.numeric import f32
    s = Scenario()
    fields = position(*world)
    for axis, v in zip("XYZ", world):
        cell = fields[f"CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cell{axis}"]
        offset = s.expected("CCitadelPlayerPawn",
                            f"CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vec{axis}",
                            fields[f"CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vec{axis}"])
        decoded = f32(offset + f32(f32(f32(cell) * 512.0) + -16384.0))
        assert decoded == pytest.approx(v, abs=512 / 32767)
