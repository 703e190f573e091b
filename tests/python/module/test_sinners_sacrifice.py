"""The sinners_sacrifice dataset on written demos: spawn, hits from Damage messages and from unclaimed
health decreases, resets, removals."""

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import BODY, HEALTH, MAX_HEALTH, TEAM, position
from demo_writer.serializers import Serializer
from written_demos import DEMOS, open_demo, rows, world

SINNERS_SACRIFICE = {"tick": pl.Int32, "event": pl.String, "entity_id": pl.Int32, "entity_serial": pl.UInt32,
                     "attacker_hero_id": pl.Int64, "damage": pl.Int32, "health": pl.Int64,
                     "max_health": pl.Int64, "team_num": pl.Int64, "x": pl.Float32, "y": pl.Float32,
                     "z": pl.Float32}

MACHINE, HIDEOUT = "CNPC_Neutral_SinnersSacrifice", "CNPC_Neutral_SinnersSacrifice_Hideout"
PAWN_HERO = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"
DAMAGE = 300

# The hideout machine laid out in another field order than the plain one: read with the plain
# machine's keys, its health and team would come out swapped.
HIDEOUT_REORDERED = Serializer(HIDEOUT, TEAM, MAX_HEALTH, HEALTH, BODY)


def machine(s, class_name, index, health, max_health=100, team=4, x=100.0):
    return s.create(class_name, {"m_iHealth": health, "m_iMaxHealth": max_health, "m_iTeamNum": team,
                                 **position(x, 200.0, 0.0)}, index=index)


def test_sinners_sacrifice(tmp_path):
    s = Scenario()
    s.add_class(HIDEOUT_REORDERED)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    attacker = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6}, index=3)
    s.at(10)
    a = machine(s, MACHINE, 90, 100)
    b = machine(s, HIDEOUT, 91, 50, max_health=50, team=2, x=300.0)
    idle = s.create(MACHINE, {"m_iTeamNum": 4}, index=92)           # no health fields: never a row
    s.at(11)
    s.update(a, {"m_iHealth": 80})
    s.user_message(DAMAGE, {"entindex_victim": 90, "entindex_attacker": attacker.index, "damage": 20})
    s.at(12)
    s.update(b, {"m_iHealth": 40})                                   # no message claims it
    s.at(13)
    s.update(a, {"m_iHealth": 60})
    s.user_message(DAMAGE, {"entindex_victim": 90, "entindex_attacker": attacker.index, "damage": 7})
    s.user_message(DAMAGE, {"entindex_victim": 90, "entindex_attacker": 55, "damage": 13})  # no hero there
    s.at(14)
    s.update(a, {"m_iHealth": 100})
    s.update(idle, {"m_iTeamNum": 2})
    s.user_message(DAMAGE, {"entindex_victim": 92, "damage": 1})     # an untracked machine
    s.user_message(DAMAGE, {"entindex_victim": 95, "damage": 1})     # nothing there
    s.user_message(DAMAGE, {"damage": 1})                            # no victim
    s.at(15)
    s.update(a, {"m_iTeamNum": 3, **position(150.0, 200.0, 0.0)})   # stored without a row
    s.update(b, {"m_iHealth": 0})                                    # reads as inactive: kept as it was
    s.at(16)
    s.update(b, {"m_iHealth": 40})                                   # back at the kept health: no row
    s.delete(a)
    s.user_message(DAMAGE, {"entindex_victim": 90, "damage": 5})     # the deleted machine: no row
    s.at(17)
    again = machine(s, MACHINE, 90, 100)                             # a new machine in the slot
    s.at(18)
    s.update(again, {"m_iHealth": 95})
    s.update(b, {"m_iHealth": 30})                                   # unclaimed at the end of the demo
    frame = open_demo(tmp_path, s).sinners_sacrifice
    assert dict(frame.schema) == SINNERS_SACRIFICE

    at_a = world(s, MACHINE, 100.0, 200.0, 0.0)
    moved = world(s, MACHINE, 150.0, 200.0, 0.0)
    at_b = world(s, HIDEOUT, 300.0, 200.0, 0.0)
    assert rows(frame) == [
        (10, "spawned", 90, 1, 0, 0, 100, 100, 4, *at_a),
        (10, "spawned", 91, 1, 0, 0, 50, 50, 2, *at_b),
        (11, "hit", 90, 1, 6, 20, 80, 100, 4, *at_a),
        (12, "hit", 91, 1, 0, 10, 40, 50, 2, *at_b),
        (13, "hit", 90, 1, 6, 7, 60, 100, 4, *at_a),
        (13, "hit", 90, 1, 0, 13, 60, 100, 4, *at_a),
        (14, "reset", 90, 1, 0, 0, 100, 100, 4, *at_a),
        (17, "spawned", 90, 2, 0, 0, 100, 100, 4, *at_a),
        (18, "hit", 90, 2, 0, 5, 95, 100, 4, *at_a),
        (18, "hit", 91, 1, 0, 10, 30, 50, 2, *at_b),
    ]
    assert moved != at_a


def test_unclaimed_hits_come_before_the_next_ticks_rows(tmp_path):
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    s.at(10)
    high = machine(s, MACHINE, 91, 100)
    low = machine(s, HIDEOUT, 90, 100)
    s.at(11)
    s.update(high, {"m_iHealth": 90})
    s.update(low, {"m_iHealth": 99})
    s.at(12)
    s.update(high, {"m_iHealth": 100})
    got = [(tick, event, entity, damage) for tick, event, entity, _, _, damage, *_ in
           rows(open_demo(tmp_path, s).sinners_sacrifice)]
    # Flushed at the start of tick 12's call, by entity index.
    assert got == [(10, "spawned", 90, 0), (10, "spawned", 91, 0), (11, "hit", 90, 1), (11, "hit", 91, 10),
                   (12, "reset", 91, 0)]


@pytest.mark.parametrize("also", [(), ("damage",)], ids=["alone", "with damage"])
def test_undecodable_damage_fails_the_load(tmp_path, also):
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=30)
    s.at(10)
    machine(s, MACHINE, 90, 100)
    s.user_message(DAMAGE, b"\x08\xff")
    s.at(11)
    demo = open_demo(tmp_path, s)
    with pytest.raises(_vesk.DemoMessageError) as raised:
        demo.load("sinners_sacrifice", *also)
    assert str(raised.value).startswith("Failed to decode Damage event: failed to decode Protobuf message: ")
    # Nothing of the pass was stored: the next request fails the same way.
    with pytest.raises(_vesk.DemoMessageError):
        demo.sinners_sacrifice


def recordings():
    if not DEMOS.is_dir() or not sorted(DEMOS.glob("*.dem")):
        pytest.skip(f"no recordings in {DEMOS}")
    return sorted(DEMOS.glob("*.dem"))


def test_recordings_sinners_sacrifice():
    for path in recordings():
        frame = _vesk.Demo(str(path), preload=False).sinners_sacrifice
        assert dict(frame.schema) == SINNERS_SACRIFICE, path.name
        assert set(frame["event"]) <= {"spawned", "hit", "reset"}, path.name
        assert (frame["health"] >= 1).all() and (frame["health"] <= frame["max_health"]).all(), path.name
        for axis in "xyz":
            assert frame[axis].is_between(-16384.0, 16384.0).all(), path.name
        # Only the 10524 build has the machine class; its one machine is seen when the replay starts.
        if "b10524" in path.name:
            assert frame.filter(pl.col("event") == "spawned").height >= 1
