"""Replays written demos with the decoder: runs the test-only `demo_dump` program (built with
the C++ tests into build/tests/tools) and reads its JSON lines back as Python values."""

import json
import os
import subprocess
from pathlib import Path

import pytest

_ROOT = Path(__file__).resolve().parents[3]
DUMP = Path(os.environ.get("VESK_DEMO_DUMP", _ROOT / "build" / "tests" / "tools" / "demo_dump"))

needs_dump = pytest.mark.skipif(
    not DUMP.is_file(),
    reason=f"the decoder's dump program is not built ({DUMP}); build the project with "
           "`cmake -S . -B build -G Ninja && cmake --build build`")


class Replay:
    """What one run of the dump program printed: the full packets it indexed and the states."""

    def __init__(self, lines: list[dict]) -> None:
        self.full_packets = [tuple(p) for p in lines[0]["full_packets"]]
        self.scan = lines[-1]["scan"] if lines and "scan" in lines[-1] else None
        self.states = [line for line in lines[1:] if "tick" in line]

    def at(self, tick: int) -> dict:
        """The state visited at a tick."""
        found = [s for s in self.states if s["tick"] == tick]
        assert found, f"no state visited at tick {tick}: {[s['tick'] for s in self.states]}"
        return found[-1]

    @property
    def ticks(self) -> list[int]:
        return [s["tick"] for s in self.states]


def run_dump(path, *args: str) -> list[dict]:
    done = subprocess.run([str(DUMP), str(path), *args], capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"demo_dump failed ({done.returncode}): {done.stderr.strip()}")
    return [json.loads(line) for line in done.stdout.splitlines()]


def replay(path, *, seek: int | None = None, events=None, scan=None) -> Replay:
    """A full replay (one state per visited tick), or with `seek` the state after a seek."""
    args = []
    if seek is not None:
        args += ["--seek", str(seek)]
    if events is not None:
        args += ["--events", ",".join(map(str, events))]
    if scan is not None:
        args += ["--scan", ",".join(map(str, scan))]
    return Replay(run_dump(path, *args))


def value(typed: list):
    """A dumped field value [kind, value] as the writer's `expected` spells it: bytes for
    strings and blocks, tuples for vectors, angles and float lists."""
    kind, v = typed
    if kind == "Bytes":
        return bytes.fromhex(v)
    if isinstance(v, list):
        return tuple(float(c) for c in v)
    return v


def entity(state: dict, index: int) -> dict | None:
    found = [e for e in state["entities"] if e["index"] == index]
    return found[0] if found else None


def fields(state: dict, index: int) -> dict[int, object]:
    """FieldKey -> value of the entity at an index."""
    e = entity(state, index)
    assert e is not None, f"no entity at index {index} at tick {state['tick']}"
    return {int(k, 16): value(v) for k, v in e["fields"].items()}


def kinds(state: dict, index: int) -> dict[int, str]:
    return {int(k, 16): v[0] for k, v in entity(state, index)["fields"].items()}


def table(state: dict, name: str) -> dict[int, tuple]:
    """Entry index -> (key, user data) of a string table."""
    t = next(t for t in state["tables"] if t["name"] == name)
    return {i: (k, None if d is None else bytes.fromhex(d)) for i, k, d in t["entries"]}
