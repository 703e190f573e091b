"""`Demo._player_states`: argument checks, catalog errors, the frame on written demos whose pawns'
masks change over ticks (every tick and chosen ticks alike), and the frame on the recordings."""

import inspect
import json
import os
import shutil
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import Field as F
from demo_writer import Scenario
from demo_writer import Serializer as S
from demo_writer.container import DemoFile
from demo_writer.game_classes import PLAYER_PAWN
from demo_writer.proto import encode
from demo_writer.schema import (DEM_CLASS_INFO, DEM_FILE_HEADER, DEM_FILE_INFO, DEM_SEND_TABLES,
                                DEM_SIGNON_PACKET)
from demo_writer.serializers import send_tables

REPO = Path(__file__).resolve().parents[3]
CATALOG = REPO / "tests" / "data" / "catalog"
DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", REPO / ".." / "shared" / "demos"))

SCHEMA = {
    "tick": pl.Int32, "steam_id": pl.UInt64, "hero_id": pl.Int64,
    "states": pl.List(pl.String), "unknown_states": pl.List(pl.UInt32),
    "enabled_states": pl.List(pl.String), "unknown_enabled_states": pl.List(pl.UInt32),
    "disabled_states": pl.List(pl.String), "unknown_disabled_states": pl.List(pl.UInt32),
}
# The synthetic catalog names bits 0, 1, 5, 17, 18 and 33 (IN_SHOP).
INVULNERABLE, STUNNED, SILENCED, SPRINTING = 1 << 0, 1 << 1, 1 << 5, 1 << 17

PREDICTED, ENABLED, DISABLED = (f"m_pModifierProp.{m}" for m in (
    "m_bvEnabledPredictedStateMask", "m_bvEnabledStateMask", "m_bvDisabledStateMask"))
MODIFIER_PROP = S("CModifierProperty", *(F(name.split(".")[1], "uint32[2]") for name in (PREDICTED, ENABLED, DISABLED)))
PAWN = S("CCitadelPlayerPawn", *PLAYER_PAWN.fields, F("m_pModifierProp", "CModifierProperty*", MODIFIER_PROP))

STEAM_A, STEAM_B = 76561198000000001, 76561198000000002


def masks(predicted=(0, 0), enabled=(0, 0), disabled=(0, 0)):
    return {PREDICTED: list(predicted), ENABLED: list(enabled), DISABLED: list(disabled)}


def scenario(**options):
    s = Scenario(**options)
    s.add_class(PAWN)
    return s


def match(full_packets=False, **options):
    """Two players whose pawns' masks change over ticks 10 to 40, a controller without a hero and
    one whose pawn is not yet there; a full packet after tick 20 when asked."""
    s = scenario(**options)
    s.at(10)
    pawn_a = s.create("CCitadelPlayerPawn", masks(enabled=(STUNNED, 0)), index=20)
    pawn_b = s.create("CCitadelPlayerPawn", masks(), index=21)
    s.create("CCitadelPlayerController", {"m_steamID": STEAM_A, "m_PlayerDataGlobal.m_nHeroID": 6,
                                          "m_hHeroPawn": pawn_a.handle}, index=1)
    s.create("CCitadelPlayerController", {"m_steamID": STEAM_B, "m_PlayerDataGlobal.m_nHeroID": 7,
                                          "m_hHeroPawn": pawn_b.handle}, index=2)
    s.create("CCitadelPlayerController", {"m_steamID": 5, "m_PlayerDataGlobal.m_nHeroID": 0}, index=3)
    late = s.create("CCitadelPlayerController", {"m_PlayerDataGlobal.m_nHeroID": 8,
                                                 "m_hHeroPawn": (2 << 14) | 22}, index=4)
    s.at(20)
    s.update(pawn_a, masks(predicted=(SILENCED | 1 << 2, 0), enabled=(STUNNED | SILENCED, 1 << 3),
                           disabled=(SPRINTING, 1 << 31)))
    if full_packets:
        s.full_packet()
    s.at(30)
    s.update(pawn_b, masks(enabled=(INVULNERABLE, 1 << 1)))  # bit 33: word 1; "V" sorts before "_"
    s.create("CCitadelPlayerPawn", masks(disabled=(STUNNED, 0)), index=22, serial=2)
    s.update(late, {"m_steamID": 0})
    s.at(40)
    s.update(pawn_a, masks())
    return s


def open_demo(tmp_path, s, name="states.dem"):
    return _vesk.Demo(str(s.write(tmp_path / name)), preload=False)


def rows(frame):
    return [tuple(row) for row in frame.iter_rows()]


NONE = ([], [])
EXPECTED = {
    10: [(STEAM_A, 6, NONE, (["STUNNED"], []), NONE), (STEAM_B, 7, NONE, NONE, NONE),
         (None, 8, None, None, None)],
    20: [(STEAM_A, 6, (["SILENCED"], [2]), (["SILENCED", "STUNNED"], [35]), (["SPRINTING"], [63])),
         (STEAM_B, 7, NONE, NONE, NONE), (None, 8, None, None, None)],
    30: [(STEAM_A, 6, (["SILENCED"], [2]), (["SILENCED", "STUNNED"], [35]), (["SPRINTING"], [63])),
         (STEAM_B, 7, NONE, (["INVULNERABLE", "IN_SHOP"], []), NONE), (None, 8, NONE, NONE, (["STUNNED"], []))],
    40: [(STEAM_A, 6, NONE, NONE, NONE), (STEAM_B, 7, NONE, (["INVULNERABLE", "IN_SHOP"], []), NONE),
         (None, 8, NONE, NONE, (["STUNNED"], []))],
}


def expected_rows(ticks, steam_ids=None):
    out = []
    for tick in ticks:
        for steam_id, hero, *states in EXPECTED[tick]:
            if steam_ids is not None and steam_id not in steam_ids:
                continue
            flat = []
            for mask in states:
                flat += [None, None] if mask is None else list(mask)
            out.append((tick, steam_id, hero, *flat))
    return out


# --- the frame on written demos -------------------------------------------------------------------

@pytest.mark.parametrize("options", [{}, {"compress": True}, {"full_packets": True}],
                         ids=["plain", "compressed", "full packets"])
def test_every_tick_and_chosen_ticks(tmp_path, options):
    demo = open_demo(tmp_path, match(**options))
    every = demo._player_states(CATALOG)
    assert every.schema == pl.Schema(SCHEMA)
    assert rows(every) == expected_rows([10, 20, 30, 40])

    for ticks in ([30], [40, 20, 20], [10, 20, 30, 40], [30, 40]):
        chosen = demo._player_states(str(CATALOG), ticks=ticks)
        assert chosen.schema == pl.Schema(SCHEMA)
        assert rows(chosen) == expected_rows(sorted(set(ticks))), ticks
        assert rows(chosen) == rows(every.filter(pl.col("tick").is_in(ticks)))


def test_steam_id_selection(tmp_path):
    demo = open_demo(tmp_path, match())
    assert rows(demo._player_states(CATALOG, steam_ids=[STEAM_B])) == expected_rows([10, 20, 30, 40], {STEAM_B})
    assert rows(demo._player_states(CATALOG, ticks=[20], steam_ids=(STEAM_A, STEAM_A, 99))) == \
        expected_rows([20], {STEAM_A})


@pytest.mark.parametrize("kwargs", [{"ticks": []}, {"steam_ids": []}, {"ticks": [20], "steam_ids": []}],
                         ids=["no ticks", "no players", "tick and no players"])
def test_empty_selections_give_the_typed_empty_frame(tmp_path, kwargs):
    frame = open_demo(tmp_path, match())._player_states(CATALOG, **kwargs)
    assert frame.schema == pl.Schema(SCHEMA)
    assert frame.height == 0


def test_pawn_without_masks_gives_nulls(tmp_path):
    s = Scenario()  # the ready-made pawn has no modifier property
    s.at(5)
    pawn = s.create("CCitadelPlayerPawn", {})
    s.create("CCitadelPlayerController", {"m_steamID": STEAM_A, "m_PlayerDataGlobal.m_nHeroID": 6,
                                          "m_hHeroPawn": pawn.handle})
    assert rows(open_demo(tmp_path, s)._player_states(CATALOG)) == [(5, STEAM_A, 6) + (None,) * 6]


# --- errors ---------------------------------------------------------------------------------------

@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        ({"steam_ids": [STEAM_A, 0]}, "steam_ids must contain nonzero Steam IDs"),
        ({"ticks": [20, -1]}, "requested tick is negative or absent from the demo"),
        ({"ticks": [20, 25]}, "requested tick is negative or absent from the demo"),
    ],
)
def test_request_errors(tmp_path, kwargs, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        open_demo(tmp_path, match())._player_states(CATALOG, **kwargs)


def test_largest_tick_is_too_large(tmp_path):
    s = match()
    s.at(2147483647)
    demo = open_demo(tmp_path, s)
    with pytest.raises(ValueError, match="^tick is too large$"):
        demo._player_states(CATALOG, ticks=[2147483647])


def catalog_copy(tmp_path, modifiers=None):
    directory = tmp_path / "catalog"
    shutil.copytree(CATALOG, directory)
    if modifiers is not None:
        (directory / "modifiers.json").write_text(modifiers)
    return directory


def synthetic_modifiers():
    return json.loads((CATALOG / "modifiers.json").read_text())


NO_MAPPING = ("modifiers.json has no state mapping; use `vesk versions` and `vesk get VERSION` to install a "
              "catalog that includes modifier states (use --force to replace a local copy)")


@pytest.mark.parametrize(
    ("change", "message"),
    [
        (lambda m: m.update(catalog="heroes"), NO_MAPPING),
        (lambda m: m.pop("modifier_states"), NO_MAPPING),
        (lambda m: m["modifier_states"].update({"40": "MODIFIER_STATE_stunned"}),
         "invalid modifier state name: MODIFIER_STATE_stunned"),
        (lambda m: m["modifier_states"].update({"40": "MODIFIER_STATE_STUNNED"}),
         "duplicate modifier state name: MODIFIER_STATE_STUNNED"),
    ],
    ids=["other kind", "no states", "bad name", "repeated name"],
)
def test_catalog_errors(tmp_path, change, message):
    modifiers = synthetic_modifiers()
    change(modifiers)
    directory = catalog_copy(tmp_path, json.dumps(modifiers))
    with pytest.raises(ValueError) as raised:
        open_demo(tmp_path, match())._player_states(directory)
    assert str(raised.value) == message


def test_catalog_file_errors(tmp_path):
    demo = open_demo(tmp_path, match())
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        demo._player_states(tmp_path / "nowhere")
    with pytest.raises(ValueError, match=r"^invalid type: integer `7`, expected struct File at line 1 column 1$"):
        demo._player_states(catalog_copy(tmp_path, "7"))


def test_demo_cut_off_during_its_sign_on(tmp_path):
    """Sign-on commands and the file info, but no sync tick and no tick after it."""
    s = match()
    f = DemoFile()
    f.command(DEM_FILE_HEADER, -1, encode("CDemoFileHeader", s.header))
    f.command(DEM_SEND_TABLES, -1, send_tables(s.classes[n] for n in sorted(s.classes)))
    f.command(DEM_CLASS_INFO, -1, encode("CDemoClassInfo", classes=[
        {"class_id": i, "network_name": n, "table_name": n} for n, i in s.class_ids().items()]))
    f.command(DEM_SIGNON_PACKET, -1, encode("CDemoPacket", data=s._signon_packet()))
    f.file_info_offset = f.command(DEM_FILE_INFO, -1, encode("CDemoFileInfo", playback_ticks=40,
                                                                playback_time=0.5))
    path = tmp_path / "cut.dem"
    path.write_bytes(f.to_bytes())
    demo = _vesk.Demo(str(path), preload=False)
    with pytest.raises(ValueError, match="no ticks after the sign-on"):
        demo._player_states(CATALOG)
    assert demo._player_states(CATALOG, ticks=[]).height == 0


# --- arguments ------------------------------------------------------------------------------------

def test_text_signature():
    method = _vesk.Demo._player_states
    assert method.__text_signature__ == "($self, directory, *, ticks=None, steam_ids=None)"
    assert str(inspect.signature(method)) == "(self, /, directory, *, ticks=None, steam_ids=None)"


@pytest.mark.parametrize(
    ("args", "kwargs", "named"),
    [
        ((3,), {}, "'directory'"),
        ((CATALOG,), {"ticks": "10"}, "'ticks'"),
        ((CATALOG,), {"ticks": [1.5]}, "'ticks'"),
        ((CATALOG,), {"ticks": [2**31]}, "'ticks'"),
        ((CATALOG,), {"ticks": {10}}, "'ticks'"),
        ((CATALOG,), {"ticks": 10}, "'ticks'"),
        ((CATALOG,), {"steam_ids": [-1]}, "'steam_ids'"),
        ((CATALOG,), {"steam_ids": [2**64]}, "'steam_ids'"),
        ((CATALOG,), {"steam_ids": "76561198000000001"}, "'steam_ids'"),
        ((CATALOG, [10]), {}, "positional"),
        ((), {}, "directory"),
        ((CATALOG,), {"tick": [10]}, "tick"),
    ],
)
def test_argument_errors(tmp_path, args, kwargs, named):
    demo = open_demo(tmp_path, match())
    with pytest.raises(TypeError, match=named):
        demo._player_states(*args, **kwargs)


def test_argument_kinds(tmp_path):
    demo = open_demo(tmp_path, match())
    expected = expected_rows([20, 30])
    assert rows(demo._player_states(CATALOG, ticks=(30, 20))) == expected
    assert rows(demo._player_states(directory=str(CATALOG), ticks=range(20, 31, 10), steam_ids=None)) == expected


# --- the recordings -------------------------------------------------------------------------------

RECORDINGS = sorted(DEMOS.glob("*.dem")) if DEMOS.is_dir() else []


@pytest.mark.skipif(not RECORDINGS, reason=f"real recordings not found in {DEMOS} (set VESK_TEST_DEMOS)")
@pytest.mark.parametrize("path", RECORDINGS, ids=lambda p: p.name)
def test_recordings(path):
    demo = _vesk.Demo(str(path), preload=False)
    frame = demo._player_states(CATALOG)
    assert frame.schema == pl.Schema(SCHEMA)
    assert frame.height > 0
    # One row per player and tick: one player; one player and four bots (no Steam ID, one hero);
    # two matches of twelve.
    players = 1 if "b10423" in path.name else 5 if "b10524" in path.name else 12
    assert frame.group_by("tick").len()["len"].unique().to_list() == [players]
    with_id = frame.filter(pl.col("steam_id").is_not_null())
    assert not with_id.select("tick", "steam_id").is_duplicated().any()
    assert set(with_id["steam_id"]) == set(demo.players["steam_id"])
    # The masks read on some pawn, and the two columns of a mask are null together.
    assert frame["enabled_states"].null_count() < frame.height
    for names, unknown in (("states", "unknown_states"), ("enabled_states", "unknown_enabled_states"),
                           ("disabled_states", "unknown_disabled_states")):
        assert (frame[names].is_null() == frame[unknown].is_null()).all()

    ticks = frame["tick"].unique().sort()
    chosen = [ticks[0], ticks[len(ticks) // 2], ticks[-1]]
    chosen = [t for t in chosen if t >= 0]
    some = demo._player_states(CATALOG, ticks=chosen)
    assert rows(some) == rows(frame.filter(pl.col("tick").is_in(chosen)))
