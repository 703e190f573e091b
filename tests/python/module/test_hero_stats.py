import inspect
import json
import os
from pathlib import Path

import pytest

import _vesk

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
