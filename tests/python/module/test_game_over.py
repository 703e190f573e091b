"""Game-over facts, players and banned heroes: written demos for each rule, then the recordings."""

import os
import pathlib
import threading
from pathlib import Path

import polars as pl
import pytest

import _vesk
import vesk
from demo_writer import Field, Scenario, Serializer

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))

GAME_OVER, BANNED_HEROES = 346, 366
PLAYER_COLUMNS = {"player_name": pl.String, "steam_id": pl.UInt64, "hero_id": pl.Int64, "team_num": pl.Int64,
                  "start_lane": pl.Int64, "rank": pl.Int64}
BANNED_COLUMNS = {"hero_id": pl.Int64, "hero_name": pl.String}


def controller(steam_id, name="player", hero=0, team=0, lane=0, rank=0):
    fields = {"m_iszPlayerName": name, "m_PlayerDataGlobal.m_nHeroID": hero, "m_iTeamNum": team,
              "m_nOriginalLaneAssignment": lane, "m_PlayerDataGlobal.m_unPackedRank": rank}
    if steam_id is not None:
        fields["m_steamID"] = steam_id
    return fields


def open_demo(tmp_path, scenario, name="game.dem"):
    return _vesk.Demo(str(scenario.write(tmp_path / name)), preload=False)


def rows(frame):
    return [tuple(row) for row in frame.iter_rows()]


# --- game_over_tick and winning_team_num --------------------------------------------------------

def game_over_scenario(messages):
    s = Scenario()
    for tick, msg_type, payload, wrapped in messages:
        s.at(tick)
        s.user_message(msg_type, payload, wrapped=wrapped)
    s.at(300)
    return s


@pytest.mark.parametrize(
    ("messages", "expected"),
    [
        ([], (None, None)),
        ([(100, GAME_OVER, {"winning_team": 2}, True)], (100, 2)),
        ([(100, GAME_OVER, {"winning_team": 3}, False)], (100, 3)),
        ([(100, GAME_OVER, {"winning_team": 2}, True), (200, GAME_OVER, {"winning_team": 3}, True)], (200, 3)),
        ([(100, GAME_OVER, {}, True)], (100, 0)),
        ([(100, GAME_OVER, {"winning_team": 2}, True), (200, GAME_OVER, b"\x08", True)], (100, 2)),
        ([(100, GAME_OVER, b"\xff\xff", True)], (None, None)),
    ],
    ids=["none", "wrapped", "as net message", "later one wins", "no winning team", "undecodable skipped",
         "only undecodable"],
)
def test_game_over(tmp_path, messages, expected):
    demo = open_demo(tmp_path, game_over_scenario(messages))
    assert (demo.game_over_tick, demo.winning_team_num) == expected
    # Scanned once; asking again gives the same facts.
    assert (demo.game_over_tick, demo.winning_team_num) == expected


# --- players ------------------------------------------------------------------------------------

def test_players_at_game_over(tmp_path):
    s = Scenario()
    s.at(1)
    s.create("CCitadelPlayerController", controller(76561198000000002, "Second", 6, 3, 4, 115), index=2)
    s.create("CCitadelPlayerController", controller(76561198000000001, "First", 1, 2, 1, 0), index=1)
    s.create("CCitadelPlayerController", controller(0, "Bot", 2, 3, 6), index=3)
    s.create("CCitadelPlayerController", controller(None, "Unset"), index=4)
    s.create("CCitadelPlayerController", controller(2**64 - 1, b"caf\xe9 \xff"), index=5)
    gone = s.create("CCitadelPlayerController", controller(76561198000000009, "Leaves", 7, 2, 3), index=9)
    s.at(50)
    s.user_message(GAME_OVER, {"winning_team": 2})
    s.at(60)
    s.delete(gone)
    s.create("CCitadelPlayerController", controller(76561198000000010, "Late", 8, 3, 6), index=6)
    s.at(100)
    demo = open_demo(tmp_path, s)
    players = demo.players
    assert dict(players.schema) == PLAYER_COLUMNS
    assert rows(players) == [
        ("First", 76561198000000001, 1, 2, 1, 0),
        ("Second", 76561198000000002, 6, 3, 4, 115),
        ("caf\ufffd \ufffd", 2**64 - 1, 0, 0, 0, 0),
        ("Leaves", 76561198000000009, 7, 2, 3, 0),
    ]


def test_players_without_game_over_come_from_the_end(tmp_path):
    s = Scenario()
    s.at(1)
    first = s.create("CCitadelPlayerController", controller(11, "Early", 1), index=1)
    s.at(40)
    s.delete(first)
    s.create("CCitadelPlayerController", controller(12, "Final", 2), index=2)
    s.at(80)
    demo = open_demo(tmp_path, s)
    assert demo.game_over_tick is None
    assert rows(demo.players) == [("Final", 12, 2, 0, 0, 0)]


def test_players_fall_back_to_the_end_when_game_over_has_none(tmp_path):
    s = Scenario()
    s.at(20)
    s.user_message(GAME_OVER, {"winning_team": 3})
    s.at(30)
    s.create("CCitadelPlayerController", controller(21, "After", 3, 2), index=1)
    s.at(90)
    demo = open_demo(tmp_path, s)
    assert demo.game_over_tick == 20
    assert rows(demo.players) == [("After", 21, 3, 2, 0, 0)]


@pytest.mark.parametrize(
    "classes",
    [
        [Serializer("CCitadelPlayerController", Field("m_iszPlayerName", "char[128]"), Field("m_steamID", "int64"))],
        [Serializer("CCitadelPlayerPawn", Field("m_steamID", "uint64"))],
    ],
    ids=["signed steam id", "no controller class"],
)
def test_players_need_an_unsigned_steam_id(tmp_path, classes):
    s = Scenario(classes)
    s.at(1)
    s.create(classes[0].name, {"m_steamID": 5}, index=1)
    s.at(10)
    players = open_demo(tmp_path, s).players
    assert players.height == 0
    assert dict(players.schema) == PLAYER_COLUMNS


def test_players_with_a_name_of_another_kind(tmp_path):
    cls = Serializer("CCitadelPlayerController", Field("m_iszPlayerName", "int32"),
                     Field("m_steamID", "uint64", encoder="fixed64"))
    s = Scenario([cls])
    s.at(1)
    s.create("CCitadelPlayerController", {"m_iszPlayerName": 7, "m_steamID": 5}, index=1)
    s.at(10)
    assert rows(open_demo(tmp_path, s).players) == [("", 5, 0, 0, 0, 0)]


def test_players_frame_is_a_clone(tmp_path):
    s = Scenario()
    s.at(1)
    s.create("CCitadelPlayerController", controller(31, "Kept", 4, 2), index=1)
    s.at(10)
    demo = open_demo(tmp_path, s)
    first = demo.players
    first.columns = ["a", "b", "c", "d", "e", "f"]
    first.drop_in_place("a")
    first.insert_column(0, pl.Series("extra", [1]))
    again = demo.players
    assert dict(again.schema) == PLAYER_COLUMNS
    assert rows(again) == [("Kept", 31, 4, 2, 0, 0)]
    assert again is not demo.players


def test_facts_are_read_once(tmp_path):
    s = Scenario()
    s.at(1)
    s.create("CCitadelPlayerController", controller(41, "Cached"), index=1)
    s.at(5)
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [6]})
    s.user_message(GAME_OVER, {"winning_team": 2})
    s.at(10)
    path = s.write(tmp_path / "cached.dem")
    demo = _vesk.Demo(str(path), preload=False)
    expected = (rows(demo.players), rows(demo.banned_heroes), demo.game_over_tick, demo.winning_team_num)
    assert expected == ([("Cached", 41, 0, 0, 0, 0)], [(6, "Abrams")], 5, 2)
    # Blank the command stream under the mapping: nothing is scanned or replayed again.
    size = path.stat().st_size
    with open(path, "r+b") as f:
        f.seek(16)
        f.write(bytes(size - 16))
    assert (rows(demo.players), rows(demo.banned_heroes), demo.game_over_tick, demo.winning_team_num) == expected


# --- banned_heroes ------------------------------------------------------------------------------

def banned_scenario(*id_lists):
    s = Scenario()
    for i, ids in enumerate(id_lists):
        s.at(10 + i)
        s.user_message(BANNED_HEROES, {"banned_hero_ids": ids})
    s.at(50)
    return s


@pytest.mark.parametrize(
    ("id_lists", "expected"),
    [
        ([[1, 2], [2, 3]], [(1, "Infernus"), (2, "hero_gigawatt"), (2, "hero_gigawatt"), (3, "HERO_NOT_FOUND")]),
        ([[6]], [(6, "Abrams")]),
        ([[2**32 - 1, 0]], [(2**32 - 1, "HERO_NOT_FOUND"), (0, "HERO_NOT_FOUND")]),
        ([[]], []),
        ([], []),
    ],
    ids=["two messages", "one", "largest id", "empty message", "no message"],
)
def test_banned_heroes(tmp_path, id_lists, expected):
    demo = open_demo(tmp_path, banned_scenario(*id_lists))
    frame = demo.banned_heroes
    assert dict(frame.schema) == BANNED_COLUMNS
    assert rows(frame) == expected


def test_banned_heroes_skip_undecodable_messages(tmp_path):
    s = Scenario()
    s.at(10)
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [1]})
    s.at(20)
    s.user_message(BANNED_HEROES, b"\x0a\x05\x01")  # packed ids cut short
    s.at(30)
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [6]}, wrapped=False)
    assert rows(open_demo(tmp_path, s).banned_heroes) == [(1, "Infernus"), (6, "Abrams")]


def test_banned_heroes_are_built_anew_each_time(tmp_path, monkeypatch):
    demo = open_demo(tmp_path, banned_scenario([1, 6]))
    assert rows(demo.banned_heroes) == [(1, "Infernus"), (6, "Abrams")]
    monkeypatch.setattr(vesk, "hero_names", lambda: {1: "Renamed"})
    assert rows(demo.banned_heroes) == [(1, "Renamed"), (6, "HERO_NOT_FOUND")]


def test_no_banned_heroes_never_calls_the_package(tmp_path, monkeypatch):
    def fail():
        raise AssertionError("hero_names must not be called")

    monkeypatch.setattr(vesk, "hero_names", fail)
    frame = open_demo(tmp_path, banned_scenario()).banned_heroes
    assert frame.height == 0 and dict(frame.schema) == BANNED_COLUMNS


class PackageError(Exception):
    pass


def raise_package_error():
    raise PackageError("no names today")


@pytest.mark.parametrize(
    ("hero_names", "error", "message"),
    [
        (raise_package_error, PackageError, "no names today"),
        (lambda: [(1, "Infernus")], TypeError, "hero_names() must return a dict, not list"),
        (lambda: {"1": "Infernus"}, TypeError, "hero_names() keys must be int, not str"),
        (lambda: {1: 1}, TypeError, "hero_names() values must be str, not int"),
        (lambda: {2**70: "Big"}, OverflowError, None),
    ],
    ids=["raises", "not a dict", "str key", "int value", "key too large"],
)
def test_banned_heroes_package_errors(tmp_path, monkeypatch, hero_names, error, message):
    monkeypatch.setattr(vesk, "hero_names", hero_names)
    demo = open_demo(tmp_path, banned_scenario([1]))
    with pytest.raises(error) as raised:
        demo.banned_heroes
    if message is not None:
        assert str(raised.value) == message
    # The failure cached nothing that would stop the next call.
    monkeypatch.setattr(vesk, "hero_names", lambda: {1: "Infernus"})
    assert rows(demo.banned_heroes) == [(1, "Infernus")]


def test_banned_heroes_without_the_attribute(tmp_path, monkeypatch):
    monkeypatch.delattr(vesk, "hero_names")
    with pytest.raises(AttributeError):
        open_demo(tmp_path, banned_scenario([1])).banned_heroes


# --- failures of the scan and the replay --------------------------------------------------------

BROKEN = "protobuf decode error: failed to decode Protobuf message: invalid varint"


@pytest.mark.parametrize(
    ("msg_type", "failing"),
    [
        # The scan reads every user-message wrapper, and every member here starts with the scan.
        (72, {"game_over_tick", "winning_team_num", "players", "banned_heroes"}),
        # Entity messages are left alone by the scan: only the replay behind `players` fails.
        (55, {"players"}),
    ],
    ids=["broken wrapper", "broken entity message"],
)
def test_failures_are_raised_and_retried(tmp_path, msg_type, failing):
    s = Scenario()
    s.at(1)
    s.at(5)
    s.net_message(msg_type, b"\xff\xff")
    s.at(10)
    demo = open_demo(tmp_path, s)
    for _ in range(2):  # nothing is cached by a failure, so the second access fails the same way
        for name in ("game_over_tick", "winning_team_num", "banned_heroes", "players"):
            if name in failing:
                with pytest.raises(_vesk.InvalidDemoError) as raised:
                    getattr(demo, name)
                assert str(raised.value) == BROKEN
            else:
                getattr(demo, name)


# --- the borrow rule ----------------------------------------------------------------------------

class Blocker:
    """A callable that signals when a call has reached it and then waits to be let go."""

    def __init__(self, result):
        self.result, self.entered, self.release = result, threading.Event(), threading.Event()

    def __call__(self, *args):
        self.entered.set()
        assert self.release.wait(10)
        return self.result(*args)


def run_in_thread(function):
    outcome = {}

    def run():
        try:
            outcome["value"] = function()
        except BaseException as error:  # noqa: BLE001 - handed back to the test
            outcome["error"] = error

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


def test_conflicting_calls_fail_during_an_exclusive_call(tmp_path, monkeypatch):
    # `banned_heroes` holds the object exclusively while it calls back into the package; the
    # blocking callback keeps that call open for as long as the test needs, with no timing.
    demo = open_demo(tmp_path, banned_scenario([1]))
    blocker = Blocker(lambda: {1: "Infernus"})
    monkeypatch.setattr(vesk, "hero_names", blocker)
    thread, outcome = run_in_thread(lambda: demo.banned_heroes)
    try:
        assert blocker.entered.wait(10)
        for read, message in [(lambda: demo.map_name, "Already mutably borrowed"),
                              (lambda: repr(demo), "Already mutably borrowed"),
                              (lambda: demo.players, "Already borrowed"),
                              (lambda: demo.game_over_tick, "Already borrowed"),
                              (lambda: demo.banned_heroes, "Already borrowed")]:
            with pytest.raises(RuntimeError) as raised:
                read()
            assert str(raised.value) == message
    finally:
        blocker.release.set()
        thread.join()
    assert "error" not in outcome
    assert rows(outcome["value"]) == [(1, "Infernus")]
    # Free again once the call has returned.
    assert demo.map_name == "street_test"
    assert demo.players.height == 0


def test_exclusive_calls_fail_during_a_shared_call(tmp_path, monkeypatch):
    # The `path` property holds the object shared while it builds the path object.
    demo = open_demo(tmp_path, banned_scenario([1]))
    blocker = Blocker(pathlib.PurePosixPath)
    monkeypatch.setattr(pathlib, "Path", blocker)
    thread, outcome = run_in_thread(lambda: demo.path)
    try:
        assert blocker.entered.wait(10)
        with pytest.raises(RuntimeError) as raised:
            demo.players
        assert str(raised.value) == "Already borrowed"
        assert demo.build == 6000  # another shared call goes through
    finally:
        blocker.release.set()
        thread.join()
    assert outcome["value"] == pathlib.PurePosixPath(str(tmp_path / "game.dem"))


# --- the recordings -----------------------------------------------------------------------------

RECORDINGS = [
    # file, number of players, (first player's name, Steam ID, hero id, team, lane) in entity order
    ("deadlock_b10423_dl_midtown_hltv_148ticks.dem", 1, ("Partridge", 76561197966986733, 19, 2, 0)),
    ("deadlock_b10524_new_player_basics_hltv_151ticks.dem", 1, ("Partridge", 76561197966986733, 6, 2, 0)),
    ("deadlock_v5186_street_test_match_27s.from_broadcast.dem", 12, ("its all very disco", 76561197975250752, 6, 3, 3)),
    ("deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 12, ("Antoine Gunk", 76561198092427602, 58, 2, 4)),
]


@pytest.mark.parametrize(("name", "count", "first"), RECORDINGS)
def test_recording_game_over_facts(name, count, first):
    path = DEMOS / name
    if not path.exists():
        pytest.skip(f"real recording {name} not found (set VESK_TEST_DEMOS or provide ../shared/demos)")
    demo = _vesk.Demo(str(path), preload=False)
    # Every recording stops before the match ends: no GameOver and no BannedHeroes message.
    assert (demo.game_over_tick, demo.winning_team_num) == (None, None)
    banned = demo.banned_heroes
    assert banned.height == 0 and dict(banned.schema) == BANNED_COLUMNS
    players = demo.players
    assert dict(players.schema) == PLAYER_COLUMNS
    assert players.height == count
    assert rows(players)[0][:5] == first
    assert players["steam_id"].n_unique() == count
    if count == 12:
        # Two teams of six, each player in one of the four lanes.
        assert sorted(players["team_num"].value_counts()["count"].to_list()) == [6, 6]
        assert set(players["start_lane"]) <= {1, 3, 4, 6}
    assert players.equals(demo.players)
