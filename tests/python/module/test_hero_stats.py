import inspect
import json
import os
from pathlib import Path

import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import PLAYER_PAWN

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))
CATALOG = Path(__file__).resolve().parents[2] / "data" / "catalog"
RECORDING = "deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem"


@pytest.fixture(scope="module")
def demo():
    path = DEMOS / RECORDING
    if not path.exists():
        pytest.skip(f"real recording {RECORDING} not found (set VESK_TEST_DEMOS or provide ../shared/demos)")
    return _vesk.Demo(str(path), preload=False)


def test_signature():
    assert str(inspect.signature(_vesk.Demo._calculate_hero_stats)) == (
        "(self, /, directory, ticks, *, stats, mode='current', steam_ids=None, heroes=None, explain=False, strict=True)"
    )


@pytest.mark.parametrize(
    ("kwargs", "name"),
    [
        ({"ticks": "12"}, "ticks"),
        ({"ticks": [1.5]}, "ticks"),
        ({"stats": "clip_size"}, "stats"),
        ({"stats": [3]}, "stats"),
        ({"mode": 1}, "mode"),
        ({"steam_ids": [-1]}, "steam_ids"),
        ({"heroes": "6"}, "heroes"),
        ({"explain": 1}, "explain"),
        ({"directory": 5}, "directory"),
    ],
)
def test_argument_conversion_names_the_argument(demo, kwargs, name):
    arguments = {"directory": str(CATALOG), "ticks": [1], "stats": ["clip_size"]} | kwargs
    with pytest.raises(TypeError, match=name):
        demo._calculate_hero_stats(arguments.pop("directory"), arguments.pop("ticks"), **arguments)


@pytest.mark.parametrize(
    ("directory", "ticks", "stats", "mode", "message"),
    [
        (CATALOG, [1], ["clip_size"], "Current", "unsupported stat mode Current; use current or baseline"),
        (Path("/nonexistent"), [1], ["Clip_size"], "current", "unsupported hero stat Clip_size"),
        (CATALOG, [], [], "current", "provide nonnegative ticks"),
        (CATALOG, [-1], ["clip_size"], "current", "provide nonnegative ticks"),
        (CATALOG, [1], [], "current", "provide at least one stat"),
    ],
)
def test_errors_in_order(demo, directory, ticks, stats, mode, message):
    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(") + "$"):
        demo._calculate_hero_stats(directory, ticks, stats=stats, mode=mode)


def test_missing_catalog_before_bad_ticks(demo, tmp_path):
    with pytest.raises(ValueError) as caught:
        demo._calculate_hero_stats(tmp_path / "missing", [-1], stats=["clip_size"])
    assert "provide nonnegative ticks" not in str(caught.value)


@pytest.mark.parametrize("explain", [False, True])
def test_rows_for_every_player(demo, explain):
    recorded = sorted(set(demo.damage["tick"].to_list()))
    if not recorded:
        pytest.skip("the recording has no damage ticks to ask for")
    ticks = [recorded[len(recorded) // 2], recorded[0], recorded[len(recorded) // 2]]
    text = demo._calculate_hero_stats(
        CATALOG, ticks, stats=["fire_rate", "clip_size", "fire_rate"], explain=explain, strict=False
    )
    assert text.startswith('{"values":[{"mode":"current","tick":')
    doc = json.loads(text)
    assert list(doc) == ["values", "contributions", "metadata"]
    assert [r["stat"] for r in doc["metadata"]["rulesets"]] == ["clip_size", "fire_rate"]
    assert doc["values"], "every player gets rows"
    assert sorted({row["tick"] for row in doc["values"]}) == sorted(set(ticks))
    players = demo.players.height
    assert len(doc["values"]) <= 2 * players * len(set(ticks))
    for row in doc["values"]:
        assert list(row) == ["mode", "tick", "steam_id", "hero_id", "stat", "value", "unit", "ruleset", "status",
                             "diagnostic"]
        assert (row["value"] is None) == (row["status"] == "unresolved")
    if not explain:
        assert doc["contributions"] == []


def written_player_demo(tmp_path):
    """One player with hero 6 (in the synthetic catalog) from tick 10; its controller lacks the
    upgrade list that every stat reads."""
    s = Scenario()
    s.add_class(PLAYER_PAWN)
    s.at(10)
    pawn = s.create("CCitadelPlayerPawn", {}, index=20)
    s.create("CCitadelPlayerController", {"m_steamID": 76561198000000001, "m_PlayerDataGlobal.m_nHeroID": 6,
                                          "m_hHeroPawn": pawn.handle}, index=1)
    s.at(20)
    s.at(30)
    return _vesk.Demo(str(s.write(tmp_path / "stats.dem")), preload=False)


def test_written_demo_rows_carry_the_missing_field_unless_strict(tmp_path):
    demo = written_player_demo(tmp_path)
    stats = ["stamina", "move_speed"]
    result = json.loads(demo._calculate_hero_stats(str(CATALOG), [30, 10], stats=stats, strict=False))
    rows = [(r["tick"], r["stat"], r["hero_id"], r["status"], r["value"]) for r in result["values"]]
    assert sorted(rows) == sorted((t, s, 6, "unresolved", None) for t in (10, 30) for s in stats)
    assert all(r["steam_id"] == 76561198000000001 for r in result["values"])
    assert result["values"][0]["diagnostic"].endswith("missing replay field m_PlayerDataGlobal.m_vecUpgrades")
    assert [r["stat"] for r in result["metadata"]["rulesets"]] == stats
    with pytest.raises(ValueError, match="^tick 10 player 76561198000000001 hero 6 stamina: missing replay field "):
        demo._calculate_hero_stats(str(CATALOG), [10], stats=["stamina"])
