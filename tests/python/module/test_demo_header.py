"""Header facts read by the constructor: from the real recordings, and from written demos for the
cases the recordings do not show (missing fields, the game rules at tick 1, both stamps)."""

import os
from pathlib import Path

import pytest

import _vesk
from demo_writer import MAGIC, TEST_MAGIC, Field, Scenario, Serializer

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))

RECORDINGS = [
    # file, build, map, total ticks, total seconds, tick rate, match id, game mode
    # The two server recordings replicate match id 0 and game mode 0 from their first tick. The
    # two broadcast captures start at tick 7244 / 14623, where their game rules are read.
    ("deadlock_b10423_dl_midtown_hltv_148ticks.dem", 10423, "dl_midtown", 148, 2.3125, 64, 0, 0),
    ("deadlock_b10524_new_player_basics_hltv_151ticks.dem", 10524, "new_player_basics", 151, 2.359375, 64, 0, 0),
    ("deadlock_v5186_street_test_match_27s.from_broadcast.dem", 5186, "street_test", 8861, 147.68333435058594, 60,
     15910339, 1),
    ("deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 5506, "dl_midtown", 15772, 246.4375, 64,
     33394286, 1),
]


def recording(name):
    path = DEMOS / name
    if not path.exists():
        pytest.skip(f"real recording {name} not found (set VESK_TEST_DEMOS or provide ../shared/demos)")
    return path


@pytest.mark.parametrize("name,build,map_name,ticks,seconds,rate,match_id,game_mode", RECORDINGS)
def test_recording_header_facts(name, build, map_name, ticks, seconds, rate, match_id, game_mode):
    path = recording(name)
    demo = _vesk.Demo(str(path), preload=False)
    assert (demo.build, demo.map_name, demo.total_ticks, demo.total_seconds, demo.tick_rate) == (
        build, map_name, ticks, seconds, rate)
    assert (demo.match_id, demo.game_mode) == (match_id, game_mode)
    assert demo.verify() is True
    assert repr(demo) == f'Demo(path="{path.resolve()}", ticks={ticks})'
    assert str(demo) == repr(demo)


def rules_proxy(match_id_type="uint64", game_mode_type="ECitadelGameMode"):
    return Serializer("CCitadelGameRulesProxy", Field("m_pGameRules", "CCitadelGameRules*", Serializer(
        "CCitadelGameRules", Field("m_eGameMode", game_mode_type), Field("m_unMatchID", match_id_type))))




GAME_RULES_CASES = [
    # scenario builder, expected (match id, game mode)
    (lambda: _rules(1, None, {"m_pGameRules.m_unMatchID": 123456789012, "m_pGameRules.m_eGameMode": 1}),
     (123456789012, 1)),
    (lambda: _rules(1, None, {"m_pGameRules.m_eGameMode": 4}), (None, 4)),
    (lambda: _rules(1, None, {"m_pGameRules.m_unMatchID": 7}), (7, 0)),
    (lambda: _rules(1, None, {"m_pGameRules.m_unMatchID": 2**64 - 1}), (2**64 - 1, 0)),
    (lambda: _rules(2, None, {"m_pGameRules.m_unMatchID": 7, "m_pGameRules.m_eGameMode": 1}), (None, 0)),
    (lambda: _rules(None, None, {}), (None, 0)),
    # A recording whose first packet comes after tick 1 is read at that packet's tick, not later.
    (lambda: _rules(50, None, {"m_pGameRules.m_unMatchID": 7, "m_pGameRules.m_eGameMode": 1}, start=50), (7, 1)),
    (lambda: _rules(51, None, {"m_pGameRules.m_unMatchID": 7, "m_pGameRules.m_eGameMode": 1}, start=50),
     (None, 0)),
    # Integer fields decode as 64-bit values whatever their width, so a signed match id is taken
    # as its unsigned 64 bits and a signed mode keeps its sign.
    (lambda: _rules(1, [rules_proxy(match_id_type="int32")], {"m_pGameRules.m_unMatchID": -1}), (2**64 - 1, 0)),
    (lambda: _rules(1, [rules_proxy(game_mode_type="int32")], {"m_pGameRules.m_eGameMode": -2}), (None, -2)),
    (lambda: _rules(1, [rules_proxy(match_id_type="float32", game_mode_type="float32")],
                    {"m_pGameRules.m_unMatchID": 5.0, "m_pGameRules.m_eGameMode": 4.0}), (None, 0)),
    (lambda: _rules(1, [Serializer("CCitadelGameRulesProxy", Field("m_iOther", "int32"))],
                    {"m_iOther": 3}), (None, 0)),
]
GAME_RULES_IDS = ["both", "mode only", "match id only", "largest match id", "created at tick 2",
                  "no game rules", "starts at tick 50", "starts at tick 50, rules at 51", "signed match id", "signed mode", "float fields", "no such fields"]


def _rules(tick, classes, fields, start=1):
    s = Scenario(classes)
    s.at(start)
    if tick is not None:
        s.at(tick)
        s.create("CCitadelGameRulesProxy", fields)
    s.at(start + 9)
    return s


@pytest.mark.parametrize(("make", "expected"), GAME_RULES_CASES, ids=GAME_RULES_IDS)
def test_game_rules_at_tick_one(tmp_path, make, expected):
    demo = _vesk.Demo(str(make().write(tmp_path / "rules.dem")), preload=False)
    assert (demo.match_id, demo.game_mode) == expected


def test_first_game_rules_in_entity_order(tmp_path):
    s = Scenario()
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_unMatchID": 2, "m_pGameRules.m_eGameMode": 4}, index=30)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_unMatchID": 1, "m_pGameRules.m_eGameMode": 1}, index=20)
    demo = _vesk.Demo(str(s.write(tmp_path / "two.dem")), preload=False)
    assert (demo.match_id, demo.game_mode) == (1, 1)


@pytest.mark.parametrize("magic", [MAGIC, TEST_MAGIC], ids=["engine stamp", "ZODOVI2"])
@pytest.mark.parametrize("compress", [False, True], ids=["plain", "snappy"])
def test_both_stamps_construct(tmp_path, magic, compress):
    s = Scenario(magic=magic, compress=compress, header={"build_num": 6123, "map_name": "dl_hideout"})
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_unMatchID": 99, "m_pGameRules.m_eGameMode": 1})
    s.at(120)
    demo = _vesk.Demo(str(s.write(tmp_path / "stamp.dem")), preload=False)
    assert (demo.build, demo.map_name, demo.total_ticks, demo.tick_rate) == (6123, "dl_hideout", 120, 60)
    assert (demo.match_id, demo.game_mode) == (99, 1)
    assert demo.verify() is True


@pytest.mark.parametrize(
    ("header", "file_info", "error", "message"),
    [
        ({"build_num": None}, {}, _vesk.DemoHeaderError, "missing build number in file header"),
        ({"map_name": None}, {}, _vesk.DemoHeaderError, "missing map name in file header"),
        ({"build_num": None, "map_name": None}, {}, _vesk.DemoHeaderError, "missing build number in file header"),
        ({}, {"playback_ticks": None}, _vesk.DemoInfoError, "missing playback ticks in file info"),
        ({}, {"playback_time": None}, _vesk.DemoInfoError, "missing playback time in file info"),
        ({}, {"playback_ticks": None, "playback_time": None}, _vesk.DemoInfoError,
         "missing playback ticks in file info"),
        ({"build_num": None}, {"playback_ticks": None}, _vesk.DemoHeaderError, "missing build number in file header"),
    ],
    ids=["no build", "no map", "neither", "no ticks", "no time", "no ticks nor time", "header first"],
)
def test_missing_header_fields(tmp_path, header, file_info, error, message):
    s = Scenario(header=header, file_info=file_info)
    s.at(5)
    with pytest.raises(error) as raised:
        _vesk.Demo(str(s.write(tmp_path / "missing.dem")), preload=False)
    assert str(raised.value) == message
    assert type(raised.value) is error


@pytest.mark.parametrize(
    ("file_info", "ticks", "seconds", "rate"),
    [
        ({"playback_ticks": 64000, "playback_time": 1000.0}, 64000, 1000.0, 64),
        ({"playback_ticks": 90, "playback_time": 2.0}, 90, 2.0, 45),
        ({"playback_ticks": 7, "playback_time": 2.0}, 7, 2.0, 4),
        ({"playback_ticks": 7, "playback_time": 0.0}, 7, 0.0, 0),
        ({"playback_ticks": 7, "playback_time": -3.0}, 7, -3.0, 0),
    ],
    ids=["64 per second", "45 per second", "half away from zero", "zero time", "negative time"],
)
def test_tick_rate(tmp_path, file_info, ticks, seconds, rate):
    s = Scenario(file_info=file_info)
    s.at(5)
    demo = _vesk.Demo(str(s.write(tmp_path / "rate.dem")), preload=False)
    assert (demo.total_ticks, demo.total_seconds, demo.tick_rate) == (ticks, seconds, rate)


def test_header_properties_types(tmp_path):
    s = Scenario()
    s.at(5)
    path = s.write(tmp_path / "types.dem")
    demo = _vesk.Demo(str(path), preload=False)
    assert demo.path == path and isinstance(demo.path, Path)
    assert demo.total_clock_time == "0:00"


@pytest.mark.parametrize("tick", [1, 2], ids=["at tick 1", "after tick 1"])
def test_replay_to_tick_one(tmp_path, tick):
    s = Scenario()
    s.at(1)
    s.at(tick)
    s.net_message(55, b"\xff\xff")  # an entity message that does not decode
    s.at(10)
    path = str(s.write(tmp_path / "broken.dem"))
    if tick > 1:
        assert _vesk.Demo(path, preload=False).total_ticks == 10  # the replay stops before it
        return
    with pytest.raises(_vesk.InvalidDemoError) as raised:
        _vesk.Demo(path, preload=False)
    assert str(raised.value) == "protobuf decode error: failed to decode Protobuf message: invalid varint"
