"""Every decoder kind the game's settings can pick, written by the writer and read back by the
decoder: per case a class with one field, created with the first value and updated with one
value per later tick; each tick's decoded value must be the writer's expected value."""

import math

import pytest

from demo_writer import Field, Scenario, Serializer
from demo_writer.quantized import INTEGERS_EXACT, ROUND_DOWN, ROUND_UP, ZERO_EXACT
from roundtrip import fields, kinds, needs_dump, replay

pytestmark = needs_dump

# The FieldValue kind each decoder kind produces.
VALUE_KIND = {
    "Bool": "Bool", "Poly": "Bool", "I64": "I64", "I64Fixed8": "I64", "U64": "U64",
    "U64Fixed8": "U64", "U64Fixed64": "U64", "F32NoScale": "F32", "F32SimulationTime": "F32",
    "F32Coord": "F32", "F32Normal": "F32", "F32Quantized": "F32", "String": "Bytes",
    "BinaryBlock": "Bytes", "Vector2": "Vector2", "Vector3": "Vector3", "Vector3Normal": "Vector3",
    "Vector4": "Vector4", "FloatVecN": "F32Vec", "QAnglePreciseRaw": "QAngle",
    "QAnglePitchYaw": "QAngle", "QAngleBitCount": "QAngle", "QAngleCoord": "QAngle",
}

Q = dict(type="CNetworkedQuantizedFloat")
CASES = [
    # id, field definition, decoder kind, values (one per tick)
    ("bool", dict(type="bool"), "Bool", [True, False, True]),
    ("poly", dict(type="CEntityComponent", polymorphic=True), "Poly", [True, False]),
    ("int32", dict(type="int32"), "I64", [0, -1, 1, 63, -64, 64, -(1 << 31), (1 << 31) - 1]),
    ("int64", dict(type="int64"), "I64", [-(1 << 63), (1 << 63) - 1]),
    ("uint32", dict(type="uint32"), "U64", [0, 1, 127, 128, 16383, 16384, (1 << 32) - 1]),
    ("uint64", dict(type="uint64"), "U64", [(1 << 64) - 1, 1 << 63]),
    ("char", dict(type="char"), "U64", [65, 0]),
    ("handle", dict(type="CHandle< CBaseEntity >"), "U64", [0xFFFFFF, 5 | 3 << 14]),
    ("enum", dict(type="ECitadelGameMode"), "U64", [1, 4]),
    ("int8 fixed8", dict(type="int8", encoder="fixed8"), "I64Fixed8", [-128, -1, 0, 127]),
    ("uint8 fixed8", dict(type="uint8", encoder="fixed8"), "U64Fixed8", [0, 200, 255]),
    ("uint64 fixed64", dict(type="uint64", encoder="fixed64"), "U64Fixed64",
     [76561198000000001, 0, (1 << 64) - 1]),
    ("float32", dict(type="float32"), "F32NoScale", [0.0, 1.5, -2.25, 0.1, 1e30, -3.4e38, 1e-45, math.inf, -math.inf, math.nan]),
    ("float32 bit count 0", dict(type="float32", bit_count=0), "F32NoScale", [7.75]),
    ("float32 bit count 32", dict(type="float32", bit_count=32, low=0.0, high=1.0), "F32NoScale",
     [0.3]),
    ("simulation time", dict(name="m_flSimulationTime", type="float32"), "F32SimulationTime",
     [0.0, 1.0, 100 / 60, 12345 / 60]),
    ("anim time", dict(name="m_flAnimTime", type="float32", bit_count=8), "F32SimulationTime",
     [2.5]),
    ("coord", dict(type="float32", encoder="coord"), "F32Coord",
     [0.0, 1.0, -1.5, 100.03125, 0.5, -0.03125, 0.01, 16383.96875, -4000.1]),
    ("normal", dict(type="float32", encoder="normal"), "F32Normal",
     [0.0, 0.5, -1.0, 1.0, 0.123, -0.0001, 0.99999]),
    ("quantized 0..512", dict(Q, bit_count=15, low=0.0, high=512.0), "F32Quantized",
     [0.0, 256.0, 511.98, 12.3456, 512.0]),
    ("quantized signed", dict(Q, bit_count=10, low=-100.0, high=100.0), "F32Quantized",
     [-100.0, 0.0, 37.5, 99.9, 100.0, -250.0, 250.0]),
    ("quantized round down", dict(Q, bit_count=8, low=0.0, high=1.0, flags=ROUND_DOWN),
     "F32Quantized", [0.0, 0.5, 0.99]),
    ("quantized round up", dict(Q, bit_count=8, low=0.0, high=1.0, flags=ROUND_UP),
     "F32Quantized", [1.0, 0.5, 0.01]),
    ("quantized zero exact", dict(Q, bit_count=12, low=-1.0, high=1.0, flags=ZERO_EXACT),
     "F32Quantized", [0.0, -0.7, 0.999]),
    ("quantized integers", dict(Q, bit_count=4, low=0.0, high=100.0, flags=INTEGERS_EXACT),
     "F32Quantized", [0.0, 17.0, 99.0]),
    ("quantized float32", dict(type="float32", bit_count=20, low=-4096.0, high=4096.0),
     "F32Quantized", [-4096.0, 1234.5678]),
    ("CUtlString", dict(type="CUtlString"), "String", ["", "hello", "ünïcode", "x" * 300]),
    ("char array", dict(type="char[128]"), "String", ["player one"]),
    ("symbol", dict(type="CUtlSymbolLarge"), "String", ["models/heroes/haze.vmdl"]),
    ("binary block", dict(type="CUtlBinaryBlock"), "BinaryBlock", [b"", b"\x00\xff\x80", bytes(range(256))]),
    ("Vector", dict(type="Vector"), "Vector3", [(1.0, -2.5, 3.25), (0.0, 0.0, 0.0)]),
    ("Vector coord", dict(type="Vector", encoder="coord"), "Vector3", [(1.5, -2.25, 0.0)]),
    ("Vector quantized", dict(type="Vector", bit_count=10, low=-100.0, high=100.0), "Vector3",
     [(-50.0, 0.0, 99.0)]),
    ("VectorWS", dict(type="VectorWS"), "Vector3", [(7.0, 8.0, 9.0)]),
    ("Vector normal", dict(type="Vector", encoder="normal"), "Vector3Normal",
     [(0.6, 0.8, 1.0), (0.0, 0.0, -1.0), (0.5, -0.5, -1.0), (-0.3, 0.0, 1.0)]),
    ("Vector2D", dict(type="Vector2D"), "Vector2", [(1.5, -2.0)]),
    ("Vector4D", dict(type="Vector4D"), "Vector4", [(1.0, 2.0, 3.0, 4.0)]),
    ("Quaternion", dict(type="Quaternion"), "FloatVecN", [(0.0, 0.0, 0.0, 1.0)]),
    ("CTransform", dict(type="CTransform"), "FloatVecN", [(1.0, 2.0, 3.0, 0.5, 0.25, 0.125)]),
    ("QAngle precise", dict(type="QAngle", encoder="qangle_precise"), "QAnglePreciseRaw",
     [(10.0, -20.0, 0.0), (0.0, 0.0, 0.0), (359.5, 180.0, 90.0), (-0.001, 0.0001, 400.0)]),
    ("QAngle pitch yaw", dict(type="QAngle", encoder="qangle_pitch_yaw", bit_count=16),
     "QAnglePitchYaw", [(30.0, 60.0, 0.0), (359.0, 1.0, 0.0)]),
    ("QAngle bit count", dict(type="QAngle", bit_count=8), "QAngleBitCount",
     [(45.0, 90.0, 180.0), (1.0, 2.0, 3.0), (-45.0, 359.0, 720.0)]),
    ("QAngle coord", dict(type="QAngle"), "QAngleCoord", [(1.5, 0.0, -3.25), (0.0, 0.0, 0.0), (-16000.5, 0.03125, 0.02)]),
]


def _same(a, b) -> bool:
    if isinstance(a, float) and isinstance(b, (int, float)):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, tuple) and isinstance(b, tuple):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("field, kind, values", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_value_round_trips(tmp_path, field, kind, values):
    spec = dict(field)
    name = spec.pop("name", "m_value")
    cls = Serializer("CRoundTrip", Field("m_other", "int32"), Field(name, **spec))
    s = Scenario(classes=[cls])
    assert s.layout("CRoundTrip").fields[1].decoder.kind == kind
    e = s.create("CRoundTrip", {"m_other": 7, name: values[0]}, index=5)
    for tick, v in enumerate(values[1:], start=1):
        s.at(tick)
        s.update(e, {name: v})
    r = replay(s.write(tmp_path / "values.dem"))
    key = s.key("CRoundTrip", name)
    assert r.ticks == list(range(len(values)))
    for tick, v in enumerate(values):
        state = r.at(tick)
        got, expected = fields(state, 5), s.expected("CRoundTrip", name, v)
        assert _same(got[key], expected), f"tick {tick}: wrote {v!r}, read {got[key]!r}, expected {expected!r}"
        assert kinds(state, 5)[key] == VALUE_KIND[kind]
        assert got[s.key("CRoundTrip", "m_other")] == 7
