"""Quantized floats: the engine's parameter set-up (in single precision, step by step as the
decoder does it) and the encoder that picks the bits for a value."""

import math

from .bits import BitWriter
from .numeric import f32

ROUND_DOWN, ROUND_UP, ZERO_EXACT, INTEGERS_EXACT = 1, 2, 4, 8


def _trunc_i32(x: float) -> int:
    if math.isnan(x):
        return 0
    return max(-(1 << 31), min((1 << 31) - 1, int(x)))


class QuantizedFloat:
    def __init__(self, bit_count: int, low: float | None = None, high: float | None = None,
                 flags: int | None = None) -> None:
        b, lo, hi, fl = bit_count, f32(low or 0.0), f32(high or 0.0), flags or 0
        steps = 1 << b
        if fl:
            if lo == 0.0:
                if fl & ROUND_DOWN or (fl & ROUND_UP and hi == 0.0):
                    fl &= ~ZERO_EXACT
                if fl & ZERO_EXACT:
                    fl = (fl & ~ZERO_EXACT) | ROUND_DOWN
            elif fl & ROUND_UP and hi == 0.0:
                fl &= ~ZERO_EXACT
            if not lo < 0.0 < hi:
                if fl & ZERO_EXACT and hi == 0.0:
                    fl |= ROUND_UP
                fl &= ~ZERO_EXACT
            if fl & INTEGERS_EXACT:
                fl &= ~(ROUND_DOWN | ROUND_UP | ZERO_EXACT)
            offset = f32(f32(hi - lo) / f32(steps))
            if fl & ROUND_DOWN:
                hi = f32(hi - offset)
            elif fl & ROUND_UP:
                lo = f32(lo + offset)
            if fl & INTEGERS_EXACT:
                delta = max(1, _trunc_i32(lo) - _trunc_i32(hi))
                true_range = 1 << delta.bit_length()
                while (1 << b) < true_range:
                    b += 1
                steps = 1 << b
                hi = f32(f32(lo + true_range) - f32(f32(true_range) / f32(steps)))
        rng = f32(hi - lo)
        top = (1 << b) - 1

        def passes(m: float) -> bool:
            product = rng * m
            if math.isnan(product) or product > top:
                return False
            return (0 if product < 0 else int(product)) <= top

        mul = f32(top) if abs(rng) <= f32(0.001) else f32(top / rng)
        if not passes(mul):
            m0 = f32(top / rng)
            for factor in (0.9999, 0.99, 0.9, 0.8):
                mul = f32(m0 * f32(factor))
                if passes(mul):
                    break
            else:
                mul = f32(m0 * f32(0.7))
        self.bit_count, self.low_value, self.high_value = b, lo, hi
        self.high_low_mul = mul
        self.decode_mul = f32(1.0 / f32(steps - 1))
        self.encode_flags = fl

        def round_trip(v: float) -> float:
            q = _trunc_i32(f32(f32(v - lo) * mul))
            return self.value_of(q)

        if fl & ROUND_DOWN and round_trip(min(lo, hi)) == lo:
            fl &= ~ROUND_DOWN
        if fl & ROUND_UP and round_trip(max(lo, hi)) == hi:
            fl &= ~ROUND_UP
        if fl & ZERO_EXACT:
            z = lo if lo > 0 else hi if hi < 0 else 0.0
            if round_trip(z) == 0.0:
                fl &= ~ZERO_EXACT
        self.encode_flags = fl

    def value_of(self, q: int) -> float:
        """What the decoder reads from the raw bits q."""
        rng = f32(self.high_value - self.low_value)
        return f32(self.low_value + f32(rng * f32(self.decode_mul * f32(q))))

    def quantize(self, value: float) -> int:
        """The raw bits whose decoded value is nearest to value."""
        top = (1 << self.bit_count) - 1
        rng = self.high_value - self.low_value
        guess = 0 if rng == 0 else round((value - self.low_value) / rng * top)
        candidates = {max(0, min(top, guess + d)) for d in (-1, 0, 1)}
        return min(sorted(candidates), key=lambda q: abs(self.value_of(q) - value))

    def decoded(self, value: float) -> float:
        """The value the decoder will read after `write` of value."""
        value = f32(value)
        if self.encode_flags & ROUND_DOWN and value == self.low_value:
            return self.low_value
        if self.encode_flags & ROUND_UP and value == self.high_value:
            return self.high_value
        if self.encode_flags & ZERO_EXACT and value == 0.0:
            return 0.0
        return self.value_of(self.quantize(value))

    def write(self, w: BitWriter, value: float) -> None:
        value = f32(value)
        for flag, exact in ((ROUND_DOWN, self.low_value), (ROUND_UP, self.high_value),
                            (ZERO_EXACT, 0.0)):
            if self.encode_flags & flag:
                hit = value == exact
                w.bit(hit)
                if hit:
                    return
        w.bits(self.quantize(value), self.bit_count)
