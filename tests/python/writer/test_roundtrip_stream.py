"""Whole demos through the decoder: entity lifecycles across ticks, string tables, the
"ActiveModifiers" set, events, seeks to full packets, both magics and compressed bodies."""

import pytest

from demo_writer import ACTIVE_MODIFIERS, MAGIC, TEST_MAGIC, Field, Scenario, Serializer, TableFormat
from demo_writer.proto import encode
from roundtrip import entity, fields, needs_dump, replay, table

pytestmark = needs_dump

A = Serializer("CRoundTripA", Field("m_iHealth", "int32"), Field("m_iMaxHealth", "int32"),
               Field("m_flSpeed", "float32", encoder="coord"))
B = Serializer("CRoundTripB", Field("m_nCount", "uint32"), Field("m_szName", "CUtlString"))


def test_entity_lifecycle(tmp_path):
    s = Scenario(classes=[A, B])
    s.baseline("CRoundTripA", {"m_iMaxHealth": 100, "m_iHealth": 100})
    a = s.create("CRoundTripA", {"m_iHealth": 80}, index=3)           # baseline plus delta
    b = s.create("CRoundTripB", {"m_nCount": 1}, index=4)
    s.at(1)
    s.update(a, {"m_flSpeed": 2.5})
    s.update(b, {"m_nCount": 2, "m_szName": "b"})
    s.at(2)
    s.leave(a)
    s.at(3)
    s.update(a, {"m_iHealth": 70})                                    # back in the stream
    s.at(4)
    s.delete(a)
    s.at(5)
    a2 = s.create("CRoundTripB", {"m_szName": "again"}, index=3)      # the slot, reused
    s.at(6)
    s.delete(a2)
    s.create("CRoundTripA", {}, index=3)                              # delete and create in one tick
    s.leave(b)
    r = replay(s.write(tmp_path / "life.dem"))
    assert r.ticks == [0, 1, 2, 3, 4, 5, 6]

    def look(tick, index):
        e = entity(r.at(tick), index)
        return None if e is None else (e["class"], e["serial"], e["active"])

    ka = {n: s.key("CRoundTripA", n) for n in ("m_iHealth", "m_iMaxHealth", "m_flSpeed")}
    kb = {n: s.key("CRoundTripB", n) for n in ("m_nCount", "m_szName")}
    assert fields(r.at(0), 3) == {ka["m_iHealth"]: 80, ka["m_iMaxHealth"]: 100}
    assert fields(r.at(1), 3) == {ka["m_iHealth"]: 80, ka["m_iMaxHealth"]: 100, ka["m_flSpeed"]: 2.5}
    assert fields(r.at(1), 4) == {kb["m_nCount"]: 2, kb["m_szName"]: b"b"}
    assert [look(t, 3) for t in range(7)] == [
        ("CRoundTripA", 1, True), ("CRoundTripA", 1, True), ("CRoundTripA", 1, False),
        ("CRoundTripA", 1, True), None, ("CRoundTripB", 2, True), ("CRoundTripA", 3, True)]
    assert fields(r.at(3), 3)[ka["m_iHealth"]] == 70
    assert fields(r.at(5), 3) == {kb["m_szName"]: b"again"}             # nothing of the old entity
    assert fields(r.at(6), 3) == {ka["m_iHealth"]: 100, ka["m_iMaxHealth"]: 100}
    assert look(6, 4) == ("CRoundTripB", 1, False)


def _bits(data: bytes, nbits: int) -> bytes:
    """Fixed-size user data as the decoder keeps it: the first nbits bits."""
    out = bytearray(data.ljust((nbits + 7) // 8, b"\0")[:(nbits + 7) // 8])
    if nbits % 8:
        out[-1] &= (1 << (nbits % 8)) - 1
    return bytes(out)


FORMATS = [
    ("variable, varint sizes", TableFormat(), lambda d: d),
    ("variable, 17-bit sizes", TableFormat(using_varint_bitcounts=False), lambda d: d),
    ("compressed values", TableFormat(flags=1, compress_user_data=True), lambda d: d),
    ("compressed bit without compression", TableFormat(flags=1), lambda d: d),
    ("compressed create stream", TableFormat(data_compressed=True), lambda d: d),
    ("fixed 4 bytes", TableFormat(user_data_fixed_size=True, user_data_size=4,
                                  user_data_size_bits=32), lambda d: _bits(d, 32)),
    ("fixed 17 bits", TableFormat(user_data_fixed_size=True, user_data_size=3,
                                  user_data_size_bits=17), lambda d: _bits(d, 17)),
]


@pytest.mark.parametrize("fmt, kept", [f[1:] for f in FORMATS], ids=[f[0] for f in FORMATS])
def test_string_tables(tmp_path, fmt, kept):
    s = Scenario(classes=[])
    s.add_table("userinfo", fmt)
    s.string_entry("userinfo", 0, "first", b"\x01\x02\x03\x04")
    s.string_entry("userinfo", 1, "second")
    s.string_entry("userinfo", 3, "fourth", b"\xaa\xbb\xcc\xdd" * 5)    # a gap at 2
    s.at(5)
    s.at(7)
    s.string_entry("userinfo", 1, None, b"\xff\xfe\xfd\xfc")              # data only
    s.string_entry("userinfo", 4, "fifth", b"")                           # appended, empty data
    s.at(9)
    s.string_entry("userinfo", 0, "renamed")                              # key only
    s.string_entry("userinfo", 10, "far", b"\x10\x20\x30\x40")            # far past the end
    r = replay(s.write(tmp_path / "tables.dem"))
    first = {0: ("first", kept(b"\x01\x02\x03\x04")), 1: ("second", None), 2: (None, None),
             3: ("fourth", kept(b"\xaa\xbb\xcc\xdd" * 5))}
    at7 = {**first, 1: ("second", kept(b"\xff\xfe\xfd\xfc")), 4: ("fifth", kept(b""))}
    at9 = {**at7, 0: ("renamed", first[0][1]), **{i: (None, None) for i in range(5, 10)},
           10: ("far", kept(b"\x10\x20\x30\x40"))}
    assert table(r.at(5), "userinfo") == first  # the sign-on's entries
    assert table(r.at(7), "userinfo") == at7
    assert table(r.at(9), "userinfo") == at9
    assert [t["name"] for t in r.at(9)["tables"]] == ["instancebaseline", ACTIVE_MODIFIERS, "userinfo"]


def test_modifiers(tmp_path):
    s = Scenario(classes=[A])
    s.modifier({"serial_number": 1, "modifier_subclass": 42, "parent": 2 | 1 << 14,
                "duration": 2.5, "creation_time": 1.25}, key="m1")
    s.at(5)
    s.modifier({"serial_number": 2, "modifier_subclass": 7, "string1": "burn",
                "vec1": {"x": 1.0, "y": -2.0, "z": 0.5}, "uint1": (1 << 64) - 1})
    s.modifier({"serial_number": 1, "stack_count": 3}, index=0)          # a delta of modifier 1
    s.at(8)
    s.modifier({"serial_number": 2, "entry_type": 2}, index=1)           # removal
    s.modifier(b"\xff", key="undecodable")                               # skipped by the set
    r = replay(s.write(tmp_path / "modifiers.dem"))
    one = {"serial_number": 1, "modifier_subclass": 42, "parent": 2 | 1 << 14, "duration": 2.5,
           "creation_time": 1.25}
    two = {"serial_number": 2, "modifier_subclass": 7, "string1": "burn",
           "vec1": {"x": 1.0, "y": -2.0, "z": 0.5}, "uint1": (1 << 64) - 1}
    assert r.at(5)["modifiers"] == {"1": {**one, "stack_count": 3}, "2": two}
    assert r.at(8)["modifiers"] == {"1": {**one, "stack_count": 3}}
    entries = table(r.at(8), ACTIVE_MODIFIERS)
    assert entries[0] == ("m1", encode("CModifierTableEntry", {"serial_number": 1, "stack_count": 3}))
    assert entries[2] == ("undecodable", b"\xff")


LEGACY_KEYS = [{"val_short": 2}, {"val_long": -3}, {"val_string": "gun"}, {"val_float": 1.5},
               {"val_bool": True}, {"val_uint64": (1 << 64) - 1}, {"val_byte": 255}]


def _demo(**options) -> Scenario:
    """Entities, tables, modifiers and messages over a few ticks, with full packets."""
    s = Scenario(**options)
    s.game_event_list({7: ("player_death", ["userid", "attacker", "weapon", "x", "headshot",
                                            "steamid", "byte"])})
    s.add_table("userinfo")
    s.baseline("CNPC_Trooper", {"m_iMaxHealth": 200})
    ctrl = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000001,
                                                 "m_PlayerDataGlobal.m_nHeroID": 6}, index=1)
    pawn = s.create("CCitadelPlayerPawn", {"m_iHealth": 600, "m_nCurrencies": [1, 2, 3, 4]})
    s.update(ctrl, {"m_hPawn": pawn.handle})
    s.string_entry("userinfo", 0, "0", b"\x01")
    s.modifier({"serial_number": 1, "modifier_subclass": 42, "parent": pawn.handle})
    s.at(10)
    trooper = s.create("CNPC_Trooper", {"m_iHealth": 150, "m_iLane": 2}, index=40)
    s.update(pawn, {"m_iHealth": 550, "m_angClientCamera": (10.0, 20.0, 0.0)})
    s.user_message(319, {"entindex_victim": pawn.index, "entindex_attacker": 40})
    s.full_packet()
    s.at(15)
    s.update(trooper, {"m_iHealth": 100})
    s.string_entry("userinfo", 1, "1", b"\x02\x03")
    s.modifier({"serial_number": 5, "modifier_subclass": 9, "parent": trooper.handle})
    s.legacy_event(7, LEGACY_KEYS)
    s.at(20)
    s.delete(trooper)
    # A whole entry: a seek rebuilds the set from the table, which keeps only the last value.
    s.modifier({"serial_number": 1, "modifier_subclass": 42, "parent": pawn.handle,
                "stack_count": 2}, index=0)
    s.user_message(346, {"winning_team": 2}, wrapped=False)
    s.user_message(999, b"\x08\x01")                                  # an id without a name
    s.full_packet()
    s.at(25)
    s.update(pawn, {"m_iHealth": 500})
    s.create("CNPC_Trooper", {"m_iLane": 3}, index=40)
    return s


def _comparable(state: dict) -> dict:
    return {k: v for k, v in state.items() if k != "events"}


def test_seek_matches_linear_replay(tmp_path):
    s = _demo()
    path = s.write(tmp_path / "seek.dem")
    linear = replay(path)
    assert [t for _, t in linear.full_packets] == [10, 20]
    assert linear.ticks == [0, 10, 15, 20, 25]
    # seek target -> the tick whose state it reaches (between ticks: the last one before)
    for target, tick in [(0, 0), (10, 10), (12, 10), (15, 15), (20, 20), (25, 25), (1000, 25)]:
        assert _comparable(replay(path, seek=target).states[0]) == _comparable(linear.at(tick)), target


VARIANTS = [
    ("PBDEMS2", dict(magic=MAGIC)),
    ("ZODOVI2", dict(magic=TEST_MAGIC)),
    ("PBDEMS2 compressed", dict(magic=MAGIC, compress=True)),
    ("ZODOVI2 compressed", dict(magic=TEST_MAGIC, compress=True)),
    ("spawn groups", dict(spawn_groups=True)),
    ("visibility bits", dict(pvs_bits=True)),
    ("sign-on at tick 0", dict(signon_tick=0)),
]


@pytest.mark.parametrize("options", [v[1] for v in VARIANTS], ids=[v[0] for v in VARIANTS])
def test_demo_variants(tmp_path, options):
    """Magics, compressed bodies and the other stream options change nothing decoded."""
    reference = replay(_demo().write(tmp_path / "reference.dem"))
    r = replay(_demo(**options).write(tmp_path / "variant.dem"))
    assert r.states == reference.states
    assert [t for _, t in r.full_packets] == [10, 20]


def test_events(tmp_path):
    s = _demo()
    types = [207, 319, 346, 999]
    r = replay(s.write(tmp_path / "events.dem"), events=types, scan=types)
    queued = [e for state in r.states for e in state["events"]]
    assert queued == r.scan
    assert [(e["tick"], e["type"], e["name"]) for e in queued] == [
        (10, 319, "k_EUserMsg_HeroKilled"), (15, 207, "player_death"),
        (20, 346, "k_EUserMsg_GameOver"), (20, 999, "UserMessage_999")]
    killed, death, over, unnamed = queued
    assert bytes.fromhex(killed["payload"]) == encode(
        "CCitadelUserMsgHeroKilled", {"entindex_victim": 2, "entindex_attacker": 40})
    assert bytes.fromhex(over["payload"]) == encode("CCitadelUserMessageGameOver", {"winning_team": 2})
    assert bytes.fromhex(unnamed["payload"]) == b"\x08\x01"
    assert bytes.fromhex(death["payload"]) == encode("CMsgSource1LegacyGameEvent",
                                                     eventid=7, keys=LEGACY_KEYS)
    assert death["keys"] == [["userid", "2"], ["attacker", "-3"], ["weapon", "gun"], ["x", "1.5"],
                             ["headshot", "true"], ["steamid", "18446744073709551615"],
                             ["byte", "255"]]


@pytest.mark.parametrize("count", [1, 2, 3, 4, 5, 8, 9, 16, 17, 33])
def test_class_id_widths(tmp_path, count):
    classes = [Serializer(f"CWidth{i:02d}", Field("m_n", "uint32")) for i in range(count)]
    s = Scenario(classes=classes)
    for i, c in enumerate(classes):
        s.create(c.name, {"m_n": i}, index=i + 1)
    state = replay(s.write(tmp_path / "widths.dem")).at(0)
    assert [(e["class"], e["class_id"]) for e in state["entities"]] == [
        (c.name, s.class_ids()[c.name]) for c in classes]
    assert [fields(state, i + 1) for i in range(count)] == [{s.key(c.name, "m_n"): i}
                                                            for i, c in enumerate(classes)]


def test_baseline_changes_and_extreme_identities(tmp_path):
    s = Scenario(classes=[A, B])
    s.baseline("CRoundTripA", {"m_iMaxHealth": 100})
    s.create("CRoundTripA", {}, index=16383, serial=(1 << 17) - 1)
    s.at(5)
    s.baseline("CRoundTripA", {"m_iMaxHealth": 250, "m_flSpeed": 1.5})  # a new baseline mid-game
    s.create("CRoundTripA", {"m_iHealth": 1}, index=0, serial=0)
    r = replay(s.write(tmp_path / "baseline.dem"))
    k = {n: s.key("CRoundTripA", n) for n in ("m_iHealth", "m_iMaxHealth", "m_flSpeed")}
    assert entity(r.at(5), 16383)["serial"] == (1 << 17) - 1
    assert fields(r.at(5), 16383) == {k["m_iMaxHealth"]: 100}            # created before
    assert fields(r.at(5), 0) == {k["m_iHealth"]: 1, k["m_iMaxHealth"]: 250, k["m_flSpeed"]: 1.5}
