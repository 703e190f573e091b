import pathlib

import pytest

import _vesk
import vesk
import vesk.data

CATALOG = pathlib.Path(__file__).resolve().parents[2] / "data" / "catalog"


def test_checked_in_catalog_is_present():
    # The tests below read it; a checkout without it must fail, not skip them.
    assert sorted(p.name for p in CATALOG.iterdir()) == ["abilities.json", "heroes.json", "misc.json",
                                                         "modifiers.json"]


def read_names(directory):
    return _vesk._read_catalog_names(directory)


@pytest.mark.parametrize("value", [3, None, b"/tmp", ["/tmp"]], ids=["int", "None", "bytes", "list"])
def test_directory_must_be_a_path(value):
    with pytest.raises(TypeError, match="'directory'"):
        _vesk._read_catalog_names(value)


@pytest.mark.parametrize(
    ("args", "kwargs"),
    [((), {}), (("a", "b"), {}), ((), {"path": "a"}), (("a",), {"directory": "a"})],
    ids=["none", "two", "unknown keyword", "twice"],
)
def test_argument_count(args, kwargs):
    with pytest.raises(TypeError):
        _vesk._read_catalog_names(*args, **kwargs)


def test_missing_catalog_is_a_value_error(tmp_path):
    with pytest.raises(ValueError):
        read_names(tmp_path)


@pytest.mark.parametrize("form", [str, pathlib.Path], ids=["str", "Path"])
def test_reads_five_maps(form):
    heroes, abilities, display_names, modifiers, breakables = read_names(form(CATALOG))
    for ids in (heroes, abilities, modifiers, breakables):
        assert all(type(k) is int and type(v) is str for k, v in ids.items())
    assert all(type(k) is str and type(v) is str for k, v in display_names.items())
    assert heroes


def test_companion_catalog_directory():
    directory = vesk.data.update()
    assert isinstance(directory, pathlib.Path)
    assert directory == CATALOG or directory.name == "catalog"


def test_companion_names_come_from_the_catalog():
    names = read_names(vesk.data.update())
    assert vesk.hero_names() == names[0]
    assert vesk.breakable_names() == names[4]


def test_synthetic_catalog_maps():
    heroes, abilities, display_names, modifiers, breakables = read_names(CATALOG)
    assert heroes == {1: "Infernus", 2: "hero_gigawatt", 6: "Abrams"}
    assert abilities[2001] == "ability_siphon_life" and len(abilities) == 6
    assert display_names["ability_siphon_life"] == "Siphon Life" and len(display_names) == 5
    assert modifiers[5101] == "ability_siphon_life.modifier_siphon_life" and len(modifiers) == 14
    assert breakables == {7001: "citadel_breakable_crate", 7002: "citadel_breakable_vase"}
    # Every call reads afresh and hands out new dicts.
    assert read_names(CATALOG)[0] is not heroes


def copy_catalog(tmp_path, change=None):
    for source in CATALOG.iterdir():
        text = source.read_text()
        if change and source.name == change[0]:
            text = text.replace(change[1], change[2], 1)
        (tmp_path / source.name).write_text(text)
    return tmp_path


@pytest.mark.parametrize(
    ("make", "message"),
    [
        (lambda tmp: tmp / "absent", "vesk-data IO error: No such file or directory (os error 2)"),
        (lambda tmp: copy_catalog(tmp, ("misc.json", '"0f3c9a1"', '"1234567"')),
         "name catalogs belong to different snapshots"),
    ],
    ids=["no directory", "mixed snapshots"],
)
def test_catalog_error_texts(tmp_path, make, message):
    with pytest.raises(ValueError) as raised:
        read_names(make(tmp_path))
    assert str(raised.value) == message
