"""Dataset kinds, the loader and the message datasets: written demos for each rule, then the recordings."""

import json
import os
import subprocess
import threading
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))

NAMES = ["abilities", "ability_upgrades", "ability_ticks", "chat", "mid_boss", "objectives", "player_ticks",
         "world_ticks", "kills", "damage", "flex_slots", "item_purchases", "troopers", "neutrals", "breakables",
         "sinners_sacrifice", "stat_modifier_events", "active_modifiers", "urn", "rift", "street_brawl_ticks",
         "street_brawl_rounds"]

KILLS = {"tick": pl.Int32, "victim_hero_id": pl.Int64, "attacker_hero_id": pl.Int64,
         "assister_hero_ids": pl.List(pl.Int64)}
DAMAGE = {"tick": pl.Int32, "damage": pl.Int32, "pre_damage": pl.Float32, "victim_hero_id": pl.Int64,
          "attacker_hero_id": pl.Int64, "victim_health_new": pl.Int32, "hitgroup_id": pl.Int32,
          "crit_damage": pl.Float32, "attacker_class": pl.UInt32, "victim_class": pl.UInt32,
          "victim_entity_id": pl.Int32, "ability_id": pl.UInt32, "damage_type": pl.Int32, "citadel_type": pl.Int32,
          "damage_flags": pl.UInt64, "is_melee": pl.Boolean, "melee_type": pl.String, "damage_absorbed": pl.Float32,
          "victim_shield_new": pl.Int32, "victim_shield_max": pl.Int32, "server_tick": pl.Int32}
ABILITIES = {"tick": pl.Int32, "hero_id": pl.Int64, "ability": pl.String}
CHAT = {"tick": pl.Int32, "hero_id": pl.Int64, "text": pl.String, "chat_type": pl.String}
FLEX_SLOTS = {"tick": pl.Int32, "team_num": pl.Int32}
ITEM_PURCHASES = {"tick": pl.Int32, "steam_id": pl.UInt64, "hero_id": pl.Int64, "ability_id": pl.UInt32,
                  "change": pl.String}
MID_BOSS = {"tick": pl.Int32, "team_num": pl.Int32, "event": pl.String}
STREET_BRAWL_ROUNDS = {"round": pl.Int32, "tick": pl.Int32, "scoring_team": pl.Int32, "amber_score": pl.Int32,
                       "sapphire_score": pl.Int32}
ABILITY_UPGRADES = {"tick": pl.Int32, "hero_id": pl.Int64, "ability_id": pl.UInt32, "tier": pl.Int32}
ABILITY_TICKS = {"tick": pl.Int32, "hero_id": pl.Int64, "ability_id": pl.UInt32, "slot": pl.Int32,
                 "cooldown_start": pl.Float32, "cooldown_end": pl.Float32, "remaining_charges": pl.Int32,
                 "charge_recharge_start": pl.Float32, "charge_recharge_end": pl.Float32}
SCHEMAS = {"kills": KILLS, "damage": DAMAGE, "abilities": ABILITIES, "chat": CHAT, "flex_slots": FLEX_SLOTS,
           "_item_purchases": ITEM_PURCHASES, "mid_boss": MID_BOSS, "ability_upgrades": ABILITY_UPGRADES,
           "ability_ticks": ABILITY_TICKS}

HERO_KILLED, DAMAGE_MSG, ABILITY_USED, GAME_OVER, BANNED = 319, 300, 365, 346, 366
CHAT_MSG, FLEX, ITEMS, BOSS_KILLED, MID_BOSS_SPAWNED, REJUV, SCORING = 314, 356, 309, 347, 349, 350, 362
PAWN_HERO = "m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID"
UNKNOWN = ("Unknown dataset: {}. Valid datasets: [" + ", ".join(f'"{n}"' for n in NAMES[:20]) +
           '], street brawl: ["street_brawl_ticks", "street_brawl_rounds"]')


def open_demo(tmp_path, scenario, name="game.dem", preload=False):
    return _vesk.Demo(str(scenario.write(tmp_path / name)), preload=preload)


def rows(frame):
    return [tuple(row) for row in frame.iter_rows()]


def assert_schema(frame, schema):
    assert dict(frame.schema) == schema


def mode_scenario(game_mode=0):
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": game_mode})
    return s


# --- kinds, names, load -------------------------------------------------------------------------

def test_available_datasets():
    assert _vesk.Demo.available_datasets() == NAMES
    assert _vesk.Demo.available_datasets() is not _vesk.Demo.available_datasets()


@pytest.mark.parametrize(
    ("names", "error"),
    [
        (("kills", "Kills"), (ValueError, UNKNOWN.format('"Kills"'))),
        (("_item_purchases",), (ValueError, UNKNOWN.format('"_item_purchases"'))),
        (("tab\there",), (ValueError, UNKNOWN.format('"tab\\there"'))),
        (("kills", 3), (TypeError, "load() argument 'datasets' must be str, not int")),
    ],
    ids=["case-sensitive", "property name", "escaped", "not str"],
)
def test_load_refuses_bad_names_before_loading(tmp_path, names, error):
    demo = open_demo(tmp_path, mode_scenario())
    with pytest.raises(error[0]) as raised:
        demo.load(*names)
    assert str(raised.value) == error[1]
    # Nothing was loaded: the kills frame still needs its pass (which then succeeds).
    assert demo.kills.height == 0


def test_load_takes_no_keywords(tmp_path):
    demo = open_demo(tmp_path, mode_scenario())
    with pytest.raises(TypeError):
        demo.load(datasets="kills")
    assert demo.load() is None


@pytest.mark.parametrize("request_", [("street_brawl_ticks",), ("kills", "street_brawl_rounds")])
def test_street_brawl_gate(tmp_path, request_):
    demo = open_demo(tmp_path, mode_scenario(1), preload=True)
    with pytest.raises(_vesk.NotStreetBrawlError) as raised:
        demo.load(*request_)
    assert str(raised.value) == "Street brawl datasets are only available for street brawl demos (game_mode=4)"
    with pytest.raises(_vesk.NotStreetBrawlError):
        demo.street_brawl_rounds


def test_street_brawl_rounds(tmp_path):
    s = mode_scenario(4)
    s.at(10)
    s.user_message(SCORING, {"scoring_team": 2, "amber_score": 1, "sapphire_score": 0})
    s.at(20)
    s.user_message(SCORING, b"\xff\xff")
    s.at(30)
    s.user_message(SCORING, {"scoring_team": 3, "amber_score": 1, "sapphire_score": 1})
    s.user_message(SCORING, {})
    s.at(40)
    frame = open_demo(tmp_path, s).street_brawl_rounds
    assert_schema(frame, STREET_BRAWL_ROUNDS)
    assert rows(frame) == [(1, 10, 2, 1, 0), (2, 30, 3, 1, 1), (3, 30, 0, 0, 0)]


def test_every_kind_loads_in_one_call(tmp_path):
    demo = open_demo(tmp_path, mode_scenario(game_mode=4))
    demo.load(*NAMES)
    for name in NAMES:
        frame = getattr(demo, "_item_purchases" if name == "item_purchases" else name)
        assert isinstance(frame, pl.DataFrame) and frame.width > 0, name


# --- kills, damage, abilities -------------------------------------------------------------------

def combat_scenario():
    s = mode_scenario()
    a = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6}, index=3)
    b = s.create("CCitadelPlayerPawn", {PAWN_HERO: 0}, index=4)
    c = s.create("CCitadelPlayerPawn", {PAWN_HERO: 15}, index=5)
    trooper = s.create("CNPC_Trooper", {"m_iHealth": 100}, index=9)
    s.at(100)
    s.user_message(DAMAGE_MSG, {"damage": 40, "pre_damage": 41.5, "entindex_victim": a.index,
                                "entindex_attacker": c.index, "victim_health_new": 560, "hitgroup_id": 1,
                                "crit_damage": 2.5, "attacker_class": 7, "victim_class": 8, "ability_id": 99,
                                "type": 4, "citadel_type": 3, "flags": 1 << 33, "damage_absorbed": 1.5,
                                "victim_shield_new": 10, "victim_shield_max": 20, "server_tick": 100})
    s.user_message(DAMAGE_MSG, {"entindex_victim": trooper.index, "entindex_attacker": b.index, "citadel_type": 3,
                                "flags": (1 << 33) | (1 << 34)})
    s.user_message(DAMAGE_MSG, {"citadel_type": 2, "flags": 1 << 34})
    s.user_message(ABILITY_USED, {"player": c.handle, "ability_name": "ability_dash"})
    s.user_message(ABILITY_USED, {"player": 0xFFFFFF, "ability_name": "x"})
    s.user_message(ABILITY_USED, {"player": b.handle})
    s.user_message(ABILITY_USED, b"\xff\xff")
    s.at(150)
    s.update(b, {PAWN_HERO: 20})
    s.user_message(HERO_KILLED, {"entindex_victim": a.index, "entindex_attacker": c.index,
                                 "entindex_assisters": [b.index, 60, c.index, b.index]})
    s.user_message(HERO_KILLED, {"entindex_attacker": 60, "entindex_assisters": [61]})
    s.at(200)
    s.delete(a)
    s.create("CCitadelPlayerPawn", {PAWN_HERO: 33}, index=3)
    s.at(250)
    return s


def test_kills_damage_abilities(tmp_path):
    demo = open_demo(tmp_path, combat_scenario(), preload=True)
    kills, damage, abilities = demo.kills, demo.damage, demo.abilities
    assert_schema(kills, KILLS)
    assert_schema(damage, DAMAGE)
    assert_schema(abilities, ABILITIES)
    # Kills take their heroes from the map after the pass: index 3 holds hero 33 by then.
    assert rows(kills) == [(150, 33, 15, [20, 15, 20]), (150, 0, 0, [])]
    assert rows(damage) == [
        (100, 40, 41.5, 6, 15, 560, 1, 2.5, 7, 8, 3, 99, 4, 3, 1 << 33, True, "heavy", 1.5, 10, 20, 100),
        (100, 0, 0.0, 0, 0, 0, 0, 0.0, 0, 0, 9, 0, 0, 3, (1 << 33) | (1 << 34), True, "other", None, None, None,
         None),
        (100, 0, 0.0, 0, 0, 0, 0, 0.0, 0, 0, -1, 0, 0, 2, 1 << 34, False, None, None, None, None, None),
    ]
    # Hero 0 at the time of the message: pawn b had no hero yet.
    assert rows(abilities) == [(100, 15, "ability_dash"), (100, 0, "x"), (100, 0, "")]


def test_empty_message_datasets_have_typed_columns(tmp_path):
    demo = open_demo(tmp_path, mode_scenario())
    demo.load("kills", "damage", "chat", "flex_slots", "mid_boss", "ability_ticks")
    for name, schema in SCHEMAS.items():
        frame = getattr(demo, name)
        assert frame.height == 0, name
        assert_schema(frame, schema)


def test_frames_are_clones(tmp_path):
    demo = open_demo(tmp_path, combat_scenario(), preload=True)
    first = demo.kills
    first.drop_in_place("tick")
    assert demo.kills.columns == list(KILLS)


@pytest.mark.parametrize(
    ("bad", "expected"),
    [(HERO_KILLED, "Failed to decode HeroKilled event: failed to decode Protobuf message: "),
     (DAMAGE_MSG, "Failed to decode Damage event: failed to decode Protobuf message: ")],
    ids=["hero killed", "damage"],
)
def test_undecodable_kill_or_damage_fails_the_load(tmp_path, bad, expected):
    s = mode_scenario()
    s.at(10)
    s.user_message(HERO_KILLED, {"entindex_victim": 1})
    s.user_message(bad, b"\x08\xff")
    s.user_message(ABILITY_USED, {"ability_name": "a"})
    s.at(20)
    demo = open_demo(tmp_path, s)
    with pytest.raises(_vesk.DemoMessageError) as raised:
        demo.load("kills", "damage")
    assert str(raised.value).startswith(expected)
    if bad == DAMAGE_MSG:
        # Kills are built before damage and stay cached; abilities come after and are loaded anew.
        assert demo.kills.height == 1
        assert rows(demo.abilities) == [(10, 0, "a")]
    else:
        with pytest.raises(_vesk.DemoMessageError):
            demo.kills


def test_preload_fails_the_constructor(tmp_path):
    s = mode_scenario()
    s.at(10)
    s.user_message(HERO_KILLED, b"\x08\xff")
    with pytest.raises(_vesk.DemoMessageError):
        open_demo(tmp_path, s, preload=True)


# --- game-over facts in the pass ----------------------------------------------------------------

def test_pass_records_the_game_over_facts(tmp_path):
    s = mode_scenario()
    s.at(10)
    s.user_message(GAME_OVER, {"winning_team": 2})
    s.user_message(BANNED, {"banned_hero_ids": [1, 2]})
    s.at(20)
    s.user_message(GAME_OVER, b"\x08\xff")
    s.user_message(GAME_OVER, {"winning_team": 3})
    s.user_message(BANNED, {"banned_hero_ids": [2]})
    s.at(30)
    demo = open_demo(tmp_path, s, preload=True)
    # The last decodable GameOver wins, as in the light scan.
    assert (demo.game_over_tick, demo.winning_team_num) == (20, 3)
    assert demo.banned_heroes["hero_id"].to_list() == [1, 2, 2]


# --- chat, flex slots, item purchases -----------------------------------------------------------

def player_scenario(game_directory=None):
    s = mode_scenario()
    s.create("CCitadelPlayerController", {"m_PlayerDataGlobal.m_nHeroID": 6, "m_steamID": 76561198000000001},
             index=1)
    s.create("CCitadelPlayerController", {"m_PlayerDataGlobal.m_nHeroID": 7, "m_steamID": 0}, index=2)
    if game_directory is not None:
        s.header["game_directory"] = game_directory
    return s


def test_chat_flex_slots_and_items(tmp_path):
    s = player_scenario()
    s.at(10)
    s.user_message(CHAT_MSG, {"player_slot": 0, "text": "gg", "all_chat": True})
    s.user_message(CHAT_MSG, {"player_slot": 1, "text": "wp", "all_chat": False})
    s.user_message(CHAT_MSG, {})
    s.user_message(CHAT_MSG, b"\xff")
    s.user_message(FLEX, {"team_number": 2, "flexslot_unlocked": 1})
    s.user_message(FLEX, {})
    s.user_message(ITEMS, {"purchaser_player_slot": 0, "ability_id": 123, "change": 0})
    s.user_message(ITEMS, {"purchaser_player_slot": 1, "ability_id": 5, "change": 5})
    s.user_message(ITEMS, {"purchaser_player_slot": 7, "change": 7})
    s.user_message(ITEMS, {"change": 4})
    s.user_message(ITEMS, {})
    s.at(20)
    demo = open_demo(tmp_path, s)
    chat = demo.chat
    assert_schema(chat, CHAT)
    assert rows(chat) == [(10, 6, "gg", "all"), (10, 7, "wp", "team"), (10, 0, "", "team")]
    assert_schema(demo.flex_slots, FLEX_SLOTS)
    assert rows(demo.flex_slots) == [(10, 2), (10, 0)]
    items = demo._item_purchases
    assert_schema(items, ITEM_PURCHASES)
    assert rows(items) == [(10, 76561198000000001, 6, 123, "purchased"), (10, None, 7, 5, "failure"),
                           (10, None, 0, 0, "unknown"), (10, None, 0, 0, "unknown"), (10, None, 0, 0, "unknown")]


@pytest.mark.parametrize(
    ("directory", "change"),
    [("/game/citadel_v6711", "leveled_up"), ("citadel_v6710", "failure"), ("a\\citadel_v+6800/x", "leveled_up"),
     ("citadel_vx6800", "unknown"), ("citadel", "unknown"), ("citadel_v6700/citadel_v6800", "leveled_up"),
     ("citadel_v6800/citadel_v", "leveled_up"), ("citadel_v-1", "unknown"), ("citadel_v4294967296", "unknown")],
)
def test_item_change_four_follows_the_game_version(tmp_path, directory, change):
    s = player_scenario(directory)
    s.at(10)
    s.user_message(ITEMS, {"purchaser_player_slot": 0, "change": 4})
    assert rows(open_demo(tmp_path, s)._item_purchases) == [(10, 76561198000000001, 6, 0, change)]


# --- mid boss -----------------------------------------------------------------------------------

def test_mid_boss(tmp_path):
    s = mode_scenario()
    s.at(10)
    s.user_message(MID_BOSS_SPAWNED, b"")
    s.user_message(BOSS_KILLED, {"entity_killed_class": 8, "objective_team": 2})
    s.user_message(REJUV, {"event_type": 6, "user_team": 2})
    s.at(11)
    s.user_message(REJUV, {"event_type": 7})
    s.user_message(MID_BOSS_SPAWNED, b"")
    s.user_message(BOSS_KILLED, {"entity_killed_class": 3, "objective_team": 2})
    s.user_message(BOSS_KILLED, {"entity_killed_class": 8})
    s.user_message(REJUV, {"event_type": 5})
    s.user_message(REJUV, b"")
    s.at(12)
    frame = open_demo(tmp_path, s).mid_boss
    assert_schema(frame, MID_BOSS)
    assert rows(frame) == [(10, 0, "spawned"), (10, 2, "killed"), (10, 2, "picked_up"), (11, 0, "used"),
                           (11, 0, "spawned"), (11, 0, "killed"), (11, 0, "unknown"), (11, 0, "unknown")]


# --- coupled kinds and borrowing ----------------------------------------------------------------

def test_second_thread_is_refused_while_loading(tmp_path):
    s = combat_scenario()
    for tick in range(300, 3000):
        s.at(tick)
        s.user_message(DAMAGE_MSG, {"damage": tick})
    demo = open_demo(tmp_path, s)
    errors = []
    stop = threading.Event()

    def reader():
        while not stop.is_set():
            try:
                demo.map_name
            except RuntimeError as error:
                errors.append(str(error))
                return

    thread = threading.Thread(target=reader)
    thread.start()
    try:
        demo.load("damage", "kills", "chat", "ability_ticks")
    finally:
        stop.set()
        thread.join()
    # Either the reader met the pass (and was refused at once) or the pass was quicker.
    assert set(errors) <= {"Already mutably borrowed"}
    assert demo.damage.height == 3 + 2700


# --- recordings ---------------------------------------------------------------------------------

# The test-only replay program of the C++ build; its light event scan counts the messages without
# the dataset collectors.
DUMP = Path(os.environ.get("VESK_DEMO_DUMP", Path(__file__).resolve().parents[3] / "build" / "tests" / "tools"
                           / "demo_dump"))

# Each recording's first and last tick, and the entity datasets that have rows on it. The others
# are empty on these old builds (see the recordings' notes).
EVERY_RECORDING = {"objectives", "active_modifiers", "ability_ticks", "troopers", "world_ticks", "player_ticks"}
RECORDED = {
    "deadlock_b10423_dl_midtown_hltv_148ticks.dem": (1, 148, EVERY_RECORDING),
    "deadlock_b10524_new_player_basics_hltv_151ticks.dem": (1, 151,
                                                            EVERY_RECORDING | {"neutrals", "sinners_sacrifice"}),
    "deadlock_v5186_street_test_match_27s.from_broadcast.dem": (7244, 8861, EVERY_RECORDING | {"neutrals"}),
    "deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem": (14623, 15772, EVERY_RECORDING | {"breakables"}),
}
# Positions are cell x 512 - 16,384 + offset per axis: a point on the map lies strictly inside this
# box (a cell that failed to decode would put the axis on its lower edge).
MAP_EDGE = 16384.0
MESSAGE_DATASETS = {"kills": HERO_KILLED, "damage": DAMAGE_MSG, "abilities": ABILITY_USED}


def recordings():
    if not DEMOS.is_dir():
        pytest.skip(f"no recordings in {DEMOS}")
    found = sorted(DEMOS.glob("*.dem"))
    if not found:
        pytest.skip(f"no recordings in {DEMOS}")
    return found


def scanned_ticks(path):
    """The ticks of the kill, damage and ability-use messages, by message type, from the light scan."""
    if not DUMP.is_file():
        pytest.skip(f"the dump program is not built ({DUMP})")
    types = ",".join(str(t) for t in MESSAGE_DATASETS.values())
    # A seek to tick 0 decodes only the sign-on; the scan reads the whole file.
    done = subprocess.run([str(DUMP), str(path), "--seek", "0", "--scan", types], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    scan = json.loads(done.stdout.splitlines()[-1])["scan"]
    return {t: [e["tick"] for e in scan if e["type"] == t] for t in MESSAGE_DATASETS.values()}


def test_recordings_schemas():
    for path in recordings():
        demo = _vesk.Demo(str(path))
        for name, schema in SCHEMAS.items():
            assert_schema(getattr(demo, name), schema)


def recorded_demo(recording):
    path = DEMOS / recording
    if not path.is_file():
        pytest.skip(f"{recording} is not in {DEMOS}")
    return _vesk.Demo(str(path), preload=False)


@pytest.mark.parametrize("recording", list(RECORDED))
def test_recordings_message_rows_match_the_scan(recording):
    demo = recorded_demo(recording)
    demo.load(*MESSAGE_DATASETS)
    # One row per message, in stream order.
    scanned = scanned_ticks(DEMOS / recording)
    for name, message in MESSAGE_DATASETS.items():
        assert getattr(demo, name)["tick"].to_list() == scanned[message], name


@pytest.mark.parametrize("recording", list(RECORDED))
def test_recordings_load_every_dataset(recording):
    first, last, with_rows = RECORDED[recording]
    demo = recorded_demo(recording)
    assert demo.total_ticks == last
    names = [name for name in _vesk.Demo.available_datasets() if not name.startswith("street_brawl")]
    demo.load(*names)
    frames = {name: getattr(demo, "_item_purchases" if name == "item_purchases" else name) for name in names}
    assert {name for name in with_rows if frames[name].height == 0} == set()
    for name, frame in frames.items():
        if frame.height == 0 or "tick" not in frame.columns:
            continue
        assert first <= frame["tick"].min() <= frame["tick"].max() <= last, name
        for axis in ("x", "y", "z"):
            if axis in frame.columns:
                values = frame[axis]
                assert values.null_count() == 0 and values.is_finite().all(), (name, axis)
                assert values.abs().max() < MAP_EDGE, (name, axis)


# --- ability upgrades and ability ticks ---------------------------------------------------------

UPGRADES = "m_PlayerDataGlobal.m_vecAbilityUpgradeState"


def test_ability_upgrades(tmp_path):
    s = mode_scenario()
    hero = s.create("CCitadelPlayerController", {"m_PlayerDataGlobal.m_nHeroID": 6, UPGRADES: [
        {"m_ItemID": 100, "m_nUpgradeInfo": 1 << 17}, {"m_ItemID": 0, "m_nUpgradeInfo": 1 << 17}]}, index=1)
    nobody = s.create("CCitadelPlayerController", {"m_PlayerDataGlobal.m_nHeroID": 0, UPGRADES: [
        {"m_ItemID": 5, "m_nUpgradeInfo": 1 << 17}]}, index=2)
    # The low 17 bits are not part of the upgrade value.
    for tick, info in ((10, 3 << 17), (11, 1 << 17), (12, 3 << 17), (13, (7 << 17) | 0x1FFFF)):
        s.at(tick)
        s.update(hero, {UPGRADES: [{"m_ItemID": 100, "m_nUpgradeInfo": info},
                                   {"m_ItemID": 0, "m_nUpgradeInfo": 7 << 17}]})
        s.update(nobody, {UPGRADES: [{"m_ItemID": 5, "m_nUpgradeInfo": info}]})
    s.at(14)
    frame = open_demo(tmp_path, s).ability_upgrades
    assert_schema(frame, ABILITY_UPGRADES)
    first = frame["tick"][0]
    # A falling value (tick 11) is stored without a row; rising again to 3 gives a row again.
    assert rows(frame) == [(first, 6, 100, 0), (10, 6, 100, 1), (12, 6, 100, 1), (13, 6, 100, 2)]


def ability_scenario():
    s = mode_scenario()
    pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6}, index=3)
    stranger = s.create("CCitadelPlayerPawn", {PAWN_HERO: 0}, index=4)
    s.at(10)
    dash = s.create("CCitadel_Ability_Dash", {"m_nSubclassID": 777, "m_eAbilitySlot": 42, "m_hOwnerEntity": pawn.handle,
                                              "m_flCooldownStart": 1.0, "m_flCooldownEnd": 5.0,
                                              "m_iRemainingCharges": 1}, index=20)
    s.create("CCitadel_Ability_Dash", {"m_nSubclassID": 1, "m_hOwnerEntity": stranger.handle,
                                       "m_flCooldownEnd": 5.0}, index=21)
    s.at(11)
    s.update(dash, {"m_eAbilitySlot": 2})
    s.at(12)
    s.update(dash, {"m_flCooldownEnd": 6.0})
    s.at(13)
    s.update(dash, {"m_iRemainingCharges": 2, "m_flChargeRechargeStart": 2.0, "m_flChargeRechargeEnd": 3.0})
    s.at(14)
    return s


def test_ability_ticks(tmp_path):
    frame = open_demo(tmp_path, ability_scenario()).ability_ticks
    assert_schema(frame, ABILITY_TICKS)
    # The slot is stored zigzag-coded: 42 is slot 21, 2 is slot 1. A change of the slot alone
    # gives no row; the stranger's ability has no known owner hero and gives none.
    assert rows(frame) == [(10, 6, 777, 21, 1.0, 5.0, 1, 0.0, 0.0), (12, 6, 777, 1, 1.0, 6.0, 1, 0.0, 0.0),
                           (13, 6, 777, 1, 1.0, 6.0, 2, 2.0, 3.0)]


def test_entity_datasets_are_the_same_with_and_without_messages(tmp_path):
    alone = open_demo(tmp_path, ability_scenario(), "a.dem")
    alone.load("ability_ticks")  # a pass without messages
    together = open_demo(tmp_path, ability_scenario(), "b.dem")
    together.load("ability_ticks", "kills")  # with messages
    assert alone.ability_ticks.equals(together.ability_ticks)


# --- calls into the companion package -----------------------------------------------------------

def test_breakable_names_must_be_a_dict(tmp_path, monkeypatch):
    import vesk

    monkeypatch.setattr(vesk, "breakable_names", lambda: [1, 2])
    demo = open_demo(tmp_path, mode_scenario())
    with pytest.raises(TypeError) as raised:
        demo.load("kills", "breakables")
    assert "dict" in str(raised.value)


def test_stat_modifier_types_come_from_the_catalog_directory(tmp_path, monkeypatch):
    import vesk.data

    monkeypatch.setattr(vesk.data, "update", lambda: tmp_path / "missing")
    demo = open_demo(tmp_path, mode_scenario())
    with pytest.raises(ValueError):
        demo.load("stat_modifier_events")


def test_only_cached_kinds_call_nothing(tmp_path, monkeypatch):
    import vesk

    demo = open_demo(tmp_path, mode_scenario(), preload=True)

    def fail():
        raise AssertionError("called")

    monkeypatch.setattr(vesk, "breakable_names", fail)
    demo.load("kills", "abilities", "damage")


def test_ability_ticks_nan_and_index_reuse(tmp_path):
    s = mode_scenario()
    pawn = s.create("CCitadelPlayerPawn", {PAWN_HERO: 6}, index=3)
    s.at(10)
    first = s.create("CCitadel_Ability_Dash", {"m_hOwnerEntity": pawn.handle, "m_flCooldownEnd": 5.0}, index=20)
    s.at(11)
    s.delete(first)
    s.at(12)
    # A new ability at the same index with the same values: no row.
    again = s.create("CCitadel_Ability_Dash", {"m_hOwnerEntity": pawn.handle, "m_flCooldownEnd": 5.0}, index=20)
    s.at(13)
    s.update(again, {"m_flCooldownStart": float("nan")})
    s.at(14)
    s.update(again, {"m_iRemainingCharges": 0})
    s.at(15)
    frame = open_demo(tmp_path, s).ability_ticks
    ticks = frame["tick"].to_list()
    # NaN never equals itself: every tick that touches the entity gives a row.
    assert ticks == [10, 13, 14]


def test_recordings_kills_and_abilities_carry_heroes():
    for path in recordings():
        demo = _vesk.Demo(str(path))
        if path.name.startswith("deadlock_v5506_dl_midtown_match_18s"):
            # The match's one kill; the pawns of this build carry the hero on the hero component.
            assert rows(demo.kills) == [(15409, 31, 58, [15])]
        ticks = demo.ability_ticks
        # Slots are zigzag-decoded: signature abilities 0-3, the primary weapon 20, melee 21 at most.
        assert ticks["slot"].min() is None or 0 <= ticks["slot"].min() <= ticks["slot"].max() <= 22
        assert (ticks["hero_id"] != 0).all()
