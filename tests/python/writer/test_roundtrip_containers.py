"""Structs, pointers, fixed arrays, dynamic arrays and arrays of structs: the writer's names
resolve to the decoder's FieldKeys, and the values land there."""

import pytest

from demo_writer import Field, Scenario, Serializer, field_key
from demo_writer.field_types import decoded_value
from demo_writer.game_classes import GAME_CLASSES, position
from roundtrip import fields, kinds, needs_dump, replay

pytestmark = needs_dump

ITEM = Serializer("CRoundTripItem", Field("m_nId", "uint32"), Field("m_flValue", "float32"))
INNER = Serializer("CRoundTripInner", Field("m_nDepth", "int32"),
                   Field("m_vecItems", "CUtlVectorEmbeddedNetworkVar< CRoundTripItem >", ITEM))
CONTAINERS = Serializer(
    "CRoundTripContainers",
    Field("m_nFixed", "int32[4]"),
    Field("m_vecInts", "CUtlVector< int32 >"),
    Field("m_vecNames", "CNetworkUtlVectorBase< CUtlSymbolLarge >"),
    Field("m_vecAngles", "CUtlVector< QAngle >", bit_count=10),
    Field("m_Inner", "CRoundTripInner", INNER),
    Field("m_pInner", "CRoundTripInner*", INNER),
    Field("m_Items", "CRoundTripItem[3]", ITEM),
)

CASES = [
    # id, values written, {dotted name: value as written there (array lengths as counts)}
    ("fixed array", {"m_nFixed": [1, -2, 3, 4]},
     {"m_nFixed.0": 1, "m_nFixed.1": -2, "m_nFixed.3": 4}),
    ("dynamic array", {"m_vecInts": [5, -6, 7]},
     {"m_vecInts": 3, "m_vecInts.0": 5, "m_vecInts.2": 7}),
    ("dynamic string array", {"m_vecNames": ["a", "bc"]},
     {"m_vecNames": 2, "m_vecNames.0": "a", "m_vecNames.1": "bc"}),
    ("dynamic angle array", {"m_vecAngles": [(90.0, 180.0, 45.0)]},
     {"m_vecAngles": 1, "m_vecAngles.0": (90.0, 180.0, 45.0)}),
    ("struct", {"m_Inner.m_nDepth": -9}, {"m_Inner.m_nDepth": -9}),
    ("array of structs", {"m_Inner.m_vecItems": [{"m_nId": 4, "m_flValue": 0.5},
                                                 {"m_nId": 8}]},
     {"m_Inner.m_vecItems": 2, "m_Inner.m_vecItems.0.m_nId": 4,
      "m_Inner.m_vecItems.0.m_flValue": 0.5, "m_Inner.m_vecItems.1.m_nId": 8}),
    ("pointer", {"m_pInner.m_nDepth": 3, "m_pInner.m_vecItems": [{"m_nId": 1}]},
     {"m_pInner": True, "m_pInner.m_nDepth": 3, "m_pInner.m_vecItems.0.m_nId": 1}),
    ("fixed array of structs", {"m_Items.2.m_nId": 11, "m_Items.0.m_flValue": -1.0},
     {"m_Items.2.m_nId": 11, "m_Items.0.m_flValue": -1.0}),
]


@pytest.mark.parametrize("written, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_container_round_trips(tmp_path, written, expected):
    s = Scenario(classes=[CONTAINERS])
    s.create("CRoundTripContainers", written, index=9)
    got = fields(replay(s.write(tmp_path / "containers.dem")).at(0), 9)
    for name, v in expected.items():
        key = s.key("CRoundTripContainers", name)
        assert key in got, f"{name} (key {key:#x}) not decoded; decoded keys {sorted(map(hex, got))}"
        assert got[key] == s.expected("CRoundTripContainers", name, v), name


def test_game_classes_round_trip(tmp_path):
    """The ready-made classes, with their nested components and cell positions."""
    s = Scenario(classes=GAME_CLASSES)
    values = {
        "CCitadelPlayerController": {"m_iszPlayerName": "Haze", "m_steamID": 76561198000000001,
                                     "m_iTeamNum": 2, "m_PlayerDataGlobal.m_nHeroID": 13,
                                     "m_PlayerDataGlobal.m_flHealthRegen": 2.5,
                                     "m_PlayerDataGlobal.m_vecAbilityUpgradeState": [
                                         {"m_ItemID": 123456789, "m_nUpgradeInfo": 2}]},
        "CCitadelPlayerPawn": {"m_iHealth": 600, "m_nCurrencies": [100, 0, 3, 4],
                               "m_angClientCamera": (10.0, 20.0, 0.0),
                               "m_sInCombat.m_flEndTime": 12.5,
                               **position(-1234.5, 567.25, 128.0)},
        "CCitadelGameRulesProxy": {"m_pGameRules.m_eGameMode": 1,
                                   "m_pGameRules.m_vKothCashInCurrentLocation": (1.0, 2.0, 3.0),
                                   "m_pGameRules.m_tStreetBrawl.m_iRound": 3},
    }
    indices = {name: s.create(name, v).index for name, v in values.items()}
    state = replay(s.write(tmp_path / "game.dem")).at(0)
    for class_name, written in values.items():
        got = fields(state, indices[class_name])
        sent = s._paths(class_name, written)
        assert set(got) == {field_key(p) for p in sent}, class_name
        for path, v in sent.items():
            node, _ = s.layout(class_name).walk(path)
            assert got[field_key(path)] == decoded_value(node.decoder, v, s.ctx), (class_name, path)
    assert kinds(state, indices["CCitadelGameRulesProxy"])[
        s.key("CCitadelGameRulesProxy", "m_pGameRules")] == "Bool"

