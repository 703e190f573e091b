"""Header facts of the real recordings, read by the constructor."""

import os
from pathlib import Path

import pytest

import _vesk

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))

RECORDINGS = [
    # file, build, map, total ticks, tick rate
    ("deadlock_b10423_dl_midtown_hltv_148ticks.dem", 10423, "dl_midtown", 148, 64),
    ("deadlock_b10524_new_player_basics_hltv_151ticks.dem", 10524, "new_player_basics", 151, 64),
    ("deadlock_v5186_street_test_match_27s.from_broadcast.dem", 5186, "street_test", 8861, 60),
    ("deadlock_v5506_dl_midtown_match_18s.from_broadcast.dem", 5506, "dl_midtown", 15772, 64),
]


@pytest.mark.parametrize("name,build,map_name,ticks,rate", RECORDINGS)
def test_recording_header_facts(name, build, map_name, ticks, rate):
    path = DEMOS / name
    if not path.exists():
        pytest.skip(f"real recording {name} not found (set VESK_TEST_DEMOS or provide ../shared/demos)")
    demo = _vesk.Demo(str(path), preload=False)
    assert (demo.build, demo.map_name, demo.total_ticks, demo.tick_rate) == (build, map_name, ticks, rate)
    assert repr(demo) == f'Demo(path="{path.resolve()}", ticks={ticks})'
    assert str(demo) == repr(demo)
