"""Just enough reading to check the writer's building blocks before the real decoder reads them:
an LSB-first bit reader with the engine forms, and the field-path operations' effects."""

import struct

from demo_writer.field_path import CODES


class BitReader:
    def __init__(self, data: bytes) -> None:
        self.value, self.pos, self.end = int.from_bytes(data, "little"), 0, 8 * len(data)

    def bits(self, n: int) -> int:
        assert self.pos + n <= self.end, "read past the end"
        v = (self.value >> self.pos) & ((1 << n) - 1)
        self.pos += n
        return v

    def uvarint(self) -> int:
        v, shift = 0, 0
        while True:
            b = self.bits(8)
            v |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return v

    def ubitvar(self) -> int:
        g = self.bits(6)
        return (g & 15) | (self.bits((0, 4, 8, 28)[g >> 4]) << 4)

    def ubitvarfp(self) -> int:
        for width in (2, 4, 10, 17):
            if self.bits(1):
                return self.bits(width)
        return self.bits(31)

    def f32(self) -> float:
        return struct.unpack("<f", struct.pack("<I", self.bits(32)))[0]


_BY_CODE = {code: name for name, code in CODES.items()}


def read_paths(r: BitReader) -> list[tuple[int, ...]]:
    """Applies the operations of one path stream, as the decoder does, and lists the paths."""
    path, out = [0xFFFFFFFF], []

    def sv() -> int:
        u = r.uvarint() & 0xFFFFFFFF
        return (u >> 1) ^ -(u & 1)

    def add(i: int, v: int) -> None:
        path[i] = (path[i] + v) % (1 << 32)

    while True:
        code = ""
        while code not in _BY_CODE:
            code += str(r.bits(1))
        op = _BY_CODE[code]
        if op == "field_path_encode_finish":
            return out
        fixed = {"plus_one": 1, "plus_two": 2, "plus_three": 3, "plus_four": 4}
        if op in fixed:
            add(-1, fixed[op])
        elif op == "plus_n":
            add(-1, r.ubitvarfp() + 5)
        elif op == "push_one_left_delta_zero_right_zero":
            path.append(0)
        elif op == "push_one_left_delta_zero_right_non_zero":
            path.append(r.ubitvarfp())
        elif op == "push_one_left_delta_one_right_zero":
            add(-1, 1)
            path.append(0)
        elif op == "push_one_left_delta_one_right_non_zero":
            add(-1, 1)
            path.append(r.ubitvarfp())
        elif op == "push_one_left_delta_n_right_zero":
            add(-1, r.ubitvarfp())
            path.append(0)
        elif op == "push_one_left_delta_n_right_non_zero":
            add(-1, r.ubitvarfp() + 2)
            path.append(r.ubitvarfp() + 1)
        elif op == "push_one_left_delta_n_right_non_zero_pack6_bits":
            add(-1, r.bits(3) + 2)
            path.append(r.bits(3) + 1)
        elif op == "push_one_left_delta_n_right_non_zero_pack8_bits":
            add(-1, r.bits(4) + 2)
            path.append(r.bits(4) + 1)
        elif op == "push_n":
            n = r.ubitvar()
            add(-1, r.ubitvar())
            path.extend(r.ubitvarfp() for _ in range(n))
        elif op == "pop_one_plus_one":
            path.pop()
            add(-1, 1)
        elif op == "pop_one_plus_n":
            path.pop()
            add(-1, r.ubitvarfp() + 1)
        elif op.startswith("pop_all_but_one_plus"):
            del path[1:]
            width = {"pop_all_but_one_plus_one": None, "pop_all_but_one_plus_n": 0,
                     "pop_all_but_one_plus_n_pack3_bits": 3, "pop_all_but_one_plus_n_pack6_bits": 6}[op]
            add(0, 1 if width is None else (r.ubitvarfp() if width == 0 else r.bits(width)) + 1)
        elif op in ("pop_n_plus_one", "pop_n_plus_n"):
            n = r.ubitvarfp()
            assert n < len(path)
            del path[len(path) - n:]
            add(-1, 1 if op == "pop_n_plus_one" else sv())
        elif op == "push_n_and_non_topographical":
            for i in range(len(path)):
                if r.bits(1):
                    add(i, sv() + 1)
            n = r.ubitvar()
            path.extend(r.ubitvarfp() for _ in range(n))
        elif op == "pop_n_and_non_topographical":
            n = r.ubitvarfp()
            assert n < len(path)
            del path[len(path) - n:]
            for i in range(len(path)):
                if r.bits(1):
                    add(i, sv())
        else:
            raise AssertionError(f"the writer does not emit {op}")
        assert len(path) <= 7
        out.append(tuple(path))


def proto_fields(data: bytes) -> list[tuple[int, int | bytes]]:
    """(field number, value) pairs of a message: varints as ints, everything else as bytes."""
    r, out = BitReader(data), []
    while r.pos < r.end:
        key = r.uvarint()
        wire = key & 7
        if wire == 0:
            value = r.uvarint()
        elif wire == 2:
            value = bytes(r.bits(8) for _ in range(r.uvarint()))
        else:
            value = bytes(r.bits(8) for _ in range(4 if wire == 5 else 8))
        out.append((key >> 3, value))
    return out


def field(data: bytes, number: int):
    """The last value of a field (proto2: the last occurrence wins)."""
    values = [v for n, v in proto_fields(data) if n == number]
    return values[-1] if values else None


def net_messages(packet: bytes) -> list[tuple[int, bytes]]:
    """(type, payload) of each net message of a packet bit stream."""
    r, out = BitReader(packet), []
    while r.end - r.pos > 8:
        msg_type = r.ubitvar()
        out.append((msg_type, bytes(r.bits(8) for _ in range(r.uvarint()))))
    return out
