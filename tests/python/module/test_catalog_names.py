import pathlib

import pytest

import _vesk
import vesk
import vesk.data

CATALOG = pathlib.Path(__file__).resolve().parents[2] / "data" / "catalog"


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


@pytest.mark.skipif(not CATALOG.is_dir(), reason="tests/data/catalog is not in this checkout")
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


@pytest.mark.skipif(not CATALOG.is_dir(), reason="tests/data/catalog is not in this checkout")
def test_companion_names_come_from_the_catalog():
    names = read_names(vesk.data.update())
    assert vesk.hero_names() == names[0]
    assert vesk.breakable_names() == names[4]
