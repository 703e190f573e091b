"""Every dataset property's docstring names the columns of its frame, in the frame's order."""

import re

import pytest

import _vesk
from demo_writer import Scenario

PROPERTIES = ["_item_purchases" if name == "item_purchases" else name for name in _vesk.Demo.available_datasets()]


@pytest.fixture(scope="module")
def frames(tmp_path_factory):
    # Game mode 4, so that the street-brawl kinds load too; empty frames still carry every column.
    s = Scenario()
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 4})
    demo = _vesk.Demo(str(s.write(tmp_path_factory.mktemp("docstrings") / "mode4.dem")), preload=False)
    demo.load(*_vesk.Demo.available_datasets())
    return {name: getattr(demo, name) for name in PROPERTIES}


@pytest.mark.parametrize("name", PROPERTIES)
def test_docstring_names_every_column_in_order(frames, name):
    doc = getattr(_vesk.Demo, name).__doc__
    columns = frames[name].columns
    assert columns
    # Each column as a whole word (so "x" is not found inside "max_health"), after the one before.
    at, missing = 0, []
    for column in columns:
        found = re.compile(rf"(?<!\w){re.escape(column)}(?!\w)").search(doc, at)
        if found is None:
            missing.append(column)
        else:
            at = found.end()
    assert missing == [], doc
