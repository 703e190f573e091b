"""Snapshot and position requests at selected ticks: argument checks, the seek and segmented paths
giving the same rows, event ticks from cached frames and from the message scan, shared use from
several threads."""

import math
import os
import threading
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import position

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))
PAWN_HERO = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"
FRAMES = ["player_ticks", "world_ticks", "troopers"]
LAST_TICK = 1200
KILL_TICKS = [333, 901]
DAMAGE_TICK = 640


def request_scenario():
    """Three players moving every tick, troopers, a full packet every 300 ticks, two kill messages,
    one damage message and one chat message that does not decode."""
    s = Scenario(tick_interval=1 / 64)
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    pawns = []
    for i in range(3):
        ctrl = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000000 + i}, index=1 + i)
        pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6 + i if i != 2 else 0, "m_iHealth": 500,
                                               **position(100.0 * i, -200.0, 50.0)}, index=10 + i)
        s.update(ctrl, {"m_hPawn": pawn.handle})
        pawns.append(pawn)
    trooper = None
    for t in range(2, LAST_TICK + 1):
        s.at(t)
        for i, pawn in enumerate(pawns):
            s.update(pawn, {**position(100.0 * i + t, -200.0 + i, 50.0)})
        if t == 50:
            s.update(pawns[2], {PAWN_HERO: 8})
        if t == 100:
            trooper = s.create("CNPC_Trooper", {"m_iHealth": 200, "m_iMaxHealth": 200, "m_iTeamNum": 2,
                                                "m_iLane": 1, "m_lifeState": 0, **position(-1000.0, 5.0, 0.0)})
        if t % 10 == 0 and trooper is not None:
            s.update(trooper, {"m_iHealth": 200 - t // 10 % 150})
        if t in KILL_TICKS:
            s.user_message(319, {"entindex_victim": pawns[0].index, "entindex_attacker": pawns[1].index})
        if t == DAMAGE_TICK:
            s.user_message(300, {"damage": 40})
        if t == 700:
            s.user_message(314, b"\xff\xff\xff")
        if t % 300 == 0:
            s.full_packet()
    return s


@pytest.fixture(scope="module")
def request_demo(tmp_path_factory):
    return request_scenario().write(tmp_path_factory.mktemp("requests") / "requests.dem")


@pytest.fixture
def demo(request_demo):
    return _vesk.Demo(str(request_demo), preload=False)


@pytest.fixture(scope="module")
def full_frames(request_demo):
    d = _vesk.Demo(str(request_demo), preload=False)
    return {name: getattr(d, name) for name in FRAMES}


def at_ticks(frame, ticks):
    return frame.filter(pl.col("tick").is_in(list(ticks)))


ARGUMENT_ERRORS = [
    ({}, ValueError, "snapshots(): specify at least one of `ticks`, `every`, `seconds`, `events`, or "
                     "`start_tick` / `end_tick`"),
    ({"datasets": [], "ticks": 5}, ValueError, "snapshots(): `datasets` must not be empty"),
    ({"datasets": "players", "ticks": 5}, ValueError,
     "snapshots(): datasets must be player_ticks / world_ticks / troopers, got 'players'"),
    ({"datasets": ["troopers", "kills"], "ticks": 5}, ValueError,
     "snapshots(): datasets must be player_ticks / world_ticks / troopers, got 'kills'"),
    ({"every": 4, "seconds": 1.0}, ValueError, "snapshots(): pass either `every` or `seconds`, not both"),
    ({"every": 0}, ValueError, "snapshots(): `every` must be >= 1 tick"),
    ({"every": -5}, ValueError, "snapshots(): `every` must be >= 1 tick"),
    ({"seconds": 0.0}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"seconds": -0.0}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"seconds": -1.0}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"seconds": float("nan")}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"seconds": float("inf")}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"seconds": 1e300}, ValueError, "snapshots(): `seconds` must be a positive number"),
    ({"events": ["kills", "nope"]}, ValueError, "Unknown dataset"),
    ({"datasets": 5, "ticks": 5}, TypeError, "datasets"),
    ({"datasets": ["player_ticks", 3], "ticks": 5}, TypeError, "datasets"),
    ({"ticks": "5"}, TypeError, "ticks"),
    ({"ticks": [1, "2"]}, TypeError, "ticks"),
    ({"ticks": 2**31}, TypeError, "ticks"),
    ({"ticks": [2**40]}, TypeError, "ticks"),
    ({"every": 1.5}, TypeError, "every"),
    ({"every": 2**31}, OverflowError, "every"),
    ({"seconds": "1"}, TypeError, "seconds"),
    ({"seconds": 10**400}, OverflowError, ""),
    ({"events": 7}, TypeError, "events"),
    ({"start_tick": "0"}, TypeError, "start_tick"),
    ({"end_tick": -(2**31) - 1}, OverflowError, "end_tick"),
]


@pytest.mark.parametrize("kwargs, error, text", ARGUMENT_ERRORS)
def test_snapshot_argument_errors(demo, kwargs, error, text):
    datasets = kwargs.pop("datasets", None)
    with pytest.raises(error) as raised:
        demo._snapshots(datasets, **kwargs)
    assert text in str(raised.value)
    assert type(raised.value) is error


POSITION_ERRORS = [
    ([], ValueError, "_player_positions(): ticks must not be empty"),
    (5, TypeError, "ticks"),
    ("12", TypeError, "ticks"),
    ([1, None], TypeError, "ticks"),
    ([2**31], TypeError, "ticks"),
]


@pytest.mark.parametrize("ticks, error, text", POSITION_ERRORS)
def test_position_argument_errors(demo, ticks, error, text):
    with pytest.raises(error) as raised:
        demo._player_positions(ticks)
    assert text in str(raised.value)
    assert type(raised.value) is error


def test_signatures():
    assert _vesk.Demo._snapshots.__text_signature__ == (
        "($self, datasets=None, *, ticks=None, every=None, seconds=None, events=None, "
        "start_tick=None, end_tick=None)")
    assert _vesk.Demo._player_positions.__text_signature__ == "($self, ticks)"
    assert _vesk.Demo._snapshots.__doc__.splitlines()[0].startswith("Snapshot per-tick state at selected ticks")


# Ticks on both sides of the full packets, and some that the demo does not carry.
TICK_SETS = [[1000], [5, 299, 300, 301], [1200, 601, 2, 2], [0, -5, 5000], [7, 450, 899, 900, 1150, 1199]]


@pytest.mark.parametrize("ticks", TICK_SETS, ids=str)
@pytest.mark.parametrize("segments", ["1", "3"])
def test_seek_and_segmented_give_the_rows_of_the_full_frames(demo, full_frames, ticks, segments, monkeypatch):
    monkeypatch.setenv("VESK_TICK_SEGMENTS", segments)
    sought = demo._snapshots(FRAMES, ticks=ticks)
    windowed = demo._snapshots(FRAMES, ticks=ticks, start_tick=-(2**31))
    for name in FRAMES:
        expected = at_ticks(full_frames[name], ticks)
        assert sought[name].equals(expected), name
        assert windowed[name].equals(expected), name


@pytest.mark.parametrize("ticks", TICK_SETS, ids=str)
@pytest.mark.parametrize("segments", ["1", "3"])
def test_positions_match_player_ticks(demo, full_frames, ticks, segments, monkeypatch):
    monkeypatch.setenv("VESK_TICK_SEGMENTS", segments)
    positions = demo._player_positions(ticks)
    assert positions.schema == pl.Schema({"tick": pl.Int32, "hero_id": pl.Int64, "x": pl.Float32, "y": pl.Float32})
    expected = at_ticks(full_frames["player_ticks"], ticks).select("tick", "hero_id", "x", "y")
    assert positions.equals(expected)


def test_pawn_without_hero_has_no_position(demo):
    early = demo._player_positions([10])
    assert early["hero_id"].to_list() == [6, 7]
    assert demo._player_positions([60])["hero_id"].to_list() == [6, 7, 8]


def test_result_shapes(demo, full_frames):
    single = demo._snapshots(["troopers"], ticks=500)
    assert isinstance(single, pl.DataFrame) and single.height == 1
    both = demo._snapshots(["player_ticks", "world_ticks", "player_ticks"], ticks=[500])
    assert list(both) == ["player_ticks", "world_ticks"]
    assert demo._snapshots(ticks=500).equals(at_ticks(full_frames["player_ticks"], [500]))


def test_window_stride_and_seconds(demo, full_frames):
    players = full_frames["player_ticks"]
    assert demo._snapshots(start_tick=1100).equals(players.filter(pl.col("tick") >= 1100))
    assert demo._snapshots(start_tick=900, end_tick=800).height == 0
    every = demo._snapshots(every=64, start_tick=1000)
    assert sorted(set(every["tick"].to_list())) == [t for t in range(1, LAST_TICK + 1, 64) if t >= 1000]
    assert demo._snapshots(seconds=1.0).equals(demo._snapshots(every=64))
    assert demo._snapshots(every=1).equals(players)
    assert demo._snapshots(seconds=0.001).equals(players)
    combined = demo._snapshots(every=500, ticks=[7])
    assert sorted(set(combined["tick"].to_list())) == [1, 7, 501, 1001]


FLOAT_MAX = 3.4028234663852886e38  # the largest finite 32-bit float
FLOAT_OVERFLOW = 3.4028235677973366e38  # halfway from it to 2**128: the tie rounds to infinity


@pytest.mark.parametrize(
    ("seconds", "accepted"),
    [
        (FLOAT_MAX, True),
        (3.4028235e38, True),
        (math.nextafter(FLOAT_OVERFLOW, 0.0), True),
        (FLOAT_OVERFLOW, False),
        (2**128, False),
    ],
    ids=["largest float", "rounds down to it", "just below halfway", "halfway", "int 2**128"],
)
def test_seconds_round_to_a_float_and_only_infinity_is_refused(demo, seconds, accepted):
    if not accepted:
        with pytest.raises(ValueError, match="`seconds` must be a positive number"):
            demo._snapshots("world_ticks", seconds=seconds)
        return
    # A stride beyond every tick keeps the demo's first tick alone.
    frame = demo._snapshots("world_ticks", seconds=seconds)
    assert frame["tick"].to_list() == [1]
    assert frame.equals(demo._snapshots("world_ticks", every=2**31 - 1))


def test_event_ticks_from_scan_and_from_cache_agree(request_demo, full_frames):
    scanned = _vesk.Demo(str(request_demo), preload=False)
    by_scan = scanned._snapshots(FRAMES, events=["kills", "damage", "chat"])
    assert "kills" not in [name for name in _vesk.Demo.available_datasets() if False]
    cached = _vesk.Demo(str(request_demo), preload=False)
    cached.load("kills", "damage", "chat")
    assert cached.kills["tick"].to_list() == KILL_TICKS
    by_cache = cached._snapshots(FRAMES, events=["kills", "damage", "chat"])
    for name in FRAMES:
        assert by_scan[name].equals(by_cache[name]), name
        assert by_scan[name].equals(at_ticks(full_frames[name], KILL_TICKS + [DAMAGE_TICK])), name
    # One kill tick is a seek; the scan selects it as well.
    assert cached._snapshots(events="kills", ticks=[]).equals(scanned._snapshots(events="kills"))
    assert scanned._snapshots(events=[], ticks=[901]).equals(at_ticks(full_frames["player_ticks"], [901]))


def test_event_ticks_through_the_loader(request_demo, full_frames):
    d = _vesk.Demo(str(request_demo), preload=False)
    frame = d._snapshots(events=["kills", "player_ticks"], end_tick=400)
    assert frame.equals(full_frames["player_ticks"].filter(pl.col("tick") <= 400))


def test_undecodable_damage_fails_the_request(tmp_path):
    s = Scenario(tick_interval=1 / 64)
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    s.at(2)
    s.user_message(300, b"\xff\xff\xff")
    path = s.write(tmp_path / "bad_damage.dem")
    d = _vesk.Demo(str(path), preload=False)
    with pytest.raises(_vesk.DemoMessageError, match="Failed to decode Damage event: "):
        d._snapshots(events="damage")
    assert d._snapshots(events="chat", start_tick=0).height == 0


def test_shared_access_from_several_threads(demo, full_frames, monkeypatch):
    monkeypatch.setenv("VESK_TICK_SEGMENTS", "2")
    ticks = [[5, 299, 300, 301], [7, 450, 899, 900, 1150, 1199]]
    expected = [at_ticks(full_frames["player_ticks"], t).select("tick", "hero_id", "x", "y") for t in ticks]
    failures = []
    borrowed = []

    def positions(i):
        for _ in range(3):
            if not demo._player_positions(ticks[i % 2]).equals(expected[i % 2]):
                failures.append(i)

    def snapshots():
        for _ in range(3):
            try:
                demo._snapshots(ticks=ticks[0])
            except RuntimeError as error:
                borrowed.append(str(error))

    threads = [threading.Thread(target=positions, args=(i,)) for i in range(4)]
    threads.append(threading.Thread(target=snapshots))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert set(borrowed) <= {"Already borrowed"}


def recordings():
    if not DEMOS.is_dir():
        return []
    return sorted(DEMOS.glob("*.dem"))


@pytest.mark.parametrize("path", recordings(), ids=lambda p: p.name)
def test_recordings_seek_and_segmented_agree(path):
    d = _vesk.Demo(str(path), preload=False)
    ticks = sorted(set(d.player_ticks["tick"].to_list()))
    assert ticks, "no player rows"
    chosen = [ticks[0], ticks[len(ticks) // 3], ticks[2 * len(ticks) // 3], ticks[-1]]
    full = {name: getattr(d, name) for name in FRAMES}
    sought = d._snapshots(FRAMES, ticks=chosen)
    segmented = d._snapshots(FRAMES, ticks=chosen, start_tick=0)
    for name in FRAMES:
        expected = at_ticks(full[name], chosen)
        assert sought[name].equals(expected), name
        assert segmented[name].equals(expected), name
    expected_positions = at_ticks(full["player_ticks"], chosen).select("tick", "hero_id", "x", "y")
    assert d._player_positions(chosen).equals(expected_positions)
    assert d._player_positions(chosen + [ticks[1]]).equals(
        at_ticks(full["player_ticks"], chosen + [ticks[1]]).select("tick", "hero_id", "x", "y"))
