"""World and modifier datasets of the load pass: written demos for each tracker's rules, then the recordings."""

import math

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import BODY, HEALTH, LANE, MAX_HEALTH, TEAM, position
from demo_writer.serializers import Serializer
from written_demos import DEMOS, open_demo, rows, world

OBJECTIVES = {"tick": pl.Int32, "objective_type": pl.String, "team_num": pl.Int64, "lane": pl.Int64,
              "health": pl.Int64, "max_health": pl.Int64, "phase": pl.Int64, "x": pl.Float32, "y": pl.Float32,
              "z": pl.Float32, "entity_id": pl.Int32}
NEUTRALS = {"tick": pl.Int32, "team_num": pl.Int64, "health": pl.Int64, "max_health": pl.Int64, "x": pl.Float32,
            "y": pl.Float32, "z": pl.Float32, "entity_id": pl.Int32}
ACTIVE_MODIFIERS = {"tick": pl.Int32, "hero_id": pl.Int64, "event": pl.String, "serial": pl.UInt32,
                    "modifier_id": pl.UInt32, "ability_id": pl.UInt32, "duration": pl.Float32,
                    "caster_hero_id": pl.Int64, "stacks": pl.Int32}
SCHEMAS = {"objectives": OBJECTIVES, "neutrals": NEUTRALS, "active_modifiers": ACTIVE_MODIFIERS}

PAWN_HERO = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"
NO_ENTITY = 0xFFFFFF


def game_scenario(classes=()):
    s = Scenario()
    for c in classes:
        s.add_class(c)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1, "m_pGameRules.m_nTotalPausedTicks": 0},
             index=30)
    return s


# --- objectives and neutrals --------------------------------------------------------------------

# A mid boss whose fields sit in another order than the walker's: read with the walker's keys, its
# values would come out swapped.
MID_BOSS_REORDERED = Serializer("CNPC_MidBoss", TEAM, LANE, MAX_HEALTH, HEALTH, BODY)


def objectives_scenario():
    s = game_scenario([MID_BOSS_REORDERED])
    s.at(10)
    walker = s.create("CNPC_Boss_Tier2", {"m_iHealth": 100, "m_iMaxHealth": 100, "m_iTeamNum": 2, "m_iLane": 1,
                                          **position(-5000.0, 3000.0, 100.0)}, index=40)
    patron = s.create("CNPC_Boss_Tier3", {"m_iHealth": 500, "m_iMaxHealth": 500, "m_iTeamNum": 3, "m_iLane": 4,
                                          "m_ePhase": 0, **position(100.0, 200.0, 300.0)}, index=41)
    s.create("CNPC_MidBoss", {"m_iHealth": 300, "m_iMaxHealth": 900, "m_iTeamNum": 4, "m_iLane": 7,
                              **position(0.0, 0.0, 0.0)}, index=42)
    shrine = s.create("CCitadel_Destroyable_Building", {"m_iHealth": 50, "m_iMaxHealth": 60, "m_iTeamNum": 3,
                                                        **position(10.0, 20.0, 30.0)}, index=43)
    barracks = s.create("CNPC_BarrackBoss", {"m_iHealth": 10, "m_iTeamNum": 2, "m_iLane": 1}, index=44)
    s.at(11)
    s.update(patron, {"m_ePhase": 1})          # the phase alone gives a row
    s.update(barracks, {"m_iHealth": 5})       # max health 0: never a row
    s.update(walker, {"m_iTeamNum": 3})        # team is not compared
    s.at(12)
    s.update(walker, {"m_iHealth": 90, "m_iTeamNum": 2})
    s.update(shrine, {"m_iTeamNum": 2})        # touched without a change
    s.at(13)
    s.delete(walker)
    s.at(14)
    # A new walker at the same index with the stored values: no first row.
    again = s.create("CNPC_Boss_Tier2", {"m_iHealth": 90, "m_iMaxHealth": 100, "m_iTeamNum": 2, "m_iLane": 1},
                     index=40)
    s.at(15)
    s.update(again, {"m_iHealth": 80})
    s.at(16)
    return s


def test_objectives(tmp_path):
    s = objectives_scenario()
    frame = open_demo(tmp_path, s).objectives
    assert dict(frame.schema) == OBJECTIVES
    walker = world(s, "CNPC_Boss_Tier2", -5000.0, 3000.0, 100.0)
    patron = world(s, "CNPC_Boss_Tier3", 100.0, 200.0, 300.0)
    mid = world(s, "CNPC_MidBoss", 0.0, 0.0, 0.0)
    shrine = world(s, "CCitadel_Destroyable_Building", 10.0, 20.0, 30.0)
    origin = (-16384.0, -16384.0, -16384.0)  # no position fields written
    assert rows(frame) == [
        (10, "walker", 2, 1, 100, 100, 0, *walker, 40),
        (10, "patron", 3, 4, 500, 500, 0, *patron, 41),
        (10, "mid_boss", 4, 7, 300, 900, 0, *mid, 42),
        (10, "shrine", 3, 0, 50, 60, 0, *shrine, 43),
        (11, "patron", 3, 4, 500, 500, 1, *patron, 41),
        (12, "walker", 2, 1, 90, 100, 0, *walker, 40),
        (15, "walker", 2, 1, 80, 100, 0, *origin, 40),
    ]


def neutral_scenario():
    s = game_scenario()
    s.at(10)
    camp = s.create("CNPC_TrooperNeutral", {"m_iHealth": 100, "m_iMaxHealth": 100, "m_iTeamNum": 4,
                                            "m_lifeState": 0, **position(100.0, 200.0, 50.0)}, index=50)
    ghost = s.create("CNPC_TrooperNeutral", {"m_iHealth": 100, "m_iTeamNum": 4}, index=51)
    s.at(11)
    s.update(camp, {"m_iHealth": 80})
    s.update(ghost, {"m_iHealth": 90})                              # max health 0: never a row
    s.at(12)
    s.update(camp, {"m_lifeState": 2, "m_iHealth": 0})              # dies: no row
    s.at(13)
    s.update(camp, {**position(300.0, 200.0, 50.0)})                # dead and moved: no row
    s.at(14)
    s.update(camp, {"m_lifeState": 0, "m_iHealth": 80, **position(100.0, 200.0, 50.0)})  # alive again
    s.at(15)
    s.update(camp, {"m_iTeamNum": 4})                               # touched, unchanged
    s.at(16)
    s.update(camp, {**position(100.0, 200.0, 50.5)})                # any bit of the position
    s.at(17)
    return s


def test_neutrals(tmp_path):
    s = neutral_scenario()
    frame = open_demo(tmp_path, s).neutrals
    assert dict(frame.schema) == NEUTRALS
    here = world(s, "CNPC_TrooperNeutral", 100.0, 200.0, 50.0)
    moved = world(s, "CNPC_TrooperNeutral", 100.0, 200.0, 50.5)
    assert moved != here
    assert rows(frame) == [
        (10, 4, 100, 100, *here, 50),
        (11, 4, 80, 100, *here, 50),
        (14, 4, 80, 100, *here, 50),
        (16, 4, 80, 100, *moved, 50),
    ]


def test_world_datasets_are_the_same_with_and_without_messages(tmp_path):
    alone = open_demo(tmp_path, objectives_scenario(), "a.dem")
    alone.load("objectives")
    together = open_demo(tmp_path, objectives_scenario(), "b.dem")
    together.load("objectives", "kills")
    assert alone.objectives.equals(together.objectives)


# --- active modifiers ---------------------------------------------------------------------------

def players(s, count):
    """Pawns with heroes 1..count at indices 1..count."""
    return [s.create("CCitadelPlayerPawn", {PAWN_HERO: hero}, index=hero) for hero in range(1, count + 1)]


def events(frame):
    return [(tick, hero, event, serial) for tick, hero, event, serial, *_ in rows(frame)]


def test_active_modifier_lifecycle(tmp_path):
    s = game_scenario()
    a, b, c = players(s, 3)
    stranger = s.create("CCitadelPlayerPawn", {PAWN_HERO: 0}, index=9)
    s.at(10)
    buff = s.modifier({"serial_number": 1, "modifier_subclass": 42, "ability_subclass": 7, "parent": a.handle,
                       "caster": b.handle, "duration": 5.0, "last_applied_time": 1.0, "stack_count": 1})
    lost = s.modifier({"serial_number": 2, "modifier_subclass": 43, "parent": NO_ENTITY})
    unknown = s.modifier({"serial_number": 3, "modifier_subclass": 44, "parent": stranger.handle})
    s.at(11)
    s.modifier({"serial_number": 1, "stack_count": 2}, index=buff)
    s.at(12)
    s.modifier({"serial_number": 1, "stack_count": 3, "parent": NO_ENTITY}, index=buff)  # the cached hero stays
    s.at(13)
    s.modifier({"serial_number": 1, "last_applied_time": 2.0}, index=buff)  # refresh only
    s.at(14)
    s.modifier({"serial_number": 1, "caster": stranger.handle, "duration": 6.0}, index=buff)  # caster kept
    s.at(15)
    s.modifier({"serial_number": 1, "entry_type": 2}, index=buff)
    s.modifier({"serial_number": 2, "entry_type": 2}, index=lost)
    s.modifier({"serial_number": 3, "entry_type": 2}, index=unknown)
    s.at(16)
    moved = s.modifier({"serial_number": 5, "modifier_subclass": 50, "parent": a.handle})
    s.at(17)
    s.modifier({"serial_number": 5, "parent": c.handle}, index=moved)  # the serial changes player
    s.at(18)
    frame = open_demo(tmp_path, s).active_modifiers
    assert dict(frame.schema) == ACTIVE_MODIFIERS
    assert rows(frame) == [
        (10, 1, "applied", 1, 42, 7, 5.0, 2, 1),
        (11, 1, "changed", 1, 42, 7, 5.0, 2, 2),
        (12, 1, "changed", 1, 42, 7, 5.0, 2, 3),
        (13, 1, "changed", 1, 42, 7, 5.0, 2, 3),
        (14, 1, "changed", 1, 42, 7, 6.0, 2, 3),
        (15, 1, "removed", 1, 42, 7, 6.0, 2, 3),
        (16, 1, "applied", 5, 50, 0, -1.0, 0, 0),
        (17, 1, "removed", 5, 50, 0, -1.0, 0, 0),
        (17, 3, "applied", 5, 50, 0, -1.0, 0, 0),
    ]


@pytest.mark.parametrize(("heroes", "silent"), [(5, False), (6, True)])
def test_mass_readd_is_adopted_silently(tmp_path, heroes, silent):
    s = game_scenario()
    pawns = players(s, heroes)
    s.at(10)
    first = [s.modifier({"serial_number": 100 + i, "modifier_subclass": 42, "parent": p.handle})
             for i, p in enumerate(pawns)]
    s.at(11)
    for i, index in enumerate(first):
        s.modifier({"serial_number": 100 + i, "entry_type": 2}, index=index)
    s.at(12)
    again = [s.modifier({"serial_number": 200 + i, "modifier_subclass": 42, "parent": p.handle})
             for i, p in enumerate(pawns)]
    s.modifier({"serial_number": 300, "modifier_subclass": 99, "parent": pawns[0].handle})  # a new pair
    s.at(13)
    s.modifier({"serial_number": 200, "stack_count": 4}, index=again[0])
    s.at(14)
    s.modifier({"serial_number": 200, "entry_type": 2}, index=again[0])
    s.at(15)
    got = events(open_demo(tmp_path, s).active_modifiers)
    readded = [(12, p + 1, "applied", 200 + p) for p in range(heroes)]
    later = [(13, 1, "changed", 200), (14, 1, "removed", 200)]
    expected = ([(10, p + 1, "applied", 100 + p) for p in range(heroes)] +
                [(11, p + 1, "removed", 100 + p) for p in range(heroes)] +
                ([] if silent else readded) + [(12, 1, "applied", 300)] + ([] if silent else later))
    assert got == expected


@pytest.mark.parametrize("clock", [True, False])
def test_modifier_expires_with_the_game_clock(tmp_path, clock):
    s = game_scenario()
    (pawn,) = players(s, 1)
    if clock:  # the game time: the controller's tick base less the paused ticks, 60 ticks a second
        controller = s.create("CCitadelPlayerController", {"m_hPawn": pawn.handle, "m_nTickBase": 60}, index=20)
    s.at(10)
    s.modifier({"serial_number": 1, "modifier_subclass": 42, "parent": pawn.handle, "duration": 2.0,
                "last_applied_time": 1.0})
    for tick, base in ((11, 179), (12, 180), (13, 240)):
        s.at(tick)
        if clock:
            s.update(controller, {"m_nTickBase": base})
    s.at(14)
    got = events(open_demo(tmp_path, s).active_modifiers)
    # The modifier ends at 3.0 s: tick base 180, written at tick 12. Without a clock only the
    # table's own removal would end it.
    assert got == [(10, 1, "applied", 1)] + ([(12, 1, "removed", 1)] if clock else [])


# --- breakables ---------------------------------------------------------------------------------

BREAKABLES = {"tick": pl.Int32, "event": pl.String, "entity_id": pl.Int32, "entity_serial": pl.UInt32,
              "subclass_id": pl.UInt32, "subclass_name": pl.String, "team_num": pl.Int64, "x": pl.Float32,
              "y": pl.Float32, "z": pl.Float32}
SCHEMAS["breakables"] = BREAKABLES


def prop(s, index, subclass, x):
    return s.create("CCitadel_BreakableProp", {"m_nSubclassID": subclass, "m_iTeamNum": 0,
                                               **position(x, 0.0, 0.0)}, index=index)


def test_breakables(tmp_path, monkeypatch):
    import vesk

    monkeypatch.setattr(vesk, "breakable_names", lambda: {11: "crate", 12: "barrel"})
    s = game_scenario()
    s.at(10)
    back = prop(s, 60, 11, 1.0)       # leaves and enters again: no row
    kept = prop(s, 61, 12, 2.0)       # moves, then leaves for good
    later = prop(s, 62, 11, 3.0)      # leaves in the same tick as `kept`, lower index... after it
    first = prop(s, 59, 99, 4.0)      # same tick, lowest index; its subclass has no name
    gone = prop(s, 63, 12, 5.0)       # removed with its slot left empty
    swapped = prop(s, 64, 12, 6.0)    # removed, and the slot takes another entity at once
    s.at(11)
    s.leave(back)
    s.update(kept, position(2.5, 0.0, 0.0))
    s.at(12)
    s.update(back, {"m_iTeamNum": 0})  # enters again
    s.leave(kept)
    s.leave(later)
    s.leave(first)
    s.at(13)
    s.delete(gone)
    s.delete(swapped)
    prop(s, 64, 11, 7.0)
    s.at(14)
    frame = open_demo(tmp_path, s).breakables
    assert dict(frame.schema) == BREAKABLES
    at = lambda x: world(s, "CCitadel_BreakableProp", x, 0.0, 0.0)  # noqa: E731
    assert rows(frame) == [
        (12, "broken", 59, 1, 99, "BREAKABLE_NOT_FOUND", 0, *at(4.0)),
        (12, "broken", 61, 1, 12, "barrel", 0, *at(2.5)),
        (12, "broken", 62, 1, 11, "crate", 0, *at(3.0)),
        (13, "broken", 63, 1, 12, "barrel", 0, *at(5.0)),
    ]


def test_breakables_without_props_is_an_empty_frame(tmp_path):
    frame = open_demo(tmp_path, game_scenario()).breakables
    assert dict(frame.schema) == BREAKABLES and frame.height == 0


# --- urn ----------------------------------------------------------------------------------------

URN = {"tick": pl.Int32, "event": pl.String, "hero_id": pl.Int64, "team_num": pl.Int64, "x": pl.Float32,
       "y": pl.Float32, "z": pl.Float32}
SCHEMAS["urn"] = URN
CARRY, DELIVERED = {"ability_subclass": 0x9647F913}, {"modifier_subclass": 0xC9FDB663}


def trigger(s, index, disabled, team, x):
    return s.create("CCitadelIdolReturnTrigger", {"m_bDisabled": disabled, "m_iTeamNum": team,
                                                  **position(x, 0.0, 0.0)}, index=index)


def test_urn_carrying_and_delivery(tmp_path):
    s = game_scenario()
    one = s.create("CCitadelPlayerPawn", {PAWN_HERO: 1, **position(100.0, 0.0, 0.0)}, index=1)
    two = s.create("CCitadelPlayerPawn", {PAWN_HERO: 2, **position(200.0, 0.0, 0.0)}, index=2)
    stranger = s.create("CCitadelPlayerPawn", {PAWN_HERO: 0}, index=3)
    s.at(10)
    first = s.modifier({"serial_number": 1, "parent": one.handle, **CARRY})
    s.modifier({"serial_number": 90, "parent": NO_ENTITY, **CARRY})        # no player: ignored
    s.modifier({"serial_number": 91, "parent": stranger.handle, **CARRY})  # no hero: ignored
    s.at(11)
    second = s.modifier({"serial_number": 2, "parent": one.handle, **CARRY})  # already carrying
    s.at(12)
    s.modifier({"serial_number": 1, "entry_type": 2}, index=first)           # one carry left
    s.at(13)
    s.modifier({"serial_number": 3, "modifier_subclass": 5, "parent": one.handle}, index=second)  # reused
    s.modifier({"serial_number": 4, "parent": two.handle, **CARRY})
    s.at(20)
    delivery = s.modifier({"serial_number": 10, "parent": two.handle, **DELIVERED})
    s.at(21)
    s.modifier({"serial_number": 10, "parent": two.handle, "stack_count": 2, **DELIVERED}, index=delivery)
    s.at(84)
    s.modifier({"serial_number": 11, "parent": two.handle, **DELIVERED})     # 64 ticks later
    s.at(85)
    s.modifier({"serial_number": 12, "parent": two.handle, **DELIVERED})     # 65 ticks later
    s.at(86)
    frame = open_demo(tmp_path, s).urn
    assert dict(frame.schema) == URN
    pawn = lambda x: world(s, "CCitadelPlayerPawn", x, 0.0, 0.0)  # noqa: E731
    assert rows(frame) == [
        (10, "picked_up", 1, 0, *pawn(100.0)),
        (13, "picked_up", 2, 0, *pawn(200.0)),
        (13, "dropped", 1, 0, *pawn(100.0)),   # after the tick's other modifier rows
        (20, "returned", 2, 0, *pawn(200.0)),
        (85, "returned", 2, 0, *pawn(200.0)),
    ]


def test_urn_delivery_points(tmp_path):
    s = game_scenario()
    s.at(10)
    off = trigger(s, 70, True, 2, 1.0)   # first seen disabled: no row
    trigger(s, 71, False, 0, 2.0)        # enabled without a team: no row
    on = trigger(s, 72, False, 2, 3.0)
    s.at(11)
    s.update(on, {"m_iTeamNum": 3})      # a team change while enabled
    s.update(off, {"m_bDisabled": False})
    s.at(12)
    s.update(on, {"m_bDisabled": True})
    s.update(off, {"m_iTeamNum": 2})     # touched, unchanged
    s.at(13)
    at = lambda x: world(s, "CCitadelIdolReturnTrigger", x, 0.0, 0.0)  # noqa: E731
    assert rows(open_demo(tmp_path, s).urn) == [
        (10, "delivery_active", 0, 2, *at(3.0)),
        (11, "delivery_active", 0, 2, *at(1.0)),
        (11, "delivery_active", 0, 3, *at(3.0)),
        (12, "delivery_inactive", 0, 3, *at(3.0)),
    ]


# --- recordings ---------------------------------------------------------------------------------

def recordings():
    if not DEMOS.is_dir():
        pytest.skip(f"no recordings in {DEMOS}")
    found = sorted(DEMOS.glob("*.dem"))
    if not found:
        pytest.skip(f"no recordings in {DEMOS}")
    return found


def on_map(frame):
    return all(-16384.0 <= frame[axis].min() <= frame[axis].max() <= 16384.0 for axis in "xyz")


def test_recordings_world_datasets():
    for path in recordings():
        demo = _vesk.Demo(str(path))
        for name, schema in SCHEMAS.items():
            assert dict(getattr(demo, name).schema) == schema, (path.name, name)
        if "match" not in path.name:
            continue
        objectives, neutrals, modifiers = demo.objectives, demo.neutrals, demo.active_modifiers
        assert objectives.height > 0 and modifiers.height > 0, path.name
        assert on_map(objectives), path.name
        if neutrals.height:  # the 5506 match has no neutral rows in its first 18 s
            assert on_map(neutrals), path.name
        elif path.name.startswith("deadlock_v5186"):
            pytest.fail("the 5186 match has neutral camps")
        assert not math.isnan(objectives["x"].sum())
        assert (objectives["max_health"] > 0).all() and (neutrals["max_health"] > 0).all()
        assert set(objectives["objective_type"]) <= {"walker", "patron", "mid_boss", "barracks", "shrine"}
        assert (modifiers["hero_id"] != 0).all()
        assert set(modifiers["event"]) <= {"applied", "changed", "removed"}
