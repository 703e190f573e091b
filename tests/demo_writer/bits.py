"""LSB-first bit writer: the inverse of the decoder's bit reader.

Bit position p is bit (p mod 8) of byte p / 8; an n-bit value puts its bit k at position + k.
"""

import math

from .numeric import f32, f32_bits


class BitWriter:
    def __init__(self) -> None:
        self._value = 0
        self._len = 0

    def __len__(self) -> int:
        """Number of bits written so far."""
        return self._len

    def bits(self, value: int, n: int) -> "BitWriter":
        if n < 0 or n > 64:
            raise ValueError(f"bit count {n} outside 0..64")
        if value < 0 or value >> n:
            raise ValueError(f"value {value} does not fit in {n} bits")
        self._value |= value << self._len
        self._len += n
        return self

    def bit(self, flag: bool | int) -> "BitWriter":
        return self.bits(1 if flag else 0, 1)

    def append(self, other: "BitWriter") -> "BitWriter":
        """Appends another writer's bits as they stand (no byte alignment in between)."""
        self._value |= other._value << self._len
        self._len += other._len
        return self

    def raw_bytes(self, data: bytes) -> "BitWriter":
        for b in data:
            self.bits(b, 8)
        return self

    def to_bytes(self) -> bytes:
        """The bits so far, the last byte padded with zero bits."""
        return self._value.to_bytes((self._len + 7) // 8, "little")

    # Integer forms.

    def uvarint(self, value: int) -> "BitWriter":
        """Protobuf-style varint in 8-bit groups at the current bit position."""
        if value < 0:
            raise ValueError("varints are unsigned here; zigzag or mask first")
        while value >= 0x80:
            self.bits((value & 0x7F) | 0x80, 8)
            value >>= 7
        return self.bits(value, 8)

    def ubitvar(self, value: int) -> "BitWriter":
        """6 bits: low 4 value bits and a 2-bit width selector, then 0, 4, 8 or 28 more bits."""
        low, high = value & 15, value >> 4
        for selector, width in ((0, 0), (1, 4), (2, 8), (3, 28)):
            if high < (1 << width) or selector == 3:
                self.bits(low | (selector << 4), 6)
                return self.bits(high, width)
        raise AssertionError

    def ubitvarfp(self, value: int) -> "BitWriter":
        """Prefix bits 1, 01, 001, 0001 or 0000 choose 2, 4, 10, 17 or 31 payload bits."""
        for zeros, width in ((0, 2), (1, 4), (2, 10), (3, 17)):
            if value < (1 << width):
                for _ in range(zeros):
                    self.bit(0)
                self.bit(1)
                return self.bits(value, width)
        for _ in range(4):
            self.bit(0)
        return self.bits(value, 31)

    # Engine float forms.

    def bitcoord(self, value: float) -> "BitWriter":
        """Integer flag, fraction flag, sign, then i - 1 in 14 bits and a 5-bit fraction."""
        magnitude = abs(value)
        whole = int(magnitude)
        frac = round((magnitude - whole) * 32)
        if frac == 32:
            whole, frac = whole + 1, 0
        if whole > 16384:
            raise ValueError(f"coordinate {value} beyond 16384")
        self.bit(whole > 0).bit(frac > 0)
        if whole == 0 and frac == 0:
            return self
        self.bit(value < 0)
        if whole:
            self.bits(whole - 1, 14)
        if frac:
            self.bits(frac, 5)
        return self

    def bitnormal(self, value: float) -> "BitWriter":
        """Sign bit, then the magnitude in 11 bits of 1/2047."""
        m = min(2047, round(abs(value) * 2047))
        return self.bit(math.copysign(1.0, value) < 0).bits(m, 11)

    def bitangle(self, degrees: float, n: int) -> "BitWriter":
        return self.bits(round(degrees * (1 << n) / 360.0) % (1 << n), n)

    def f32(self, value: float) -> "BitWriter":
        return self.bits(f32_bits(f32(value)), 32)

    def string(self, text: str | bytes) -> "BitWriter":
        data = text.encode() if isinstance(text, str) else text
        if 0 in data:
            raise ValueError("a zero-terminated string cannot hold a zero byte")
        return self.raw_bytes(data).bits(0, 8)
