"""The game-rules datasets of the load pass, rift and street_brawl_ticks, on written demos."""

import math

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.serializers import Field as F
from demo_writer.serializers import Serializer as S
from written_demos import DEMOS, f32, open_demo, rows

RIFT = {"rift_num": pl.Int32, "announce_tick": pl.Int32, "active_tick": pl.Int32, "capture_tick": pl.Int32,
        "expire_tick": pl.Int32, "winning_team": pl.Int32, "lane": pl.Int64, "x": pl.Float32, "y": pl.Float32,
        "z": pl.Float32}
STREET_BRAWL_TICKS = {"tick": pl.Int32, "round": pl.Int32, "state": pl.Int32, "amber_score": pl.Int32,
                      "sapphire_score": pl.Int32, "buy_countdown": pl.Int32, "next_state_time": pl.Float32,
                      "state_start_time": pl.Float32, "non_combat_time": pl.Float32}

RULES = "CCitadelGameRulesProxy"
CASH_IN, TEAM, PLACE = ("m_pGameRules.m_timeKothCashInStarted", "m_pGameRules.m_nKothScoringTeam",
                        "m_pGameRules.m_vKothCashInCurrentLocation")
BRAWL = "m_pGameRules.m_tStreetBrawl"


# --- rift ---------------------------------------------------------------------------------------

def spawner(s, index):
    return s.create("CCitadelItemKothSpawner", {"m_iTeamNum": 0}, index=index)


def rift_scenario():
    s = Scenario()
    rules = s.create(RULES, {"m_pGameRules.m_eGameMode": 1, CASH_IN: 0.0, TEAM: 0}, index=30)
    s.at(10)
    spawner(s, 80)
    s.at(11)
    spawner(s, 81)                                       # the latest new spawner announces
    s.at(12)
    s.update(rules, {CASH_IN: 5.0, PLACE: (-7000.0, 500.0, 100.0)})
    s.at(13)
    s.update(rules, {PLACE: (0.0, 0.0, 0.0)})            # no place yet: the last one stays
    spawner(s, 82)                                       # while a rift runs: announces nothing
    s.at(14)
    s.update(rules, {TEAM: 2})                           # captured
    s.at(15)
    s.update(rules, {TEAM: 0})
    s.at(16)
    s.update(rules, {TEAM: 3})                           # a second rise is no second capture
    s.at(17)
    s.update(rules, {CASH_IN: 0.0})                      # ends
    # Second rift: the scoring team is already set when it starts, so it is never captured.
    s.at(20)
    s.update(rules, {CASH_IN: 30.0, PLACE: (7000.0, 0.0, 0.0)})
    s.at(21)
    s.update(rules, {PLACE: (math.nan, 0.0, 0.0)})
    s.at(22)
    s.update(rules, {PLACE: (1000000.0, 0.0, 0.0)})
    s.at(23)
    s.update(rules, {CASH_IN: math.inf})                 # not finite: ends, expired
    # Third rift: captured on the call it ends; it never gets a place.
    s.at(30)
    s.update(rules, {CASH_IN: 40.0, TEAM: 0})
    s.at(31)
    s.update(rules, {CASH_IN: -1.0, TEAM: 2})
    # Fourth: a spawner deleted and made again at its index announces; outside every lane.
    s.at(35)
    s.delete(80)
    s.at(36)
    spawner(s, 80)
    s.at(40)
    s.update(rules, {CASH_IN: 50.0, TEAM: 0, PLACE: (7612.0, 1100.0, 0.0)})
    s.at(41)
    s.update(rules, {CASH_IN: 0.0})
    # Fifth: still running at the end, no row.
    s.at(50)
    s.update(rules, {CASH_IN: 60.0})
    s.at(51)
    return s


def test_rift(tmp_path):
    frame = open_demo(tmp_path, rift_scenario()).rift
    assert dict(frame.schema) == RIFT
    assert rows(frame) == [
        (1, 11, 12, 14, None, 2, 1, -7000.0, 500.0, 100.0),
        (2, None, 20, None, 23, None, 6, 7000.0, 0.0, 0.0),
        (3, None, 30, 31, None, 2, 0, 0.0, 0.0, 0.0),
        (4, 36, 40, None, 41, None, 0, 7612.0, 1100.0, 0.0),
    ]


@pytest.mark.parametrize(("x", "y", "lane"), [
    (-7560.0 - 1024.0, 1024.0, 1), (-7560.0 + 1024.0, -1024.0, 1), (-7560.0 - 1025.0, 0.0, 0),
    (7612.0 + 1024.0, 0.0, 6), (7612.0, -1024.5, 0), (0.0, 0.0, 0), (-7000.0, 500.0, 1)])
def test_rift_lane_edges(tmp_path, x, y, lane):
    s = Scenario()
    rules = s.create(RULES, {"m_pGameRules.m_eGameMode": 1}, index=30)
    s.at(10)
    s.update(rules, {CASH_IN: 1.0, PLACE: (x, y, 5.0)})
    s.at(11)
    s.update(rules, {CASH_IN: 0.0})
    assert rows(open_demo(tmp_path, s).rift) == [(1, None, 10, None, 11, None, lane, f32(x), f32(y), 5.0)]


def test_rift_without_game_rules_is_an_empty_frame(tmp_path):
    s = Scenario()
    s.at(10)
    spawner(s, 80)
    frame = open_demo(tmp_path, s).rift
    assert dict(frame.schema) == RIFT and frame.height == 0


# --- street-brawl ticks -------------------------------------------------------------------------

def brawl(round_=0, state=0, amber=0, sapphire=0, countdown=0, next_time=0.0, start_time=0.0, non_combat=0.0):
    return {f"{BRAWL}.m_iRound": round_, f"{BRAWL}.m_eStreetBrawlState": state,
            f"{BRAWL}.m_iTeamAmberScore": amber, f"{BRAWL}.m_iTeamSapphireScore": sapphire,
            f"{BRAWL}.m_iLastBuyCountDown": countdown, f"{BRAWL}.m_flNextStateTime": next_time,
            f"{BRAWL}.m_flStreetBrawlStateStartTime": start_time, f"{BRAWL}.m_flStreetBrawlTotalNonCombatTime": non_combat}


def test_street_brawl_ticks(tmp_path):
    s = Scenario()
    rules = s.create(RULES, {"m_pGameRules.m_eGameMode": 4, **brawl(1, 2, 0, 0, 5, 30.5, 10.0, 2.25)}, index=30)
    s.at(10)
    s.update(rules, brawl(2, 3, 1, 0, -1, 40.0, 30.5, 2.5))
    s.at(11)                                  # nothing changes: still a row
    s.at(12)
    s.leave(rules)                            # an entity that left still occupies its slot
    s.at(13)
    s.delete(rules)                           # no game rules: no row
    s.at(14)
    frame = open_demo(tmp_path, s).street_brawl_ticks
    assert dict(frame.schema) == STREET_BRAWL_TICKS
    first = (1, 2, 0, 0, 5, 30.5, 10.0, 2.25)
    second = (2, 3, 1, 0, -1, 40.0, 30.5, 2.5)
    assert rows(frame) == [(0, *first), (10, *second), (11, *second), (12, *second)]


# The game rules with the round stored as a 64-bit integer: only its low 32 bits are read.
WIDE_ROUND_RULES = S(RULES, F("m_pGameRules", "CCitadelGameRules*", S(
    "CCitadelGameRules",
    F("m_eGameMode", "ECitadelGameMode"),
    F("m_tStreetBrawl", "CCitadelStreetBrawl", S("CCitadelStreetBrawl", F("m_iRound", "int64"))),
)))


def test_street_brawl_ticks_read_the_first_game_rules_and_cut_wide_values(tmp_path):
    s = Scenario(classes=[WIDE_ROUND_RULES])
    s.create(RULES, {"m_pGameRules.m_eGameMode": 4, f"{BRAWL}.m_iRound": (7 << 32) | 3}, index=40)
    s.at(10)
    s.create(RULES, {"m_pGameRules.m_eGameMode": 4, f"{BRAWL}.m_iRound": -2}, index=20)
    s.at(11)
    frame = open_demo(tmp_path, s).street_brawl_ticks
    assert [(tick, round_) for tick, round_, *_ in rows(frame)] == [(0, 3), (10, -2), (11, -2)]
    assert rows(frame)[0][2:] == (0, 0, 0, 0, 0.0, 0.0, 0.0)    # fields the class lacks read as 0


def test_street_brawl_ticks_need_a_street_brawl_demo(tmp_path):
    s = Scenario()
    s.create(RULES, {"m_pGameRules.m_eGameMode": 1}, index=30)
    with pytest.raises(_vesk.NotStreetBrawlError):
        open_demo(tmp_path, s).street_brawl_ticks


def test_recordings_game_rules_datasets():
    if not DEMOS.is_dir() or not sorted(DEMOS.glob("*.dem")):
        pytest.skip(f"no recordings in {DEMOS}")
    for path in sorted(DEMOS.glob("*.dem")):
        demo = _vesk.Demo(str(path), preload=False)
        rift = demo.rift
        assert dict(rift.schema) == RIFT, path.name
        # These builds predate the rift: their game rules have no cash-in fields.
        assert rift.height == 0, path.name
        if demo.game_mode == 4:
            assert dict(demo.street_brawl_ticks.schema) == STREET_BRAWL_TICKS
        else:
            with pytest.raises(_vesk.NotStreetBrawlError):
                demo.street_brawl_ticks
