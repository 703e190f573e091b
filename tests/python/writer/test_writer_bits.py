import math

import pytest

from demo_writer import BitWriter
from demo_writer.field_types import Decoder, EncodeContext, decoded_value, write_value
from demo_writer.numeric import f32
from writer_readback import BitReader


def _bits(w: BitWriter) -> str:
    value = int.from_bytes(w.to_bytes(), "little")
    return "".join(str((value >> i) & 1) for i in range(len(w)))


def test_lsb_first_order():
    w = BitWriter().bits(0b101, 3).bits(0xFF, 8).bit(1)
    assert _bits(w) == "101" + "11111111" + "1"
    assert w.to_bytes() == bytes([0b11111101, 0b00001111])


@pytest.mark.parametrize("value, encoded", [
    (0, "00"),
    (1, "01"),
    (300, "ac02"),
    (0xFFFFFFFF, "ffffffff0f"),
    (1 << 63, "80808080808080808001"),
])
def test_uvarint(value, encoded):
    assert BitWriter().uvarint(value).to_bytes().hex() == encoded


@pytest.mark.parametrize("value, first6, total", [
    (5, 5, 6),  # no extension
    (37, 21, 10),  # 5 + 16 x 2, selector 1
    (5 + 16 * 200, 5 | 2 << 4, 14),
    (5 + 16 * 4096, 53, 34),  # selector 3 takes 28 more bits
    (0xFFFFFFFF, 63, 34),
])
def test_ubitvar(value, first6, total):
    w = BitWriter().ubitvar(value)
    assert (int.from_bytes(w.to_bytes(), "little") & 63, len(w)) == (first6, total)
    assert BitReader(w.to_bytes()).ubitvar() == value


@pytest.mark.parametrize("value, bits", [
    (1, "1" "10"),  # a leading 1, then the payload 1 low bit first
    (3, "1" "11"),
    (4, "01" "0010"),
    (1023, "001" + "1" * 10),
    (1024, "0001" + "0" * 10 + "1" + "0" * 6),
    (1 << 17, "0000" + "0" * 17 + "1" + "0" * 13),
])
def test_ubitvarfp(value, bits):
    w = BitWriter().ubitvarfp(value)
    assert _bits(w) == bits
    assert BitReader(w.to_bytes()).ubitvarfp() == value


@pytest.mark.parametrize("value, bits", [
    (0.0, "00"),
    (-0.5, "01" "1" "00001"),  # only the fraction flag, sign 1, f = 16
    (1.0, "10" "0" + "0" * 14),
    (-3.25, "11" "1" "01000000000000" "00010"),
    (16384.0, "10" "0" + "1" * 14),
])
def test_bitcoord(value, bits):
    assert _bits(BitWriter().bitcoord(value)) == bits


@pytest.mark.parametrize("value, bits", [
    (1.0, "0" + "1" * 11),
    (-1.0, "1" + "1" * 11),
    (-0.0, "1" + "0" * 11),
])
def test_bitnormal(value, bits):
    assert _bits(BitWriter().bitnormal(value)) == bits


def test_string_and_angle():
    assert BitWriter().string("abc").to_bytes() == b"abc\0"
    assert BitWriter().bitangle(180.0, 8).to_bytes() == bytes([128])
    with pytest.raises(ValueError):
        BitWriter().string(b"a\0b")


CTX = EncodeContext(1 / 60)
F32 = Decoder("F32NoScale")


# (decoder, value, bits read back by the decoder's rule, decoded value)
@pytest.mark.parametrize("decoder, value, check", [
    (Decoder("I64"), -2, lambda r: r.uvarint() == 3),
    (Decoder("I64"), 2, lambda r: r.uvarint() == 4),
    (Decoder("U64"), 2**64 - 1, lambda r: r.uvarint() == 2**64 - 1),
    (Decoder("I64Fixed8"), -1, lambda r: r.bits(8) == 0xFF),
    (Decoder("U64Fixed64"), 2**63 + 5, lambda r: r.bits(64) == 2**63 + 5),
    (Decoder("Ammo"), 4, lambda r: r.uvarint() == 5),
    (Decoder("Bool"), True, lambda r: r.bits(1) == 1),
    (Decoder("Poly"), True, lambda r: r.bits(1) == 1 and r.ubitvar() == 0),
    (Decoder("F32SimulationTime"), 2.0, lambda r: r.uvarint() == 120),
    (Decoder("String"), "abc", lambda r: [r.bits(8) for _ in range(4)] == [97, 98, 99, 0]),
    (Decoder("BinaryBlock"), b"\x01\x02\x03", lambda r: r.uvarint() == 3 and r.bits(24) == 0x030201),
    (Decoder("Vector3", F32), (1.0, -2.0, 3.5), lambda r: [r.f32() for _ in range(3)] == [1.0, -2.0, 3.5]),
    (Decoder("FloatVecN", F32, count=4), (1, 2, 3, 4), lambda r: [r.f32() for _ in range(4)] == [1, 2, 3, 4]),
    (Decoder("QAnglePreciseRaw"), (0.0, 90.0, 0.0), lambda r: r.bits(3) == 0b010 and r.bits(20) == 1 << 18),
    (Decoder("QAnglePrecise"), (0.0, -180.0, 0.0), lambda r: r.bits(3) == 0b010 and r.bits(20) == 0),
    (Decoder("QAngleBitCount", bit_count=8), (90.0, 180.0, 270.0), lambda r: r.bits(24) == 0xC08040),
    (Decoder("QAnglePitchYaw", bit_count=8), (90.0, 180.0, 0.0), lambda r: r.bits(16) == 0x8040),
    (Decoder("QAngleCoord"), (0.0, 0.0, 1.0), lambda r: r.bits(3) == 0b100 and r.bits(3) == 0b001 and r.bits(14) == 0),
    (Decoder("Vector3Normal"), (0.0, 0.0, -1.0), lambda r: r.bits(3) == 0b100),
])
def test_value_encoders(decoder, value, check):
    w = BitWriter()
    write_value(w, decoder, value, CTX)
    r = BitReader(w.to_bytes())
    assert check(r)
    assert r.pos == len(w)


@pytest.mark.parametrize("decoder, value, decoded", [
    (Decoder("I64Fixed8"), 255, -1),
    (Decoder("F32NoScale"), 0.1, f32(0.1)),
    (Decoder("F32Coord"), -3.25, -3.25),
    (Decoder("F32Normal"), 1.0, f32(f32(2047) * f32(1 / 2047))),
    (Decoder("String"), "abc", b"abc"),
    (Decoder("QAnglePrecise"), (0.0, -180.0, 0.0), (0.0, -180.0, 0.0)),
    (Decoder("Vector3Normal"), (0.0, 0.0, -1.0), (0.0, 0.0, -1.0)),
    (Decoder("F32SimulationTime"), 0.5, f32(f32(1 / 60) * 30)),
])
def test_decoded_values(decoder, value, decoded):
    assert decoded_value(decoder, value, CTX) == decoded


def test_normal_is_eleven_bits_of_2047ths():
    assert math.isclose(decoded_value(Decoder("F32Normal"), 0.5, CTX), 1024 / 2047, rel_tol=1e-6)
