"""Tick and match-clock conversions on written demos: paused ticks from the world rows, the match
clock replicated at game over, and the fallbacks when either is missing."""

import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import GAME_CLASSES
from demo_writer.serializers import Field as F
from demo_writer.serializers import Serializer as S

GAME_OVER = 346
RULES = S("CCitadelGameRulesProxy", F("m_pGameRules", "CCitadelGameRules*", S(
    "CCitadelGameRules", F("m_bGamePaused", "bool"), F("m_flMatchClockAtLastUpdate", "float32"))))
CLASSES = [RULES, *[c for c in GAME_CLASSES if c.name != "CCitadelGameRulesProxy"]]


def clock_demo(tmp_path, *, match_clock=21.25, game_over=2003, last=2100):
    """64 ticks per second, ticks 1000-1002 paused, game over at `game_over`."""
    s = Scenario(CLASSES, tick_interval=1 / 64)
    s.at(1)
    rules = s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_bGamePaused": False})
    for t in (1000, 1001, 1002, 1003):
        s.at(t)
        s.update(rules, {"m_pGameRules.m_bGamePaused": t < 1003})
    if game_over is not None:
        s.at(game_over)
        if match_clock is not None:
            s.update(rules, {"m_pGameRules.m_flMatchClockAtLastUpdate": match_clock})
        s.user_message(GAME_OVER, {"winning_team": 2})
    s.at(last)
    return _vesk.Demo(str(s.write(tmp_path / "clock.dem")), preload=False)


def test_recording_seconds_skip_paused_ticks(tmp_path):
    demo = clock_demo(tmp_path)
    assert demo.tick_rate == 64
    table = [(2000, 1997 / 64, "0:31"), (1001, 1000 / 64, "0:15"), (1000, 1000 / 64, "0:15"),
             (-5, 0.0, "0:00"), (0, 0.0, "0:00")]
    for tick, seconds, text in table:
        assert demo.tick_to_seconds(tick) == seconds
        assert demo.tick_to_clock_time(tick=tick) == text
    assert demo.world_ticks.filter("is_paused")["tick"].to_list() == [1000, 1001, 1002]


def test_match_clock_from_game_over(tmp_path):
    demo = clock_demo(tmp_path)
    # 2000 active ticks at game over: 31.25 s, of which 21.25 s on the match clock.
    assert demo.pregame_seconds == 10.0
    assert demo.game_start_tick == 640
    assert demo.regulation_seconds == 21.25
    assert demo.regulation_ticks == 1360
    assert demo.regulation_clock_time == "0:21"
    table = [(640, 0.0, "0:00"), (0, -10.0, "-0:10"), (600, 600 / 64 - 10.0, "-0:00"),
             (2000, 1997 / 64 - 10.0, "0:21")]
    for tick, seconds, text in table:
        assert demo.tick_to_match_seconds(tick) == seconds
        assert demo.tick_to_match_clock(tick) == text


@pytest.mark.parametrize("match_clock", [0.0, None])
def test_without_a_usable_match_clock_regulation_counts_active_ticks(tmp_path, match_clock):
    demo = clock_demo(tmp_path, match_clock=match_clock)
    assert demo.pregame_seconds is None and demo.game_start_tick is None
    assert demo.tick_to_match_seconds(100) is None and demo.tick_to_match_clock(100) is None
    assert demo.regulation_seconds == 31.25
    assert demo.regulation_ticks == 2000
    assert demo.regulation_clock_time == "0:31"


def test_a_late_recording_has_no_pregame(tmp_path):
    demo = clock_demo(tmp_path, match_clock=40.0)
    assert demo.pregame_seconds is None and demo.game_start_tick is None
    assert demo.regulation_seconds == 40.0


def test_without_game_over(tmp_path):
    demo = clock_demo(tmp_path, game_over=None)
    for name in ("pregame_seconds", "game_start_tick", "regulation_seconds", "regulation_ticks",
                 "regulation_clock_time"):
        assert getattr(demo, name) is None, name
    assert demo.tick_to_match_clock(5) is None
    assert demo.tick_to_seconds(2000) == 1997 / 64


def test_tick_argument_errors(tmp_path):
    demo = clock_demo(tmp_path)
    with pytest.raises(TypeError, match="tick"):
        demo.tick_to_seconds("5")
    with pytest.raises(OverflowError, match="tick"):
        demo.tick_to_clock_time(2**40)
    with pytest.raises(TypeError):
        demo.tick_to_match_seconds()
