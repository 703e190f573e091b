"""Demo.summary(): a written post-match message for a small match, every frame's columns, types,
values and order; each failure of the decode chain; caching; the recordings (which carry none)."""

import inspect
import os
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import ProtoWriter, Scenario, encode

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))

POST_MATCH = 316
FIRST, SECOND, STRANGER = 76561198000000001, 76561198000000002, 76561198000000003
U32, U64, I32, STR, BOOL = pl.UInt32, pl.UInt64, pl.Int32, pl.String, pl.Boolean
NAMES = ["snapshots", "last_hits", "objectives", "damage", "healing", "gold_sources"]


def account(steam_id):
    return steam_id & 0xFFFFFFFF


def scenario(post_match=None, *, controllers=(FIRST, SECOND), raw=None, wrapped=True):
    """Player controllers with the given Steam IDs at tick 1; at tick 10 the post-match message,
    from a `MatchInfo` dict (`post_match`) or as ready payload bytes (`raw`)."""
    s = Scenario()
    s.at(1)
    for index, steam_id in enumerate(controllers, start=1):
        s.create("CCitadelPlayerController", {"m_steamID": steam_id, "m_iszPlayerName": f"p{index}"}, index=index)
    s.at(10)
    if raw is not None:
        s.user_message(POST_MATCH, raw, wrapped=wrapped)
    elif post_match is not None:
        s.post_match(post_match, wrapped=wrapped)
    s.at(20)
    return s


def open_demo(tmp_path, s, name="match.dem"):
    return _vesk.Demo(str(s.write(tmp_path / name)), preload=False)


def rows(frame):
    return [tuple(row) for row in frame.iter_rows()]


# --- one small match, every frame -----------------------------------------------------------------

def stats(time, gold_sources=(), **fields):
    entry = {"gold_sources": [dict(g) for g in gold_sources], **fields}
    if time is not None:
        entry["time_stamp_s"] = time
    return entry


MATCH = {
    "duration_s": 1800,
    "players": [
        {"account_id": account(FIRST), "player_slot": 1, "hero_id": 6, "last_hits": 40, "assigned_lane": 1,
         "stats": [
             stats(600, [{"source": 1, "gold": 900, "gold_orbs": 90, "kills": 3, "damage": 2000},
                         {"source": 2, "gold": 1200}],
                   kills=3, deaths=1, net_worth=9000, level=12, creep_damage=5000, player_barriering=250),
             stats(300, [{"source": 1, "gold": 400, "gold_orbs": 40}, {"source": 1, "gold": 1}],
                   kills=1, net_worth=4000, level=7, boss_damage=0),
         ]},
        {"account_id": account(SECOND), "player_slot": 2, "hero_id": 7, "assigned_lane": 4,
         "stats": [stats(300, [{"source": 14, "gold": 5}], deaths=2, net_worth=3500),
                   stats(600, [{"gold": 8}, {"source": 6, "gold": 60, "gold_orbs": 6}], net_worth=8000)]},
        # Not in the players table: no Steam ID anywhere; no hero id: hero 0.
        {"account_id": 4242, "player_slot": 3, "last_hits": 7,
         "stats": [stats(None, [{"source": 13, "gold": 13, "gold_orbs": 1}], self_healing=50)]},
    ],
    "objectives": [
        {"team_objective_id": 3, "team": 0, "destroyed_time_s": 900, "first_damage_time_s": 700,
         "creep_damage": 100, "player_damage": 2000, "player_spirit_damage": 300, "creep_damage_mitigated": 9},
        {"team_objective_id": 16, "team": 2},
        {"team_objective_id": 15, "team": 16, "first_damage_time_s": 1200},
    ],
    "damage_matrix": {
        "sample_time_s": [60, 120, 180],
        "source_details": {"stat_type": [0, 1, 5, 1, 3, 9],
                           "source_name": ["Melee", "citadel_heal", "regen_tick", "Healing", "armor", "Élan"]},
        "damage_dealers": [
            {"dealer_player_slot": 1, "damage_sources": [
                {"source_details_index": 0, "damage_to_players": [{"target_player_slot": 2, "damage": [10, 25, 40]}]},
                {"source_details_index": 1, "damage_to_players": [{"target_player_slot": 1, "damage": [5, 3]}]},
                {"source_details_index": 3, "damage_to_players": [{"target_player_slot": 1, "damage": [5, 3]}]},
            ]},
            {"dealer_player_slot": 2, "damage_sources": [
                {"source_details_index": 2, "damage_to_players": [{"target_player_slot": 2, "damage": [7]}]},
                {"source_details_index": 4, "damage_to_players": [{"target_player_slot": 1, "damage": [1]}]},
                {"source_details_index": 5, "damage_to_players": [{"target_player_slot": 9, "damage": [2]}]},
            ]},
            {"dealer_player_slot": 3, "damage_sources": [
                {"damage_to_players": [{"target_player_slot": 2, "damage": [4]}]},
                {"source_details_index": 1, "damage_to_players": [{"target_player_slot": 2, "damage": [6]}]},
            ]},
        ],
    },
}


@pytest.fixture(scope="module")
def summary(tmp_path_factory):
    demo = open_demo(tmp_path_factory.mktemp("summary"), scenario(MATCH))
    return demo.summary()


def test_summary_is_a_dict_of_six_frames(summary):
    assert list(summary) == NAMES
    assert all(isinstance(frame, pl.DataFrame) for frame in summary.values())


def test_last_hits(summary):
    frame = summary["last_hits"]
    assert dict(frame.schema) == {"steam_id": U64, "hero_id": U32, "last_hits": U32}
    assert rows(frame) == [(FIRST, 6, 40), (SECOND, 7, 0), (None, 0, 7)]


def test_objectives(summary):
    frame = summary["objectives"]
    assert dict(frame.schema) == {"team_objective_id": I32, "team": I32, "destroyed_time_s": U32,
                                  "first_damage_time_s": U32, "creep_damage": U32, "player_damage": U32,
                                  "player_spirit_damage": U32}
    assert rows(frame) == [(3, 0, 900, 700, 100, 2000, 300), (0, 0, None, None, 0, 0, 0),
                           (15, 16, None, 1200, 0, 0, 0)]


DAMAGE_SCHEMA = {"dealer_steam_id": U64, "target_steam_id": U64, "dealer_hero_id": U32, "target_hero_id": U32,
                 "source_name": STR, "is_category": BOOL, "stat_type": STR, "sample_time_s": U32, "damage": U32,
                 "total": U32, "interval_start_s": U32}
HEALING_SCHEMA = {"interval_start_s": U32, "interval_end_s": U32, "healer_steam_id": U64, "healer_hero_id": U32,
                  "target_steam_id": U64, "target_hero_id": U32, "source_name": STR, "stat_type": STR,
                  "amount": U32, "total": U32}


def test_damage(summary):
    frame = summary["damage"]
    assert dict(frame.schema) == DAMAGE_SCHEMA
    # Dealer, source, target, value; the values go with the last sample times.
    assert rows(frame) == [
        (FIRST, SECOND, 6, 7, "Melee", True, "damage", 60, 10, 10, 0),
        (FIRST, SECOND, 6, 7, "Melee", True, "damage", 120, 15, 25, 60),
        (FIRST, SECOND, 6, 7, "Melee", True, "damage", 180, 15, 40, 120),
        (FIRST, FIRST, 6, 6, "citadel_heal", False, "healing", 120, 5, 5, 60),
        (FIRST, FIRST, 6, 6, "citadel_heal", False, "healing", 180, 0, 3, 120),
        (FIRST, FIRST, 6, 6, "Healing", True, "healing", 120, 5, 5, 60),
        (FIRST, FIRST, 6, 6, "Healing", True, "healing", 180, 0, 3, 120),
        (SECOND, SECOND, 7, 7, "regen_tick", False, "regen", 180, 7, 7, 120),
        (SECOND, FIRST, 7, 6, "armor", False, "mitigated", 180, 1, 1, 120),
        (SECOND, None, 7, None, "Élan", True, "unknown_9", 180, 2, 2, 120),
        (None, SECOND, 0, 7, "Melee", True, "damage", 180, 4, 4, 120),
        (None, SECOND, 0, 7, "citadel_heal", False, "healing", 180, 6, 6, 120),
    ]


def test_healing(summary):
    frame = summary["healing"]
    assert dict(frame.schema) == HEALING_SCHEMA
    # Sorted by interval end, healer (nulls first), target, source name, stat type; no category rows.
    assert rows(frame) == [
        (60, 120, FIRST, 6, FIRST, 6, "citadel_heal", "healing", 5, 5),
        (120, 180, None, 0, SECOND, 7, "citadel_heal", "healing", 6, 6),
        (120, 180, FIRST, 6, FIRST, 6, "citadel_heal", "healing", 0, 3),
        (120, 180, SECOND, 7, SECOND, 7, "regen_tick", "regen", 7, 7),
    ]


def test_gold_sources(summary):
    frame = summary["gold_sources"]
    assert dict(frame.schema) == {"snapshot_time_s": U32, "steam_id": U64, "hero_id": U32, "source_id": I32,
                                  "source_name": STR, "gold": U32, "gold_orbs": U32, "kills": U32, "damage": U32}
    # Sorted by time, Steam ID (nulls first), hero, source id (nulls first); repeated sources stay.
    assert rows(frame) == [
        (0, None, 0, 13, "k_eItemGooseEgg", 13, 1, None, None),
        (300, FIRST, 6, 1, "k_ePlayers", 400, 40, None, None),
        (300, FIRST, 6, 1, "k_ePlayers", 1, None, None, None),
        (300, SECOND, 7, 14, "unknown_14", 5, None, None, None),
        (600, FIRST, 6, 1, "k_ePlayers", 900, 90, 3, 2000),
        (600, FIRST, 6, 2, "k_eLaneCreeps", 1200, None, None, None),
        (600, SECOND, 7, None, None, 8, None, None, None),
        (600, SECOND, 7, 6, "k_eAssists", 60, 6, None, None),
    ]


SNAPSHOT_COUNTERS = ["creep_damage", "neutral_damage", "boss_damage", "self_damage", "player_damage_taken",
                     "player_healing", "barrier_absorption", "teammate_healing", "self_healing", "damage_mitigated",
                     "damage_absorbed", "absorption_provided", "heal_prevented", "heal_lost"]
SNAPSHOT_PLAIN = ["kills", "deaths", "assists", "net_worth", "denies", "level", "lane", "creep_kills",
                  "neutral_kills", "player_damage"]
GOLD_PAIRS = ["player_gold", "player_orbs", "lane_creep_gold", "lane_creep_orbs", "neutral_creep",
              "neutral_creep_orbs", "boss_gold", "boss_orbs", "treasure_gold", "treasure_orbs", "denies_gold",
              "denies_orbs", "team_bonus_gold", "team_bonus_orbs", "breakable_gold", "breakable_orbs",
              "assassinate_gold", "assassinate_orbs", "trophy_collector_gold", "trophy_collector_orbs",
              "cultist_sacrifice_gold", "cultist_sacrifice_orbs", "unknown_gold", "unknown_orbs", "assists_gold",
              "assists_orbs"]


def test_snapshots_columns(summary):
    frame = summary["snapshots"]
    expected = {"snapshot_time_s": U32, "steam_id": U64, "hero_id": U32}
    expected |= {name: U32 for name in SNAPSHOT_COUNTERS + SNAPSHOT_PLAIN + GOLD_PAIRS}
    assert list(frame.schema.items()) == list(expected.items())
    assert frame.width == 53


def test_snapshots_rows(summary):
    frame = summary["snapshots"]
    # By time, then players in message order, then list order; an entry without time comes first at 0.
    assert rows(frame.select("snapshot_time_s", "steam_id", "hero_id", "lane")) == [
        (0, None, 0, 0), (300, FIRST, 6, 1), (300, SECOND, 7, 4), (600, FIRST, 6, 1), (600, SECOND, 7, 4)]
    assert rows(frame.select("kills", "deaths", "net_worth", "level")) == [
        (0, 0, 0, 0), (1, 0, 4000, 7), (0, 2, 3500, 0), (3, 1, 9000, 12), (0, 0, 8000, 0)]
    # Counters are null when absent, 0 when recorded as 0.
    assert frame["boss_damage"].to_list() == [None, 0, None, None, None]
    assert frame["creep_damage"].to_list() == [None, None, None, 5000, None]
    assert frame["barrier_absorption"].to_list() == [None, None, None, 250, None]
    assert frame["self_healing"].to_list() == [50, None, None, None, None]
    pairs = frame.select(GOLD_PAIRS)
    nonzero = [{k: v for k, v in row.items() if v} for row in pairs.iter_rows(named=True)]
    assert nonzero == [
        {"unknown_gold": 13, "unknown_orbs": 1},
        {"player_gold": 400, "player_orbs": 40},  # the first entry of source 1 counts
        {},  # source 14 has no pair
        {"player_gold": 900, "player_orbs": 90, "lane_creep_gold": 1200},
        {"assists_gold": 60, "assists_orbs": 6},
    ]


# --- the roster -------------------------------------------------------------------------------------

def test_no_steam_ids_without_players(tmp_path):
    frames = open_demo(tmp_path, scenario(MATCH, controllers=())).summary()
    for name in ("snapshots", "last_hits", "gold_sources"):
        assert frames[name]["steam_id"].null_count() == frames[name].height > 0
    for column in ("dealer_steam_id", "target_steam_id"):
        assert frames["damage"][column].null_count() == frames["damage"].height
    # Heroes still come from the message.
    assert frames["last_hits"]["hero_id"].to_list() == [6, 7, 0]


def test_roster_matches_the_low_32_bits(tmp_path):
    # A Steam ID of another universe with the same account id still names the player.
    other_universe = (FIRST & 0xFFFFFFFF) | (1 << 56)
    frames = open_demo(tmp_path, scenario(MATCH, controllers=(other_universe, STRANGER))).summary()
    assert frames["last_hits"]["steam_id"].to_list() == [other_universe, None, None]


# --- the decode chain -------------------------------------------------------------------------------

def details(metadata: bytes) -> bytes:
    return encode("CCitadelUserMsgPostMatchDetails", match_details=metadata)


@pytest.mark.parametrize(
    ("raw", "message"),
    [
        (None, "no PostMatchDetails event found in demo"),
        (b"", "PostMatchDetails has no match_details bytes"),
        (bytes(ProtoWriter().uint(2, 7)), "PostMatchDetails has no match_details bytes"),
        (b"\x0a\x05\x01", "failed to decode PostMatchDetails: failed to decode Protobuf message: "
                          "CCitadelUserMsgPostMatchDetails.match_details: buffer underflow"),
        (details(b""), "match metadata has no match_info"),
        (details(bytes(ProtoWriter().uint(1, 3))), "match metadata has no match_info"),
        (details(bytes(ProtoWriter().bytes(2, b"\x22\x05\x08"))),
         "failed to decode match metadata: failed to decode Protobuf message: MatchInfo.players: "
         "CMsgMatchMetaDataContents.match_info: buffer underflow"),
        (details(encode("CMsgMatchMetaDataContents", match_info={"damage_matrix": {"sample_time_s": [60, 60]}})),
         "failed to build summary: damage matrix sample times are not strictly increasing"),
        (details(encode("CMsgMatchMetaDataContents", match_info={"damage_matrix": {
            "sample_time_s": [60, 120],
            "damage_dealers": [{"damage_sources": [{"damage_to_players": [{"damage": [1, 2, 3]}]}]}]}})),
         "failed to build summary: damage matrix has more values than sample times"),
    ],
    ids=["no message", "empty payload", "no match_details", "payload does not decode", "empty match_details",
         "no match_info", "match_info does not decode", "sample times not increasing",
         "more values than sample times"],
)
def test_decode_failures(tmp_path, raw, message):
    demo = open_demo(tmp_path, scenario(raw=raw))
    for _ in range(2):  # nothing is cached: the second call fails the same way
        with pytest.raises(_vesk.DemoMessageError) as failure:
            demo.summary()
        assert str(failure.value) == message
    assert demo.players.height == 2  # the Demo stays usable


def test_post_match_message_forms(tmp_path):
    # Sent as a net message of its own type instead of wrapped; only the first of two counts.
    s = scenario(MATCH, wrapped=False)
    s.at(30)
    s.post_match({"players": []})
    frames = open_demo(tmp_path, s).summary()
    assert frames["last_hits"].height == 3

    s = scenario({"players": [{"player_slot": 1, "hero_id": 6}]})
    s.at(30)
    s.user_message(POST_MATCH, b"")
    assert rows(open_demo(tmp_path, s, "second.dem").summary()["last_hits"]) == [(None, 6, 0)]


def test_match_without_anything(tmp_path):
    frames = open_demo(tmp_path, scenario({"duration_s": 1})).summary()
    assert [frames[name].height for name in NAMES] == [0] * 6
    assert [frames[name].width for name in NAMES] == [53, 3, 7, 11, 10, 9]
    assert dict(frames["damage"].schema) == DAMAGE_SCHEMA
    assert dict(frames["healing"].schema) == HEALING_SCHEMA


# --- caching and the method itself ----------------------------------------------------------------------

def test_cached_frames_are_cloned(tmp_path):
    demo = open_demo(tmp_path, scenario(MATCH))
    first = demo.summary()
    first["last_hits"].drop_in_place("hero_id")
    first["damage"].insert_column(0, pl.Series("extra", [0] * first["damage"].height))
    second = demo.summary()
    assert second["last_hits"].columns == ["steam_id", "hero_id", "last_hits"]
    assert second["damage"].columns == list(DAMAGE_SCHEMA)
    assert all(second[name].equals(demo.summary()[name]) for name in NAMES)


def test_signature_and_doc():
    assert _vesk.Demo.summary.__text_signature__ == "($self)"
    assert list(inspect.signature(_vesk.Demo.summary).parameters) == ["self"]
    doc = _vesk.Demo.summary.__doc__
    assert "PostMatchDetails" in doc and "DemoMessageError" in doc
    for name in NAMES:
        assert name in doc


# --- recordings ---------------------------------------------------------------------------------------------

RECORDINGS = sorted(DEMOS.glob("*.dem")) if DEMOS.is_dir() else []


@pytest.mark.skipif(not RECORDINGS, reason=f"no recordings in {DEMOS} (set VESK_TEST_DEMOS)")
@pytest.mark.parametrize("path", RECORDINGS, ids=lambda p: p.name)
def test_recordings_carry_no_post_match_message(path):
    demo = _vesk.Demo(str(path), preload=False)
    for _ in range(2):
        with pytest.raises(_vesk.DemoMessageError, match="^no PostMatchDetails event found in demo$"):
            demo.summary()
