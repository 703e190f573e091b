import pytest

from demo_writer import BitWriter, QuantizedFloat
from demo_writer.numeric import f32
from demo_writer.quantized import INTEGERS_EXACT, ROUND_DOWN, ROUND_UP, ZERO_EXACT
from writer_readback import BitReader


def test_plain_range():
    q = QuantizedFloat(8, 0.0, 1.0)
    assert (q.high_low_mul, q.decode_mul, q.encode_flags) == (255.0, f32(1 / 255), 0)
    assert (q.value_of(255), q.value_of(0)) == (1.0, 0.0)


def test_round_down_is_dropped_when_low_is_exact():
    q = QuantizedFloat(8, 0.0, 256.0, ROUND_DOWN)
    assert (q.high_value, q.encode_flags) == (255.0, 0)


def test_zero_exact_kept_across_zero():
    q = QuantizedFloat(10, -100.0, 100.0, ZERO_EXACT)
    assert q.encode_flags == ZERO_EXACT
    assert q.high_low_mul == f32(1023 / 200)
    w = BitWriter()
    q.write(w, 0.0)
    assert (len(w), w.to_bytes()) == (1, b"\x01")  # one flag bit, set: exactly zero
    assert q.decoded(0.0) == 0.0


@pytest.mark.parametrize("bits, low, high, flags, new_low, new_high, new_flags", [
    (8, 0.0, 10.0, ZERO_EXACT, 0.0, 9.9609375, 0),
    (8, 0.0, 100.0, INTEGERS_EXACT, 0.0, 1.9921875, INTEGERS_EXACT),
])
def test_normalised_parameters(bits, low, high, flags, new_low, new_high, new_flags):
    q = QuantizedFloat(bits, low, high, flags)
    assert (q.low_value, q.high_value, q.encode_flags) == (new_low, new_high, new_flags)


def test_zero_exact_below_zero_becomes_round_up():
    q = QuantizedFloat(8, -10.0, 0.0, ZERO_EXACT)
    assert q.low_value == -9.9609375
    assert not q.encode_flags & ZERO_EXACT


def test_thirty_one_bits():
    q = QuantizedFloat(31, 0.0, 1.0)
    assert q.decode_mul == f32(1 / f32(2**31 - 1))


def _read(q: QuantizedFloat, data: bytes) -> float:
    """The decoder's reading rule: flag bits in order, else bit_count bits."""
    r = BitReader(data)
    for flag, exact in ((ROUND_DOWN, q.low_value), (ROUND_UP, q.high_value), (ZERO_EXACT, 0.0)):
        if q.encode_flags & flag and r.bits(1):
            return exact
    return q.value_of(r.bits(q.bit_count))


@pytest.mark.parametrize("args", [
    (8, 0.0, 1.0, 0), (10, -100.0, 100.0, ZERO_EXACT), (15, 0.0, 512.0, 0),
    (12, -4096.0, 4096.0, ROUND_DOWN | ROUND_UP), (8, 0.0, 100.0, INTEGERS_EXACT),
    (20, 0.0, 1.0, ROUND_UP),
])
@pytest.mark.parametrize("value", [0.0, 0.25, 1.0, 55.5, -3.0, 511.9])
def test_written_bits_read_back_as_decoded(args, value):
    q = QuantizedFloat(*args)
    w = BitWriter()
    q.write(w, value)
    got = _read(q, w.to_bytes())
    assert got == q.decoded(value)
    lo, hi = min(q.low_value, q.high_value), max(q.low_value, q.high_value)
    if lo <= value <= hi:
        assert abs(got - value) <= (hi - lo) / ((1 << q.bit_count) - 1)
