"""A catalog directory path holding a NUL byte is refused by every call that reads a catalog, the
way that call refuses a directory it cannot read, instead of reading the path cut at the NUL."""

from pathlib import Path

import pytest

import _vesk
from demo_writer import Scenario

CATALOG = Path(__file__).resolve().parents[2] / "data" / "catalog"

CALLS = {
    "_read_catalog_names": lambda demo, directory: _vesk._read_catalog_names(directory),
    "_player_states": lambda demo, directory: demo._player_states(directory),
    "_calculate_hero_stats": lambda demo, directory: demo._calculate_hero_stats(directory, [10], stats=["clip_size"]),
    "_calculate_ability_stats": lambda demo, directory: demo._calculate_ability_stats(directory, [10],
                                                                                      stats=["range_bonus"]),
    "_imbues": lambda demo, directory: demo._imbues(directory, [10]),
}


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    s = Scenario()
    s.at(10)
    s.create("CCitadelPlayerController", {"m_steamID": 76561198000000001}, index=1)
    s.at(20)
    return _vesk.Demo(str(s.write(tmp_path_factory.mktemp("nul") / "small.dem")), preload=False)


@pytest.mark.parametrize("form", [str, Path], ids=["str", "path-like"])
@pytest.mark.parametrize("name", CALLS)
def test_a_directory_with_a_nul_byte_fails_like_an_unreadable_one(demo, tmp_path, name, form):
    call = CALLS[name]
    with pytest.raises(Exception) as unreadable:
        call(demo, form(tmp_path / "missing"))
    # Cut at the NUL the path names the readable catalog: reading it would not fail this way.
    with pytest.raises(Exception) as refused:
        call(demo, form(f"{CATALOG}\0{tmp_path / 'missing'}"))
    assert type(refused.value) is type(unreadable.value) is ValueError
    assert str(refused.value) == "vesk-data directory path contains a NUL byte"
