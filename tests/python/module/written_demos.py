"""Helpers the dataset tests share: the recordings folder, opening a written demo, frame rows as
tuples, float32 rounding and the world position the reader computes for a written entity."""

import os
import struct
from pathlib import Path

import _vesk
from demo_writer.game_classes import ORIGIN_PREFIX, position

DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", Path(__file__).resolve().parents[3] / ".." / "shared" / "demos"))


def open_demo(tmp_path, scenario, name="game.dem"):
    return _vesk.Demo(str(scenario.write(tmp_path / name)), preload=False)


def rows(frame):
    return [tuple(row) for row in frame.iter_rows()]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def world(s, class_name, x, y, z):
    """The world position the reader computes for an entity written at (x, y, z)."""
    fields = position(x, y, z)
    out = []
    for axis in "XYZ":
        cell = fields[f"{ORIGIN_PREFIX}.m_cell{axis}"]
        offset = s.expected(class_name, f"{ORIGIN_PREFIX}.m_vec{axis}", fields[f"{ORIGIN_PREFIX}.m_vec{axis}"])
        out.append(f32(f32(offset) + f32(cell * 512 - 16384)))
    return tuple(out)
