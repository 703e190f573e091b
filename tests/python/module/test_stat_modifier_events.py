"""The stat_modifier_events dataset on written demos: stat-viewer slots summed per value type, rows for
the changes of the totals that the catalog lists."""

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from written_demos import DEMOS, f32, open_demo, rows

STAT_MODIFIER_EVENTS = {"tick": pl.Int32, "hero_id": pl.Int64, "stat_type": pl.String, "amount": pl.Float32}
SLOTS = "m_PlayerDataGlobal.m_vecStatViewerModifierValues"
HERO = "m_PlayerDataGlobal.m_nHeroID"
# Value types of the test catalog: 1 health, 4 spirit power, 21 bullet resist reduction (counted
# negative), 22 spirit resist; 30 (bullet evasion) is no stat bonus.
HEALTH, SPIRIT, BULLET_RESIST_REDUCTION, SPIRIT_RESIST, EVASION = 1, 4, 21, 22, 30


def slots(*pairs):
    return {SLOTS: [{"m_eValType": value_type, "m_flValue": value} for value_type, value in pairs]}


def test_stat_modifier_events(tmp_path):
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    player = s.create("CCitadelPlayerController", {HERO: 6, **slots()}, index=1)
    nobody = s.create("CCitadelPlayerController", {HERO: 0, **slots((HEALTH, 50.0))}, index=2)
    s.at(10)
    # Rows of one controller come by ascending value type, whatever the slot order.
    s.update(player, slots((BULLET_RESIST_REDUCTION, 3.0), (HEALTH, 5.0), (0, 7.0), (EVASION, 2.0),
                           (HEALTH, 10.0)))
    s.update(nobody, slots((HEALTH, 60.0)))                   # hero 0: no row, no state
    s.at(11)
    s.update(player, slots((BULLET_RESIST_REDUCTION, 3.0), (HEALTH, 15.0), (SPIRIT, 1e-7)))
    s.at(12)
    s.update(player, slots((BULLET_RESIST_REDUCTION, 3.0), (HEALTH, 15.0), (SPIRIT, 2e-7)))
    s.at(13)
    # 25 slots: only the first 20 are read; the resist reduction left the slots (no row).
    s.update(player, slots(*([(HEALTH, 1.0)] * 20), *([(SPIRIT_RESIST, 9.0)] * 5)))
    s.at(14)
    s.update(player, slots((BULLET_RESIST_REDUCTION, 3.0), (HEALTH, 15.0)))  # back with its old total
    s.update(nobody, {HERO: 7})
    s.at(15)
    frame = open_demo(tmp_path, s).stat_modifier_events
    assert dict(frame.schema) == STAT_MODIFIER_EVENTS
    assert rows(frame) == [
        (10, 6, "health", 15.0),
        (10, 6, "bullet_resist", -3.0),
        (12, 6, "spirit_power", f32(2e-7)),   # 1e-7 alone stayed below the epsilon
        (13, 6, "health", 5.0),
        (14, 6, "health", -5.0),
        (14, 7, "health", 60.0),
    ]


def test_stat_modifier_events_are_the_same_with_and_without_messages(tmp_path):
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    player = s.create("CCitadelPlayerController", {HERO: 6, **slots((HEALTH, 5.0))}, index=1)
    s.at(10)
    s.update(player, slots((HEALTH, 8.0), (SPIRIT, 2.0)))
    path = s.write(tmp_path / "game.dem")
    alone = _vesk.Demo(str(path), preload=False)
    together = _vesk.Demo(str(path), preload=False)
    together.load("stat_modifier_events", "kills")
    assert rows(alone.stat_modifier_events) == rows(together.stat_modifier_events) == [
        (0, 6, "health", 5.0), (10, 6, "health", 3.0), (10, 6, "spirit_power", 2.0)]


def test_recordings_stat_modifier_events():
    if not DEMOS.is_dir() or not sorted(DEMOS.glob("*.dem")):
        pytest.skip(f"no recordings in {DEMOS}")
    for path in sorted(DEMOS.glob("*.dem")):
        frame = _vesk.Demo(str(path), preload=False).stat_modifier_events
        assert dict(frame.schema) == STAT_MODIFIER_EVENTS, path.name
        assert (frame["hero_id"] != 0).all(), path.name
        assert set(frame["stat_type"]) <= {"health", "spirit_power", "fire_rate", "weapon_damage",
                                           "cooldown_reduction", "ammo", "bullet_resist", "spirit_resist"}
