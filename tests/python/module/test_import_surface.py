import importlib
import inspect
import sys

import pytest

import _vesk

EXCEPTIONS = ["InvalidDemoError", "DemoHeaderError", "DemoInfoError", "DemoMessageError", "NotStreetBrawlError"]
FUNCTIONS = {
    "_read_catalog_names": (
        "(directory)",
        "Read name maps from a verified vesk-data directory. Acquisition lives in Python's data module.",
    ),
    "team_names": ("()", "Return a mapping of team number to team name."),
    "game_mode_names": ("()", "Return a mapping of game mode ID to game mode name."),
    "patron_phase_names": ("()", "Return a mapping of patron phase ID to phase name."),
    "hitgroup_names": ("()", "Return a mapping of hit group ID to hit group name."),
    "lifestate_names": ("()", "Return a mapping of life state ID to life state name."),
}

HITGROUPS = {
    -1: "invalid", 0: "generic", 1: "head", 2: "chest", 3: "stomach", 4: "left_arm", 5: "right_arm",
    6: "left_leg", 7: "right_leg", 8: "neck", 9: "unused", 10: "gear", 11: "special",
    12: "t2_boss_front_left_leg_weakpoint", 13: "t2_boss_front_right_leg_weakpoint",
    14: "t2_boss_rear_left_leg_weakpoint", 15: "t2_boss_rear_right_leg_weakpoint",
    16: "t2_boss_head_weakpoint", 17: "t2_boss_back_weakpoint", 18: "drone_boss_drone_weakpoint",
    19: "head_no_resist",
}
NAME_TABLES = [
    ("team_names", {1: "Spectator", 2: "Hidden King", 3: "Archmother"}),
    ("game_mode_names", {1: "6v6", 4: "street_brawl"}),
    ("patron_phase_names", {0: "normal", 1: "final", 2: "transforming"}),
    ("lifestate_names", {0: "alive", 1: "dying", 2: "dead", 3: "respawnable", 4: "respawning"}),
    ("hitgroup_names", HITGROUPS),
]


def test_module_docstring():
    assert _vesk.__doc__ == "Python bindings for the Vesk Deadlock demo parser."


def test_registration_order():
    registered = [name for name in vars(_vesk) if not name.startswith("__")]
    assert registered == ["Demo", *FUNCTIONS, *EXCEPTIONS]


def test_second_import_returns_the_same_module():
    first = sys.modules.pop("_vesk")
    try:
        assert importlib.import_module("_vesk") is first
    finally:
        sys.modules["_vesk"] = first


def test_sub_interpreter_import_is_refused():
    interpreters = pytest.importorskip("_interpreters")
    # A legacy interpreter shares the GIL, so CPython itself lets the import reach the module.
    interp = interpreters.create("legacy")
    try:
        failure = interpreters.run_string(interp, "import _vesk")
    finally:
        interpreters.destroy(interp)
    assert failure is not None
    assert failure.type.__name__ == "ImportError"
    assert "sub-interpreters" in failure.msg


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_signature_and_docstring(name):
    signature, description = FUNCTIONS[name]
    function = getattr(_vesk, name)
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == description


@pytest.mark.parametrize("name", EXCEPTIONS)
def test_exception_class(name):
    cls = getattr(_vesk, name)
    assert cls.__bases__ == (Exception,)
    assert cls.__name__ == name
    assert cls.__module__ == "_vesk"
    assert cls.__doc__ is None
    assert vars(cls).keys() <= {"__module__", "__weakref__", "__doc__", "__dict__"}


def test_rebinding_an_exception_attribute_does_not_change_what_is_raised(tmp_path, monkeypatch):
    original = _vesk.InvalidDemoError
    monkeypatch.setattr(_vesk, "InvalidDemoError", ValueError)
    (tmp_path / "empty.dem").write_bytes(b"")
    with pytest.raises(original):
        _vesk.Demo(str(tmp_path / "empty.dem"))


@pytest.mark.parametrize(("name", "table"), NAME_TABLES)
def test_name_tables(name, table):
    first = getattr(_vesk, name)()
    second = getattr(_vesk, name)()
    assert first == table
    assert all(type(k) is int and type(v) is str for k, v in first.items())
    first[999] = "changed"
    assert second == table and first is not second


def test_name_table_edges():
    assert len(_vesk.hitgroup_names()) == 21 and 20 not in _vesk.hitgroup_names()
    assert 0 not in _vesk.game_mode_names()


def test_demo_class():
    assert _vesk.Demo.__name__ == "Demo"
    assert _vesk.Demo.__module__ == "builtins"
    assert str(inspect.signature(_vesk.Demo)) == "(path, *, preload=True)"
    assert _vesk.Demo.__doc__.startswith("A Deadlock demo file.")
    assert "Load kills, damage, and abilities together (default True)." in _vesk.Demo.__doc__


def test_every_demo_method_has_a_text_signature():
    methods = [
        name
        for name, member in vars(_vesk.Demo).items()
        if callable(member) and not name.startswith("__")
    ]
    assert methods
    for name in methods:
        signature = inspect.signature(getattr(_vesk.Demo, name))
        assert "self" in signature.parameters or isinstance(vars(_vesk.Demo)[name], staticmethod), name
        assert getattr(_vesk.Demo, name).__doc__, name


DEMO_PROPERTIES = ["path", "total_ticks", "total_seconds", "total_clock_time", "build", "map_name", "match_id",
                   "game_mode", "tick_rate", "players", "banned_heroes", "winning_team_num", "game_over_tick"]


@pytest.mark.parametrize("name", DEMO_PROPERTIES)
def test_demo_properties_are_read_only(tmp_path, name):
    member = vars(_vesk.Demo)[name]
    assert inspect.isgetsetdescriptor(member)
    assert member.__doc__
    from demo_writer import Scenario
    s = Scenario()
    s.at(10)
    demo = _vesk.Demo(str(s.write(tmp_path / "small.dem")), preload=False)
    before = getattr(demo, name)
    with pytest.raises(AttributeError, match="not writable"):
        setattr(demo, name, before)
    with pytest.raises(AttributeError, match="not writable"):
        delattr(demo, name)
    assert type(getattr(demo, name)) is type(before)
