"""Damaged copies of the shared recordings: every copy either opens or raises one of the module's
exception classes, and so does every read after opening. Cuts keep the file's tail (its
spawn-groups and file-info commands) with the header's offsets moved to it, so that the replay is
reached; bit flips use a fixed seed."""

import os
import random
import struct
from pathlib import Path

import pytest

import _vesk

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))
RECORDINGS = sorted(DEMOS.glob("*.dem")) if DEMOS.is_dir() else []
MODULE_ERRORS = (_vesk.InvalidDemoError, _vesk.DemoHeaderError, _vesk.DemoInfoError, _vesk.DemoMessageError,
                 _vesk.NotStreetBrawlError)
CASES = 10  # per recording and kind of damage
# A full replay of a match recording takes about a second: the players are read on the small ones.
FULL_REPLAY_LIMIT = 1 << 20

pytestmark = pytest.mark.skipif(not RECORDINGS, reason=f"no real recordings in {DEMOS} (set VESK_TEST_DEMOS)")


def varint(data, at):
    value = shift = 0
    while at < len(data):
        byte = data[at]
        value |= (byte & 0x7F) << shift
        at, shift = at + 1, shift + 7
        if byte < 0x80:
            break
    return value, at


def command_starts(data, end):
    """File offsets of the commands before `end`: kind, tick and size varints, then the body."""
    starts, at = [], 16
    while at < end:
        starts.append(at)
        _, at = varint(data, at)
        _, at = varint(data, at)
        size, at = varint(data, at)
        at += size
    return starts


def cuts(data):
    """Copies cut at spread offsets, mid-command and at the command starting there, with the
    original tail (the spawn-groups and file-info commands the header points at) re-attached and
    the header's offsets moved with it."""
    offsets = struct.unpack_from("<ii", data, 8)
    tail = min(offsets)
    if not 16 < tail < len(data):
        return
    starts = command_starts(data, tail)
    for i in range(CASES):
        offset = 16 + (tail - 16) * i // CASES
        at_command = next((s for s in starts if s >= offset), tail)
        for cut in sorted({offset, at_command}):
            damaged = bytearray(data[:cut] + data[tail:])
            struct.pack_into("<ii", damaged, 8, *(cut + o - tail for o in offsets))
            yield f"cut at {cut}", bytes(damaged)


def bit_flips(data, name):
    chooser = random.Random(f"{name} flips")
    for _ in range(CASES):
        damaged = bytearray(data)
        for _ in range(chooser.randint(1, 8)):
            bit = chooser.randrange(len(damaged) * 8)
            damaged[bit // 8] ^= 1 << (bit % 8)
        yield f"bits {chooser.getstate()[1][0] % 100000}", bytes(damaged)


def reads(demo, full_replay):
    yield "verify", demo.verify
    yield "repr", lambda: repr(demo)
    yield "clock", lambda: demo.total_clock_time
    yield "game over", lambda: (demo.game_over_tick, demo.winning_team_num)
    yield "banned heroes", lambda: demo.banned_heroes
    if full_replay:
        yield "players", lambda: demo.players


def outcome(call):
    try:
        call()
    except MODULE_ERRORS as error:
        return type(error).__name__
    except BaseException as error:  # noqa: BLE001 - anything else is the failure being looked for
        return f"UNEXPECTED {type(error).__name__}: {error}"
    return "ok"


@pytest.mark.parametrize("recording", RECORDINGS, ids=[p.name for p in RECORDINGS])
@pytest.mark.parametrize("damage", ["cut", "flip"])
def test_damaged_copies_open_or_raise_module_errors(tmp_path, recording, damage):
    data = recording.read_bytes()
    copies = cuts(data) if damage == "cut" else bit_flips(data, recording.name)
    path = tmp_path / "damaged.dem"
    unexpected = []
    for label, damaged in copies:
        path.write_bytes(damaged)
        demo = []
        opened = outcome(lambda: demo.append(_vesk.Demo(str(path), preload=False)))
        if opened.startswith("UNEXPECTED"):
            unexpected.append((label, "open", opened))
        if not demo:
            continue
        for read, call in reads(demo[0], len(damaged) <= FULL_REPLAY_LIMIT):
            result = outcome(call)
            if result.startswith("UNEXPECTED"):
                unexpected.append((label, read, result))
    assert unexpected == []
