"""Per-tick snapshot frames (player_ticks, world_ticks, troopers): the keyframe-segmented replay gives
the same frames for every segment count; columns, types and values on written demos; the recordings."""

import os
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import PAWN_HERO, position, twelve_heroes
from demo_writer.proto import encode
from demo_writer.schema import SVC_PACKET_ENTITIES

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))
MATCH_18S = "deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem"

BARRIER = 0xFE62258E
F32, I64, B = pl.Float32, pl.Int64, pl.Boolean
PLAYER_TICKS = {
    "tick": pl.Int32, "steam_id": pl.UInt64, "ammo_fraction": F32, "hero_id": I64, "x": F32, "y": F32, "z": F32,
    "pitch": F32, "yaw": F32, "roll": F32, "in_regen_zone": B, "in_item_shop": B, "death_time": F32,
    "last_spawn_time": F32, "respawn_time": F32, "health": I64, "max_health": I64, "barrier": F32,
    "lifestate": I64, "souls": I64, "spent_souls": I64, "in_combat_end_time": F32,
    "in_combat_last_damage_time": F32, "in_combat_start_time": F32, "player_damage_dealt_end_time": F32,
    "player_damage_dealt_last_damage_time": F32, "player_damage_dealt_start_time": F32,
    "player_damage_taken_end_time": F32, "player_damage_taken_last_damage_time": F32,
    "player_damage_taken_start_time": F32, "time_revealed_by_npc": F32, "build_id": I64, "is_alive": B,
    "has_rebirth": B, "has_rejuvenator": B, "has_ultimate_trained": B, "health_regen": F32,
    "ultimate_cooldown_start": F32, "ultimate_cooldown_end": F32, "ap_net_worth": I64, "gold_net_worth": I64,
    "denies": I64, "hero_damage": I64, "hero_healing": I64, "objective_damage": I64, "self_healing": I64,
    "kill_streak": I64, "last_hits": I64, "level": I64, "kills": I64, "deaths": I64, "assists": I64,
}
WORLD_TICKS = {"tick": pl.Int32, "is_paused": B, "next_midboss": F32}
TROOPERS = {"tick": pl.Int32, "trooper_type": pl.String, "team_num": I64, "lane": I64, "health": I64,
            "max_health": I64, "x": F32, "y": F32, "z": F32, "entity_id": pl.Int32}
FRAMES = ("player_ticks", "world_ticks", "troopers")
FULL_PACKET_EVERY = 300
LAST_TICK = 1500


def match_scenario():
    """Four players, game rules, troopers and a barrier over 1500 ticks with a full packet every 300
    ticks; entities are created, changed and deleted on both sides of the full packets."""
    s = Scenario(tick_interval=1 / 64)
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1,
                                        "m_pGameRules.m_tNextMidBossSpawnTime": 600.0}, index=30)
    players = []
    for i in range(4):
        ctrl = s.create("CCitadelPlayerController", {
            "m_steamID": 76561198000000000 + i if i != 3 else 0,
            "m_PlayerDataGlobal.m_iHealthMax": 900 if i == 0 else 0,
            "m_PlayerDataGlobal.m_iLevel": 1, "m_PlayerDataGlobal.m_bAlive": True,
            "m_PlayerDataGlobal.m_flHealthRegen": 2.5, "m_PlayerDataGlobal.m_iPlayerKills": i}, index=1 + i)
        pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6 + i, "m_iHealth": 500, "m_iMaxHealth": 650,
                                               "m_nCurrencies": [100 * (i + 1), 5, 0, 0],
                                               "m_angClientCamera": (10.0, 90.0 * i, 0.0),
                                               "m_bInRegenerationZone": i == 2, "m_flDeathTime": 12.5,
                                               "m_sInCombat": {"m_flStartTime": 3.0},
                                               **position(100.0 * i, -200.0, 50.0)}, index=10 + i)
        s.update(ctrl, {"m_hPawn": pawn.handle})
        players.append((ctrl, pawn))
    weapon = s.create("CCitadel_Ability_PrimaryWeapon", {"m_eAbilitySlot": 42, "m_hOwnerEntity": players[0][1].handle,
                                                          "m_flAmmoFrac": 0.5}, index=40)
    s.modifier({"serial_number": 1, "modifier_subclass": BARRIER, "parent": players[1][1].handle, "float2": 75.0})
    troopers = {}
    late = None
    for t in range(2, LAST_TICK + 1):
        s.at(t)
        if t % 7 == 0:
            for i, (ctrl, pawn) in enumerate(players):
                s.update(pawn, {"m_iHealth": 500 - (t // 7 + i) % 300, **position(100.0 * i + t, -200.0, 50.0)})
        if t % 50 == 0:
            s.update(players[0][0], {"m_PlayerDataGlobal.m_iLevel": 1 + t // 50})
        if t % 100 == 10:
            troopers[t] = s.create("CNPC_Trooper", {"m_iHealth": 200, "m_iMaxHealth": 200, "m_iTeamNum": 2,
                                                    "m_iLane": 1 + t // 100 % 4, "m_lifeState": 0,
                                                    **position(-1000.0, t, 0.0)})
        if t % 100 == 70 and t - 160 in troopers:
            s.delete(troopers.pop(t - 160))
        if t % 100 == 40:
            for trooper in troopers.values():
                s.update(trooper, {"m_iHealth": 200 - t // 10 % 150})
        if t == 290:
            late = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000099}, index=6)
            late_pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 25, "m_iHealth": 300}, index=16)
            s.update(late, {"m_hPawn": late_pawn.handle})
        if t == 610:
            s.delete(late)
            s.delete(late_pawn)
        if t == 450:
            s.modifier({"serial_number": 1, "float2": 20.0}, index=0)
            s.update(weapon, {"m_flAmmoFrac": 0.25})
        if t == 760:
            s.modifier({"serial_number": 1, "entry_type": 2}, index=0)
        if 800 <= t < 840:
            s.update(30, {"m_pGameRules.m_bGamePaused": t < 839})
        if t % FULL_PACKET_EVERY == 0:
            s.full_packet()
    return s


def frames_with_segments(path, segments, monkeypatch):
    monkeypatch.setenv("VESK_TICK_SEGMENTS", segments)
    demo = _vesk.Demo(str(path), preload=False)
    return {name: getattr(demo, name) for name in FRAMES}


@pytest.fixture(scope="module")
def match_demo(tmp_path_factory):
    return match_scenario().write(tmp_path_factory.mktemp("snapshots") / "match.dem")


@pytest.fixture(scope="module")
def one_segment(match_demo):
    with pytest.MonkeyPatch.context() as mp:
        return frames_with_segments(match_demo, "1", mp)


@pytest.mark.parametrize("segments", ["2", "3", "8", "+64"])
def test_every_segment_count_gives_the_same_frames(match_demo, one_segment, segments, monkeypatch):
    frames = frames_with_segments(match_demo, segments, monkeypatch)
    for name in FRAMES:
        assert frames[name].equals(one_segment[name]), name
        assert frames[name]["tick"].is_sorted()


def test_columns_and_types(one_segment):
    assert dict(one_segment["player_ticks"].schema) == PLAYER_TICKS
    assert dict(one_segment["world_ticks"].schema) == WORLD_TICKS
    assert dict(one_segment["troopers"].schema) == TROOPERS


def test_player_values(one_segment):
    pt = one_segment["player_ticks"]
    # Every tick has the four players, and the late one from its creation to its deletion.
    per_tick = pt.group_by("tick").len().sort("tick")
    assert per_tick.filter(pl.col("tick") < 290)["len"].unique().to_list() == [4]
    assert per_tick.filter((pl.col("tick") >= 290) & (pl.col("tick") < 610))["len"].unique().to_list() == [5]
    assert per_tick.filter(pl.col("tick") >= 610)["len"].unique().to_list() == [4]
    assert pt["tick"].n_unique() == LAST_TICK

    at = {row["hero_id"]: row for row in pt.filter(pl.col("tick") == 707).iter_rows(named=True)}
    assert sorted(at) == [6, 7, 8, 9]
    assert at[6]["steam_id"] == 76561198000000000 and at[9]["steam_id"] is None
    assert at[6]["max_health"] == 900 and at[7]["max_health"] == 650
    assert at[6]["health"] == 500 - (707 // 7) % 300
    assert (at[7]["x"], at[7]["y"], at[7]["z"]) == pytest.approx((100.0 + 707, -200.0, 50.0), abs=0.02)
    assert at[6]["level"] == 1 + 700 // 50 and at[6]["is_alive"]
    assert [at[h]["souls"] for h in (6, 7, 8, 9)] == [100, 200, 300, 400]
    assert [at[h]["in_regen_zone"] for h in (6, 7, 8, 9)] == [False, False, True, False]
    assert [at[h]["kills"] for h in (6, 7, 8, 9)] == [0, 1, 2, 3]
    assert (at[8]["pitch"], at[8]["yaw"], at[8]["roll"]) == pytest.approx((10.0, 180.0, 0.0), abs=0.01)
    assert at[7]["death_time"] == 12.5 and at[7]["in_combat_start_time"] == 3.0
    assert at[7]["health_regen"] == 2.5 and at[7]["respawn_time"] == 0.0
    # Ammunition of the slot-21 weapon of the first pawn; the others own none.
    assert at[6]["ammo_fraction"] == 0.25 and at[7]["ammo_fraction"] is None
    first = pt.filter((pl.col("tick") == 2) & (pl.col("hero_id") == 6))
    assert first["ammo_fraction"].to_list() == [0.5]


def test_barrier_follows_the_modifier(one_segment):
    pt = one_segment["player_ticks"].filter(pl.col("hero_id") == 7)
    barrier = dict(zip(pt["tick"].to_list(), pt["barrier"].to_list()))
    assert barrier[2] == 75.0 and barrier[449] == 75.0
    assert barrier[450] == 20.0 and barrier[759] == 20.0
    assert barrier[760] == 0.0 and barrier[LAST_TICK] == 0.0
    others = one_segment["player_ticks"].filter(pl.col("hero_id") != 7)["barrier"]
    assert others.unique().to_list() == [0.0]


def test_world_and_trooper_values(one_segment):
    wt = one_segment["world_ticks"]
    assert wt.height == LAST_TICK
    assert wt.filter(pl.col("is_paused"))["tick"].to_list() == list(range(800, 839))
    assert wt["next_midboss"].unique().to_list() == [600.0]

    tr = one_segment["troopers"]
    alive = tr.filter(pl.col("tick") == 455).sort("y")
    # Troopers made at 310 and 410 live at 455; the one of 210 was deleted at 370.
    assert alive["lane"].to_list() == [1 + 3 % 4, 1 + 4 % 4]
    assert alive["trooper_type"].unique().to_list() == ["trooper"]
    assert alive["health"].unique().to_list() == [200 - 440 // 10 % 150]
    assert alive["y"].to_list() == pytest.approx([310.0, 410.0], abs=0.02)


def recordings():
    if not DEMOS.is_dir():
        return []
    return sorted(p for p in DEMOS.glob("*.dem"))


@pytest.mark.parametrize("path", recordings(), ids=lambda p: p.name)
def test_recordings_give_the_same_frames_for_every_segment_count(path, monkeypatch):
    reference = frames_with_segments(path, "1", monkeypatch)
    assert reference["player_ticks"].height > 0 and reference["world_ticks"].height > 0
    for segments in ("2", "3", "8"):
        frames = frames_with_segments(path, segments, monkeypatch)
        for name in FRAMES:
            assert frames[name].equals(reference[name]), (segments, name)


def test_match_recording_last_tick_agrees_with_players():
    path = DEMOS / MATCH_18S
    if not path.exists():
        pytest.skip(f"real recording {MATCH_18S} not found (set VESK_TEST_DEMOS)")
    demo = _vesk.Demo(str(path), preload=False)
    pt = demo.player_ticks
    last = pt.filter(pl.col("tick") == pt["tick"].max())
    players = demo.players
    assert last.height == players.height == 12
    joined = last.join(players, on="steam_id", how="inner")
    assert joined.height == 12
    assert (joined["hero_id"] == joined["hero_id_right"]).all()
    assert (last["health"] <= last["max_health"]).all() and (last["max_health"] > 0).all()


def long_match_scenario(ticks, full_packet_every):
    """Twelve players moving every tick, barriers coming and going, waves of troopers and a full
    packet every `full_packet_every` ticks: the shape of a real match, shortened."""
    s = Scenario(tick_interval=1 / 64, compress=True)
    s.at(1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=60)
    pawns = twelve_heroes(s)
    wave = []
    for t in range(2, ticks + 1):
        s.at(t)
        for i, (ctrl, pawn) in enumerate(pawns):
            s.update(pawn, {**position(100.0 * i + t % 500, -300.0 + (t * (i + 1)) % 600, 10.0),
                            "m_iHealth": 600 - (t + 37 * i) % 400})
            if t % 320 == i:
                s.update(ctrl, {"m_PlayerDataGlobal.m_iLevel": 1 + t // 320})
        if t % 250 in (5, 120):  # a barrier on a rotating player, changed and then dropped
            serial = t // 250
            s.modifier({"serial_number": serial, "modifier_subclass": BARRIER, "parent": pawns[serial % 12][1].handle,
                        "float2": float(serial) * (1 if t % 250 == 5 else 0.5)}, index=serial % 4)
        if t % 250 == 200:
            s.modifier({"serial_number": t // 250, "entry_type": 2}, index=t // 250 % 4)
        if t % 700 == 10:
            wave = [s.create("CNPC_Trooper", {"m_iHealth": 300, "m_iMaxHealth": 300, "m_iTeamNum": 2 + k % 2,
                                              "m_iLane": 1 + k % 4, "m_lifeState": 0,
                                              **position(-500.0 + 100 * k, 0.0, 0.0)}) for k in range(6)]
        if wave and t % 700 == 600:
            for trooper in wave:
                s.delete(trooper)
            wave = []
        if t % full_packet_every == 0:
            s.full_packet()
    return s


@pytest.fixture(scope="module")
def long_match(tmp_path_factory):
    """The long written match: VESK_LONG_MATCH names one written by bench/write_snapshot_demo.py;
    otherwise a shorter one is written here."""
    if os.environ.get("VESK_LONG_MATCH"):
        return Path(os.environ["VESK_LONG_MATCH"])
    return long_match_scenario(6000, 400).write(tmp_path_factory.mktemp("snapshots") / "long.dem")


def test_long_match_segments_equal_one_segment_row_for_row(long_match, monkeypatch):
    reference = frames_with_segments(long_match, "1", monkeypatch)
    assert reference["player_ticks"].height > 0
    if not os.environ.get("VESK_LONG_MATCH"):  # the benchmark's match carries no barrier
        assert reference["player_ticks"]["barrier"].max() > 0
    for segments in ("4", "8", "64"):
        frames = frames_with_segments(long_match, segments, monkeypatch)
        for name in FRAMES:
            assert frames[name].schema == reference[name].schema, (segments, name)
            assert frames[name].equals(reference[name]), (segments, name)


def damaged_match_scenario():
    """Two players over 600 ticks with a full packet every 100 ticks, and an entity message at tick
    450 whose delta stream names an entity that was never created."""
    s = Scenario(tick_interval=1 / 64)
    s.at(1)
    for i in range(2):
        ctrl = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000000 + i}, index=1 + i)
        pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 1 + i, **position(0.0, 0.0, 0.0)}, index=10 + i)
        s.update(ctrl, {"m_hPawn": pawn.handle})
    for t in range(2, 601):
        s.at(t)
        s.update(10, {"m_iHealth": t})
        if t == 450:
            s.net_message(SVC_PACKET_ENTITIES, encode("CsvcMsgPacketEntities", max_entries=16384, updated_entries=1,
                                                      entity_data=b"\x00\x80\xff\xff\xff\xff"))
        if t % 100 == 0:
            s.full_packet()
    return s


def test_damaged_entity_message_fails_alike_for_every_segment_count(tmp_path, monkeypatch):
    path = damaged_match_scenario().write(tmp_path / "damaged.dem")
    # A seek builds the barrier timeline on its own first: the error a snapshot call has always given.
    with pytest.raises(_vesk.InvalidDemoError) as sought:
        _vesk.Demo(str(path), preload=False)._snapshots("player_ticks", ticks=[500])
    for segments in ("1", "2", "6"):
        monkeypatch.setenv("VESK_TICK_SEGMENTS", segments)
        with pytest.raises(type(sought.value)) as raised:
            _vesk.Demo(str(path), preload=False).player_ticks
        assert str(raised.value) == str(sought.value), segments
