import inspect
import json
import os
import shutil
from pathlib import Path

import pytest

import _vesk
from demo_writer import Scenario
from demo_writer.game_classes import ABILITY, PLAYER_PAWN

DATA = Path(__file__).resolve().parents[2] / "data"
CATALOG = DATA / "catalog"
DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))
RECORDINGS = sorted(DEMOS.glob("*.dem")) if DEMOS.exists() else []
STEAM = 76561198000000001
ALL_STATS = ["cooldown_reduction", "item_cooldown_reduction", "duration_bonus", "range_bonus", "radius_bonus"]
DURATION, RANGE = 50, 51  # modifier value types of the ability-test records


def catalog_with_additions(directory, additions_file):
    """Writes into `directory` the synthetic catalog with the records of tests/data/`additions_file`: its
    heroes, abilities and modifiers, its modifier value types, and its bound abilities in those heroes."""
    additions = json.loads((DATA / additions_file).read_text())
    for source in CATALOG.iterdir():
        shutil.copy(source, directory / source.name)
    files = {name: json.loads((directory / f"{name}.json").read_text()) for name in ("heroes", "abilities", "modifiers")}
    for name, content in files.items():
        content["records"] += additions.get(name, [])
    for hero in files["heroes"]["records"]:
        slots = additions["bound_abilities"].get(str(hero["hero_id"]))
        if slots:
            hero["definition"]["m_mapBoundAbilities"].update(slots)
    files["abilities"]["modifier_value_types"].update(additions.get("modifier_value_types", {}))
    for name, content in files.items():
        (directory / f"{name}.json").write_text(json.dumps(content))
    return directory


@pytest.fixture(scope="module")
def ability_catalog(tmp_path_factory):
    """The synthetic catalog with the ability-test records of ability_catalog_additions.json."""
    return catalog_with_additions(tmp_path_factory.mktemp("ability_catalog"), "ability_catalog_additions.json")


def written_demo(tmp_path, *, dynamic=(), imbuements=None):
    """One player of hero 6 from tick 10 with the items 3010, 3011, 3012, the abilities 2001-2004 (only
    2003 has charges), 3010 imbued into 2002 and a range aura on the pawn from tick 20."""
    s = Scenario()
    s.at(10)
    abilities = []
    for index, (ability_id, charges) in enumerate([(2001, 0), (2002, 0), (2003, 3), (2004, 0)], start=40):
        abilities.append(s.create(ABILITY.name, {"m_nSubclassID": ability_id, "m_iMaxAbilityCharges": charges},
                                  index=index))
    pawn = s.create(PLAYER_PAWN.name, {"m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID": 6,
                                       "m_CCitadelAbilityComponent.m_vecAbilities": [a.handle for a in abilities]},
                    index=20)
    if imbuements is None:
        imbuements = [{"m_SourceItemID": 3010, "m_vecImbuedAbilities": [2002]}]
    s.create("CCitadelPlayerController", {
        "m_steamID": STEAM, "m_hHeroPawn": pawn.handle, "m_nTickBase": 600,
        "m_PlayerDataGlobal.m_nHeroID": 6,
        "m_PlayerDataGlobal.m_iLevel": 3,
        "m_PlayerDataGlobal.m_vecUpgrades": [3010, 3011, 3012],
        "m_PlayerDataGlobal.m_vecStatViewerModifierValues": [],
        "m_PlayerDataGlobal.m_vecAbilityUpgradeState": [],
        "m_PlayerDataGlobal.m_vecDynamicAbilityValues": list(dynamic),
        "m_PlayerDataGlobal.m_vecImbuements": imbuements,
    }, index=1)
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_flGameStartTime": 1.0})
    s.at(20)
    s.modifier({"serial_number": 1, "modifier_subclass": 5204, "parent": pawn.handle})
    s.at(30)
    return _vesk.Demo(str(s.write(tmp_path / "abilities.dem")), preload=False)


def rows_by(doc):
    return {(r["tick"], r["ability_id"], r["stat"]): (r["status"], r["value"]) for r in doc["values"]}


def test_signatures():
    assert str(inspect.signature(_vesk.Demo._calculate_ability_stats)) == (
        "(self, /, directory, ticks, *, stats, mode='current', steam_ids=None, abilities=None, "
        "include_items=False, explain=False, strict=True)"
    )
    assert str(inspect.signature(_vesk.Demo._imbues)) == "(self, /, directory, ticks, *, steam_ids=None)"


@pytest.mark.parametrize(
    ("kwargs", "name"),
    [
        ({"ticks": "12"}, "ticks"),
        ({"ticks": [2**31]}, "ticks"),
        ({"stats": "range_bonus"}, "stats"),
        ({"stats": [3]}, "stats"),
        ({"mode": 1}, "mode"),
        ({"steam_ids": [-1]}, "steam_ids"),
        ({"abilities": [2**32]}, "abilities"),
        ({"abilities": "2001"}, "abilities"),
        ({"include_items": 1}, "include_items"),
        ({"explain": None}, "explain"),
        ({"strict": "yes"}, "strict"),
        ({"directory": 5}, "directory"),
    ],
)
def test_ability_argument_conversion_names_the_argument(tmp_path, kwargs, name):
    demo = written_demo(tmp_path)
    arguments = {"directory": str(CATALOG), "ticks": [10], "stats": ["range_bonus"]} | kwargs
    with pytest.raises(TypeError, match=name):
        demo._calculate_ability_stats(arguments.pop("directory"), arguments.pop("ticks"), **arguments)


@pytest.mark.parametrize(
    ("kwargs", "name"),
    [({"ticks": "10"}, "ticks"), ({"ticks": [-(2**31) - 1]}, "ticks"), ({"steam_ids": "1"}, "steam_ids"),
     ({"directory": None}, "directory")],
)
def test_imbue_argument_conversion_names_the_argument(tmp_path, kwargs, name):
    demo = written_demo(tmp_path)
    arguments = {"directory": str(CATALOG), "ticks": [10]} | kwargs
    with pytest.raises(TypeError, match=name):
        demo._imbues(arguments.pop("directory"), arguments.pop("ticks"), **arguments)


@pytest.mark.parametrize(
    ("directory", "ticks", "stats", "mode", "extra", "message"),
    [
        ("catalog", [10], ["range_bonus"], "Current", {}, "unsupported stat mode Current; use current or baseline"),
        ("missing", [10], ["Range_bonus"], "current", {}, "unsupported ability stat Range_bonus"),
        ("catalog", [10], [" range_bonus"], "current", {}, "unsupported ability stat  range_bonus"),
        ("catalog", [], [], "current", {}, "provide nonnegative ticks"),
        ("catalog", [5, -1], ["range_bonus"], "current", {}, "provide nonnegative ticks"),
        ("catalog", [10], [], "current", {}, "provide at least one ability stat"),
        ("catalog", [11], ["range_bonus"], "current", {}, "demo has no tick 11"),
        ("catalog", [10], ["range_bonus"], "current", {"steam_ids": [5]}, "Steam ID 5 has no hero at tick 10"),
        ("catalog", [10], ["range_bonus"], "current", {"abilities": [2001, 777]},
         "ability 777 is not owned by a selected player"),
    ],
)
def test_ability_errors_in_order(tmp_path, ability_catalog, directory, ticks, stats, mode, extra, message):
    demo = written_demo(tmp_path)
    path = ability_catalog if directory == "catalog" else tmp_path / "missing"
    with pytest.raises(ValueError, match="^" + message + "$"):
        demo._calculate_ability_stats(path, ticks, stats=stats, mode=mode, **extra)


def test_catalog_is_read_before_the_ticks_are_checked(tmp_path):
    demo = written_demo(tmp_path)
    for call in (lambda: demo._calculate_ability_stats(tmp_path / "missing", [-1], stats=[]),
                 lambda: demo._imbues(tmp_path / "missing", [-1])):
        with pytest.raises(ValueError) as caught:
            call()
        assert "provide nonnegative ticks" not in str(caught.value)
    with pytest.raises(ValueError, match="^provide nonnegative ticks$"):
        demo._imbues(CATALOG, [])


def test_current_mode_on_a_written_demo(tmp_path, ability_catalog):
    demo = written_demo(tmp_path)
    text = demo._calculate_ability_stats(ability_catalog, [30, 10, 30], stats=ALL_STATS[::-1] + ["range_bonus"],
                                         include_items=True, explain=True)
    doc = json.loads(text)
    assert list(doc) == ["values", "contributions", "metadata"]
    assert [r["stat"] for r in doc["metadata"]["rulesets"]] == ALL_STATS
    assert doc["metadata"]["mode"] == "current" and list(doc["metadata"])[0] == "mode"
    assert list(doc["values"][0]) == ["mode", "tick", "steam_id", "hero_id", "ability_id", "ability_name", "stat",
                                      "value", "unit", "ruleset", "status", "diagnostic"]
    rows = rows_by(doc)
    assert len(doc["values"]) == 2 * 7 * 5
    assert [r["tick"] for r in doc["values"]] == sorted(r["tick"] for r in doc["values"])
    expected = {
        (10, 2002, "range_bonus"): ("calculated", 10.0),  # imbued only
        (10, 2001, "range_bonus"): ("calculated", 0.0),
        (30, 2002, "range_bonus"): ("calculated", 23.5),  # the aura (15) and the imbued 10
        (30, 2001, "range_bonus"): ("calculated", 15.0),
        (30, 2002, "duration_bonus"): ("calculated", 25.0),
        (30, 2003, "cooldown_reduction"): ("calculated", 20.0),  # the only ability with charges
        (30, 2001, "cooldown_reduction"): ("calculated", 0.0),
        (30, 2004, "cooldown_reduction"): ("calculated", 10.0),  # ultimate
        (30, 3010, "cooldown_reduction"): ("not_applicable", None),
        (30, 2001, "item_cooldown_reduction"): ("not_applicable", None),
        (30, 3010, "item_cooldown_reduction"): ("calculated", 15.0),
        (30, 3011, "item_cooldown_reduction"): ("not_applicable", None),
        (30, 3012, "radius_bonus"): ("calculated", 12.0),
    }
    assert {k: rows[k] for k in expected} == expected
    row = next(r for r in doc["values"] if r["ability_id"] == 2002)
    assert (row["ability_name"], row["steam_id"], row["hero_id"], row["unit"], row["ruleset"]) == (
        "Fire Bomb", STEAM, 6, "%", "cooldown_reduction.v1")
    surge = [c for c in doc["contributions"] if c["scope"] == "next_cast"]
    assert surge and all(not c["included"] and c["source"] == "upgrade_surge" for c in surge)
    assert list(doc["contributions"][0]) == [
        "mode", "tick", "steam_id", "hero_id", "ability_id", "stat", "value", "source", "source_ability_id",
        "property_name", "definition_path", "modifier_serial", "scope", "state", "included", "diagnostic"]
    aura = next(c for c in doc["contributions"] if c["source"] == "modifier_range_aura")
    assert (aura["modifier_serial"], aura["included"], aura["state"]) == (1, True, "active")

    plain = json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["range_bonus"]))
    assert plain["contributions"] == []
    assert [r["ability_id"] for r in plain["values"]] == [2001, 2002, 2003, 2004]  # bound abilities only
    listed = json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["range_bonus"],
                                                      abilities=[3011], steam_ids=[STEAM]))
    assert [(r["ability_id"], r["value"]) for r in listed["values"]] == [(3011, 15.0)]
    nobody = json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["range_bonus"], steam_ids=[]))
    assert nobody["values"] == []


def test_baseline_mode_strict_and_not(tmp_path, ability_catalog):
    demo = written_demo(tmp_path)
    doc = json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["cooldown_reduction", "range_bonus"],
                                                   mode="baseline", strict=False))
    assert doc["metadata"]["mode"] == "baseline"
    rows = rows_by(doc)
    # The aura is not part of the standing state (and the rows say so); imbue-only changes are.
    assert rows[(30, 2002, "range_bonus")] == ("partial", 10.0)
    assert rows[(30, 2001, "range_bonus")] == ("partial", 0.0)
    row = next(r for r in doc["values"] if r["ability_id"] == 2001 and r["stat"] == "range_bonus")
    assert row["diagnostic"] == "baseline excludes modifier_range_aura; its passive or active role is unknown"
    # In baseline the catalog tells the charges, and ability 2001 declares none.
    assert rows[(30, 2003, "cooldown_reduction")] == ("partial", 20.0)
    failure = ("tick 30 player 76561198000000001 ability 2001 cooldown_reduction: "
               "unresolved stat value in ability_siphon_life")
    row = next(r for r in doc["values"] if r["ability_id"] == 2001 and r["stat"] == "cooldown_reduction")
    assert (row["status"], row["value"]) == ("unresolved", None)
    assert row["diagnostic"].endswith("; " + failure)  # after the baseline text: "t" sorts after "b"
    with pytest.raises(ValueError, match="^" + failure + "$"):
        demo._calculate_ability_stats(ability_catalog, [30], stats=["cooldown_reduction"], mode="baseline")


def test_dynamic_values_and_their_failures(tmp_path, ability_catalog):
    dynamic = [{"m_SourceAbilityID": 3010, "m_eValType": DURATION, "m_flValue": 40.0, "m_vecImbuedAbilities": [2001]}]
    demo = written_demo(tmp_path, dynamic=dynamic)
    rows = rows_by(json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["duration_bonus"])))
    # The dynamic value replaces the catalog change on 2001 only.
    assert rows[(30, 2001, "duration_bonus")] == ("calculated", 40.0)
    assert rows[(30, 2002, "duration_bonus")] == ("calculated", 25.0)

    dynamic[0]["m_SourceAbilityID"] = 9999
    demo = written_demo(tmp_path, dynamic=dynamic)
    doc = json.loads(demo._calculate_ability_stats(ability_catalog, [30], stats=["duration_bonus"], strict=False))
    assert {r["status"] for r in doc["values"]} == {"unresolved"}
    assert doc["values"][0]["diagnostic"].endswith("duration_bonus: missing dynamic ability source 9999")
    with pytest.raises(ValueError, match="missing dynamic ability source 9999$"):
        demo._calculate_ability_stats(ability_catalog, [30], stats=["duration_bonus"])


def test_missing_hero_gives_rows_only_for_a_listed_ability(tmp_path):
    # Hero 99 is not in the catalog.
    demo_99 = written_demo_for_hero(tmp_path, 99)
    assert json.loads(demo_99._calculate_ability_stats(CATALOG, [30], stats=["range_bonus"], strict=False))[
        "values"] == []
    doc = json.loads(demo_99._calculate_ability_stats(CATALOG, [30], stats=["range_bonus"], abilities=[2001],
                                                      strict=False))
    assert [(r["ability_id"], r["status"], r["diagnostic"], r["ability_name"]) for r in doc["values"]] == [
        (2001, "unresolved", "missing hero 99", "Siphon Life")]
    with pytest.raises(ValueError, match="^missing hero 99$"):
        demo_99._calculate_ability_stats(CATALOG, [30], stats=["range_bonus"])


def written_demo_for_hero(tmp_path, hero):
    s = Scenario()
    s.add_class(PLAYER_PAWN)
    s.at(10)
    pawn = s.create("CCitadelPlayerPawn", {}, index=20)
    s.create("CCitadelPlayerController", {"m_steamID": STEAM, "m_PlayerDataGlobal.m_nHeroID": hero,
                                          "m_hHeroPawn": pawn.handle}, index=1)
    s.at(30)
    return _vesk.Demo(str(s.write(tmp_path / f"hero{hero}.dem")), preload=False)


def test_imbues_on_a_written_demo(tmp_path, ability_catalog):
    imbuements = [{"m_SourceItemID": 3010, "m_vecImbuedAbilities": [2002, 2002]},
                  {"m_SourceItemID": 3012, "m_vecImbuedAbilities": [9999]},
                  {"m_SourceItemID": 9998, "m_vecImbuedAbilities": [2001]}]
    demo = written_demo(tmp_path, imbuements=imbuements)
    doc = json.loads(demo._imbues(ability_catalog, [30, 10, 30], steam_ids=[STEAM]))
    assert list(doc) == ["bindings", "effects", "metadata"]
    assert doc["metadata"]["rulesets"] == [] and "mode" not in doc["metadata"]
    assert list(doc["metadata"]) == ["data_version", "snapshot_version", "source_commit", "rulesets"]
    miss = "imbue is recorded; catalog source or target is missing"
    bindings = [(b["tick"], b["item_id"], b["item_name"], b["ability_id"], b["ability_name"], b["status"],
                 b["diagnostic"]) for b in doc["bindings"]]
    per_tick = [(3010, "Imbued Duration", 2002, "Fire Bomb", "recorded", None),
                (3012, "Surge", 9999, None, "unresolved", miss),
                (9998, None, 2001, "Siphon Life", "unresolved", miss)]
    assert bindings == [(t, *b) for t in (10, 30) for b in per_tick]
    assert list(doc["effects"][0]) == ["tick", "steam_id", "hero_id", "item_id", "item_name", "ability_id",
                                       "ability_name", "status", "diagnostic", "stat", "property_name", "value",
                                       "unit", "apply_filter", "source", "definition_path"]
    effects = [(e["tick"], e["property_name"], e["value"], e["unit"], e["definition_path"]) for e in doc["effects"]]
    path = "abilities/upgrade_imbued_duration"
    assert effects == [(t, *e) for t in (10, 30) for e in [
        ("ImbuedDuration", 25.0, "%", path + "/m_mapAbilityProperties/ImbuedDuration"),
        ("ImbuedRange", 10.0, "%", path),
        ("ImbuedFireRate", 7.0, None, path + "/m_mapAbilityProperties/ImbuedFireRate")]]
    assert {(e["apply_filter"], e["source"], e["status"]) for e in doc["effects"]} == {
        ("EApplyFilter_OnlyIfImbued", "upgrade_imbued_duration", "recorded")}
    assert json.loads(demo._imbues(ability_catalog, [30], steam_ids=[]))["bindings"] == []
    with pytest.raises(ValueError, match="^Steam ID 7 has no hero at tick 30$"):
        demo._imbues(ability_catalog, [30], steam_ids=[7])


def test_repeated_imbuements_give_one_binding(tmp_path, ability_catalog):
    demo = written_demo(tmp_path, imbuements=[{"m_SourceItemID": 3010, "m_vecImbuedAbilities": [2002]}] * 3)
    assert len(json.loads(demo._imbues(ability_catalog, [30]))["bindings"]) == 1


def test_hero_stat_values_resolve_on_a_written_demo(tmp_path, ability_catalog):
    demo = written_demo(tmp_path)
    doc = json.loads(demo._calculate_hero_stats(ability_catalog, [30], stats=["clip_size", "bullet_velocity"],
                                                strict=False))
    rows = {r["stat"]: r for r in doc["values"]}
    assert rows["clip_size"]["status"] in ("calculated", "partial"), rows["clip_size"]["diagnostic"]
    assert rows["clip_size"]["value"] == 9.0
    assert rows["bullet_velocity"]["value"] == pytest.approx(15000 * 0.0254)


# The one recording whose players the recording additions cover (see their comment).
NEW_PLAYER_BASICS = "deadlock_b10524_new_player_basics_hltv_151ticks.dem"
PARTRIDGE = 76561197966986733  # its one player, hero 6; the four bots (hero 55) have no Steam ID
SIGNATURES = [509856396, 715762406, 2824119765, 4072270083]  # hero 6's ability slots 0-3, by ID


@pytest.fixture(scope="module")
def recording_catalog(tmp_path_factory):
    """The synthetic catalog with the records of recording_catalog_additions.json."""
    return catalog_with_additions(tmp_path_factory.mktemp("recording_catalog"), "recording_catalog_additions.json")


def recording(name):
    path = DEMOS / name
    if not path.is_file():
        pytest.skip(f"{name} is not in {DEMOS}")
    return _vesk.Demo(str(path), preload=False)


def test_real_recording_stats_worked_out_by_hand(recording_catalog):
    demo = recording(NEW_PLAYER_BASICS)
    ticks = [151, 1, 76]  # the last, the first and a middle tick
    # Hero stats, strict: every player resolves. Clip size: the primary weapon of both heroes is
    # citadel_weapon_atlas (m_iClipSize 9); modifier 1537481987 sits on hero 6's pawn (serial 36)
    # all through the recording and adds 3 rounds and 50 %: (9 + 3) x (1 + 50 / 100) = 18; the bots'
    # pawns do not carry it: 9. Gravity scale is the pawns' own m_flGravityScale, 1.0.
    doc = json.loads(demo._calculate_hero_stats(recording_catalog, ticks, stats=["clip_size", "gravity_scale"]))
    got = [(r["tick"], r["steam_id"], r["hero_id"], r["stat"], r["status"], r["value"]) for r in doc["values"]]
    # Rows come by tick, then Steam ID (none first), then stat.
    assert got == [(t, steam, hero, stat, "calculated", value) for t in sorted(ticks)
                   for steam, hero, count in ((None, 55, 4), (PARTRIDGE, 6, 1))
                   for stat, value in (("clip_size", 9.0 if hero == 55 else 18.0), ("gravity_scale", 1.0))
                   for _ in range(count)]

    # Ability stats, strict, of hero 6's bound signature abilities (the bots have none bound). The
    # effects are the modifier's cooldown 10 % and range 20 % and the intrinsic cooldown 25 % of the
    # owned ability in slot 9; percentages combine as t + (1 - t / 100) x v: 10 + 0.9 x 25 = 32.5.
    doc = json.loads(demo._calculate_ability_stats(recording_catalog, ticks,
                                                   stats=["range_bonus", "cooldown_reduction"]))
    got = [(r["tick"], r["steam_id"], r["ability_id"], r["stat"], r["status"], r["value"]) for r in doc["values"]]
    assert got == [(t, PARTRIDGE, ability, stat, "calculated", value) for t in sorted(ticks) for ability in SIGNATURES
                   for stat, value in (("cooldown_reduction", 32.5), ("range_bonus", 20.0))]


@pytest.mark.skipif(not RECORDINGS, reason="real recordings not found (set VESK_TEST_DEMOS or provide ../shared/demos)")
@pytest.mark.parametrize(
    ("name", "tick", "missing", "strict"),
    [
        ("deadlock_b10423_dl_midtown_hltv_148ticks.dem", 76, None, "missing hero 19"),
        (NEW_PLAYER_BASICS, 76, "missing owned ability 3609948706", "missing hero 55"),
        ("deadlock_v5186_street_test_match_27s.from_broadcast.dem", 8054, "missing item 1437614329",
         "missing item 1437614329"),
        ("deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 15199, "missing item 1437614329", "missing hero 20"),
    ],
    ids=["b10423", "b10524", "v5186", "v5506"],
)
def test_real_recordings_without_their_records(name, tick, missing, strict):
    demo = recording(name)
    # Only hero 6 has bound abilities (2001, 2002) in the synthetic catalog; its players' inputs miss
    # the recording's first item or owned ability, so each bound ability gives an unresolved row.
    # Players of heroes the catalog lacks give no rows. Under strict the first player (in entity
    # order) whose inputs fail ends the request with that failure.
    doc = json.loads(demo._calculate_ability_stats(CATALOG, [tick], stats=["range_bonus", "cooldown_reduction"],
                                                   include_items=True, strict=False))
    hero_6 = set(demo.players.filter(hero_id=6)["steam_id"].to_list()) if missing else set()
    assert sorted((r["steam_id"], r["ability_id"], r["stat"], r["status"], r["value"], r["diagnostic"])
                  for r in doc["values"]) == sorted(
        (steam, ability, stat, "unresolved", None, missing) for steam in hero_6 for ability in (2001, 2002)
        for stat in ("range_bonus", "cooldown_reduction"))
    with pytest.raises(ValueError, match=f"^{strict}$"):
        demo._calculate_ability_stats(CATALOG, [tick], stats=["range_bonus"])
    imbues = json.loads(demo._imbues(CATALOG, [tick]))
    assert list(imbues) == ["bindings", "effects", "metadata"]
