"""Single-precision helpers: the decoder computes in 32-bit floats, so the writer must too."""

import struct

_F32 = struct.Struct("<f")
_U32 = struct.Struct("<I")


def f32(x: float) -> float:
    """Rounds a Python float to the nearest 32-bit float (infinities stay infinite)."""
    try:
        return _F32.unpack(_F32.pack(x))[0]
    except OverflowError:
        return float("inf") if x > 0 else float("-inf")


def f32_bits(x: float) -> int:
    """The IEEE single-precision bit pattern of x."""
    return _U32.unpack(_F32.pack(x))[0]


def bits_f32(bits: int) -> float:
    return _F32.unpack(_U32.pack(bits & 0xFFFFFFFF))[0]


def zigzag(v: int) -> int:
    """Zigzag form of a signed 64-bit number: 0, -1, 1, -2 ... become 0, 1, 2, 3 ..."""
    return ((v << 1) ^ (v >> 63)) & 0xFFFFFFFFFFFFFFFF


def unzigzag(u: int) -> int:
    return (u >> 1) ^ -(u & 1)
