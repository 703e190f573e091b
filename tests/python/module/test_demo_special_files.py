"""A Demo keeps answering when its file changes on disk, and opening never waits on a special file."""

import os
import re
import subprocess
import sys

import pytest

import _vesk
from demo_writer import Scenario

GAME_OVER, BANNED_HEROES = 346, 366


def written_demo(tmp_path):
    s = Scenario()
    s.at(1)
    s.create("CCitadelPlayerController", {"m_iszPlayerName": "Kept", "m_steamID": 31,
                                          "m_PlayerDataGlobal.m_nHeroID": 4, "m_iTeamNum": 2}, index=1)
    s.at(5)
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [6]})
    s.at(40)
    s.user_message(GAME_OVER, {"winning_team": 2})
    s.at(60)
    return s.write(tmp_path / "changing.dem")


def truncate_to_zero(path):
    os.truncate(path, 0)


def truncate_to_half(path):
    os.truncate(path, path.stat().st_size // 2)


def rewrite(path):
    with open(path, "wb") as f:
        f.write(b"not a demo any more")


def facts(demo):
    return (demo.verify(), demo.game_over_tick, demo.winning_team_num,
            demo.players.rows(), demo.banned_heroes.rows(), repr(demo).endswith("ticks=60)"))


@pytest.mark.parametrize("change", [truncate_to_zero, truncate_to_half, rewrite],
                         ids=["truncated to zero", "truncated to half", "rewritten"])
@pytest.mark.parametrize("read_before", [False, True], ids=["fresh", "after a read"])
def test_changed_file_keeps_the_bytes_read_at_opening(tmp_path, change, read_before):
    path = written_demo(tmp_path)
    expected = facts(_vesk.Demo(str(path), preload=False))
    assert expected == (True, 40, 2, [("Kept", 31, 4, 2, 0, 0)], [(6, "Abrams")], True)

    demo = _vesk.Demo(str(path), preload=False)
    if read_before:
        assert demo.verify()
    change(path)
    # Before, these read a mapping of the changed file: a bus error that ended the process.
    assert facts(demo) == expected


def test_deleted_file_keeps_answering(tmp_path):
    path = written_demo(tmp_path)
    demo = _vesk.Demo(str(path), preload=False)
    path.unlink()
    assert demo.verify() is True
    assert demo.players.rows() == [("Kept", 31, 4, 2, 0, 0)]


NO_DEVICE = f"{os.strerror(19)} (os error 19)"

# Run in a child process: an open that blocks holds the interpreter lock, so not even a thread's
# join with a timeout could end it; the child's timeout can.
OPEN_IN_A_THREAD = """
import sys, threading, _vesk
outcome = []
def open_demo():
    try:
        _vesk.Demo(sys.argv[1])
        outcome.append("opened")
    except BaseException as error:
        outcome.append(f"{type(error).__name__}|{error.errno}|{error}")
worker = threading.Thread(target=open_demo)
worker.start()
worker.join(10)
print(outcome[0] if outcome else "still waiting")
"""


def open_in_child(path):
    done = subprocess.run([sys.executable, "-c", OPEN_IN_A_THREAD, str(path)], capture_output=True,
                          text=True, timeout=30, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_fifo_without_writer_fails_at_once(tmp_path):
    fifo = tmp_path / "pipe.dem"
    os.mkfifo(fifo)
    assert open_in_child(fifo) == f"OSError|None|{NO_DEVICE}"


@pytest.mark.parametrize("path", ["/dev/null", "/dev/zero"])
def test_devices_fail_like_a_directory(path):
    if not os.path.exists(path):
        pytest.skip(f"{path} is absent")
    with pytest.raises(OSError) as error:
        _vesk.Demo(path)
    assert type(error.value) is OSError
    assert str(error.value) == NO_DEVICE


def test_directory_fails_with_the_same_error(tmp_path):
    with pytest.raises(OSError) as error:
        _vesk.Demo(str(tmp_path))
    assert type(error.value) is OSError
    assert str(error.value) == NO_DEVICE
    assert re.fullmatch(r".+ \(os error \d+\)", str(error.value))
