"""Every failed Python call inside the module reaches the caller as a proper exception: MemoryError
where memory ran out, the data-frame library's own failures unchanged, and only its refusal of a
frame as "Failed to create DataFrame"."""

import gc
from pathlib import Path

import polars as pl
import pytest

import _vesk
from demo_writer import Scenario

BANNED_HEROES = 346 + 20
CATALOG = Path(__file__).resolve().parents[2] / "data" / "catalog"


@pytest.fixture(scope="module")
def demo_path(tmp_path_factory):
    s = Scenario()
    s.at(1)
    s.create("CCitadelPlayerController", {"m_iszPlayerName": "Kept", "m_steamID": 31}, index=1)
    s.at(5)
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [6, 7]})
    s.at(20)
    return str(s.write(tmp_path_factory.mktemp("failed") / "small.dem"))


def opened(path):
    return _vesk.Demo(path, preload=False)


# Each call with the Demo it reads. The frame reads are left to the patched failures below: they
# run the data-frame library's Python code, where a failed allocation can crash the interpreter
# itself (CPython 3.13.0).
CALLS = {
    "Demo": lambda path, demo: _vesk.Demo(path, preload=False),
    "game_over_tick": lambda path, demo: demo.game_over_tick,
    "path": lambda path, demo: demo.path,
    "repr": lambda path, demo: repr(demo),
    "verify": lambda path, demo: demo.verify(),
    "team_names": lambda path, demo: _vesk.team_names(),
    "_read_catalog_names": lambda path, demo: _vesk._read_catalog_names(CATALOG),
}
# Calls that fill a cache get a fresh Demo each time: a cached answer would hide later failures.
FILLS_A_CACHE = {"game_over_tick"}


@pytest.mark.parametrize("name", CALLS)
def test_every_allocation_failure_is_a_memory_error(demo_path, name):
    testcapi = pytest.importorskip("_testcapi")
    call = CALLS[name]
    demo = opened(demo_path)
    call(demo_path, opened(demo_path))  # warm: modules imported, classes created
    outcomes = []
    # Fail the k-th interpreter allocation of the call, for every k until the call allocates less.
    for k in range(2000):
        if name in FILLS_A_CACHE:
            demo = opened(demo_path)
        testcapi.set_nomemory(k, k + 1)
        try:
            call(demo_path, demo)
            outcome = "ok"
        except BaseException as error:  # noqa: BLE001 - the class is what is checked
            outcome = error
        finally:
            testcapi.remove_mem_hooks()
        outcomes.append(outcome)
        if outcomes[-3:] == ["ok"] * 3 and k > 50:
            break
    wrong = {k: f"{type(o).__name__}: {o}" for k, o in enumerate(outcomes)
             if o != "ok" and type(o) is not MemoryError}
    assert wrong == {}


def failing(error):
    def fail(*args, **kwargs):
        raise error
    return fail


@pytest.mark.parametrize(
    ("target", "error"),
    [
        ("Series._import", MemoryError()),
        ("Series._import", NameError("name 'PySeries' is not defined")),
        ("Series._from_pyseries", MemoryError()),
        ("DataFrame", MemoryError()),
        ("DataFrame", KeyboardInterrupt()),
    ],
    ids=["import out of memory", "library half loaded", "wrapping the imported series",
         "frame out of memory", "interrupted"],
)
@pytest.mark.parametrize("read", ["players", "banned_heroes"])
def test_library_failures_reach_the_caller_unchanged(demo_path, monkeypatch, target, error, read):
    demo = opened(demo_path)
    owner, _, attribute = target.rpartition(".")
    patched = getattr(pl, owner) if owner else pl
    monkeypatch.setattr(patched, attribute, classmethod(failing(error)) if owner else failing(error))
    with pytest.raises(type(error)) as raised:
        getattr(demo, read)
    assert raised.value is error


def test_missing_library_reaches_the_caller_unchanged(demo_path, monkeypatch):
    demo = opened(demo_path)
    monkeypatch.setitem(__import__("sys").modules, "polars", None)
    with pytest.raises(ImportError, match="polars"):
        demo.players


@pytest.mark.parametrize("read", ["players", "banned_heroes"])
def test_library_refusal_is_a_frame_error(demo_path, monkeypatch, read):
    demo = opened(demo_path)
    monkeypatch.setattr(pl, "DataFrame", failing(pl.exceptions.ShapeError("lengths differ")))
    with pytest.raises(_vesk.InvalidDemoError) as raised:
        getattr(demo, read)
    assert str(raised.value) == "Failed to create DataFrame: lengths differ"
    monkeypatch.undo()
    # Nothing was cached by the failed call.
    assert getattr(demo, read).height == (1 if read == "players" else 2)


def test_columns_taken_by_a_failed_import_are_released_once(frames_test, monkeypatch):
    # Polars takes the column over, then fails to wrap it: the column is Polars' to release, which
    # it does once the failure's frames are gone; releasing it here too was a double free.
    gc.collect()
    monkeypatch.setattr(pl.Series, "_from_pyseries", classmethod(failing(MemoryError())))
    for _ in range(20):
        with pytest.raises(MemoryError):
            frames_test.columns([("a", 5), ("b", 5)])
    monkeypatch.undo()
    gc.collect()
    assert frames_test.live_exports() == 0
    assert frames_test.columns([("a", 2)]).height == 2


def test_fspath_failures_are_not_reported_as_wrong_types():
    class Broken:
        def __fspath__(self):
            raise MemoryError

    with pytest.raises(MemoryError):
        _vesk._read_catalog_names(Broken())
    with pytest.raises(TypeError, match="argument 'directory' must be str or os.PathLike, not int"):
        _vesk._read_catalog_names(3)
