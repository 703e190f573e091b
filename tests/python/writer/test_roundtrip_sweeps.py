"""Wide sweeps of the float encodings: the quantizer's parameter set-up over bit counts, ranges
and every flag combination, and random values for coordinates, normals, simulation times and
angles. One demo each; every written value must read back as the writer expects."""

import math
import random

from demo_writer import Field, Scenario, Serializer
from roundtrip import fields, needs_dump, replay

pytestmark = needs_dump

RANGES = [(0.0, 1.0), (-1.0, 1.0), (-100.0, 0.0), (0.0, 0.0), (5.0, 5.0), (1.0, -1.0),
          (-4096.0, 4096.0), (0.25, 1000.5), (-3.0, 17.0)]
QUANTIZERS = [(bits, low, high, flags) for bits in (1, 2, 7, 16, 31) for low, high in RANGES
              for flags in range(16)]
QUANTIZED_VALUES = [0.0, 1.0, -1.0, 0.5, 3.0, 17.0, -3.0, 100.0, -100.0, 4095.9, 0.001]


def _same(a, b) -> bool:
    return a == b or (isinstance(a, float) and math.isnan(a) and math.isnan(b))


def _check(s: Scenario, path, class_name: str, written: dict[int, dict]) -> None:
    r = replay(s.write(path))
    bad, keys = [], {name: s.key(class_name, name) for name in written[min(written)]}
    for tick, values in written.items():
        got = fields(r.at(tick), 1)
        for name, v in values.items():
            want = s.expected(class_name, name, v)
            if not _same(got[keys[name]], want):
                bad.append((tick, name, v, got[keys[name]], want))
    assert not bad, f"{len(bad)} values differ, first: {bad[:5]}"


def test_quantizer_set_ups(tmp_path):
    fields_ = [Field(f"m_q{i}", "CNetworkedQuantizedFloat", bit_count=b, low=lo, high=hi, flags=f)
               for i, (b, lo, hi, f) in enumerate(QUANTIZERS[:250])]
    rest = [Field(f"m_q{i}", "CNetworkedQuantizedFloat", bit_count=b, low=lo, high=hi, flags=f)
            for i, (b, lo, hi, f) in enumerate(QUANTIZERS[250:], start=250)]
    # A class holds at most 256 fields: the rest go into a struct.
    cls = Serializer("CQuantized", *fields_, Field("m_More", "CQuantizedMore",
                                                   Serializer("CQuantizedMore", *rest)))
    names = [f.name for f in fields_] + [f"m_More.{f.name}" for f in rest]
    s = Scenario(classes=[cls])
    e = s.create("CQuantized", {}, index=1)
    written = {}
    for tick, v in enumerate(QUANTIZED_VALUES, start=1):
        s.at(tick)
        written[tick] = {n: v for n in names}
        s.update(e, written[tick])
    _check(s, tmp_path / "quantized.dem", "CQuantized", written)


RANDOM_FIELDS = {
    "m_coord": (dict(type="float32", encoder="coord"),
                lambda r: r.choice([r.uniform(-16384, 16384), r.uniform(-1, 1), r.uniform(-40, 40)])),
    "m_normal": (dict(type="float32", encoder="normal"), lambda r: r.uniform(-1, 1)),
    "m_flSimulationTime": (dict(type="float32"), lambda r: r.uniform(0, 5000)),
    "m_vecNormal": (dict(type="Vector", encoder="normal"),
                    lambda r: (r.uniform(-0.7, 0.7), r.uniform(-0.7, 0.7), r.choice([-1.0, 1.0]))),
    "m_vecCoord": (dict(type="Vector", encoder="coord"),
                   lambda r: tuple(r.uniform(-16000, 16000) for _ in range(3))),
    **{name: (definition, lambda r: tuple(
        r.choice([0.0, r.uniform(-720, 720), r.uniform(-1, 1)]) for _ in range(3)))
       for name, definition in [
           ("m_angPrecise", dict(type="QAngle", encoder="qangle_precise")),
           ("m_angPitchYaw", dict(type="QAngle", encoder="qangle_pitch_yaw", bit_count=11)),
           ("m_angBits", dict(type="QAngle", bit_count=13)),
           ("m_angCoord", dict(type="QAngle"))]},
}


def test_random_floats(tmp_path):
    rng = random.Random(1)
    cls = Serializer("CFloats", *[Field(n, **d) for n, (d, _) in RANDOM_FIELDS.items()])
    s = Scenario(classes=[cls], tick_interval=1 / 64)
    e = s.create("CFloats", {}, index=1)
    written = {}
    for tick in range(1, 200):
        s.at(tick)
        written[tick] = {n: make(rng) for n, (_, make) in RANDOM_FIELDS.items()}
        s.update(e, written[tick])
    _check(s, tmp_path / "floats.dem", "CFloats", written)
