"""A small protobuf encoder, and `encode`, which writes a message of the schema table by name."""

import struct

from .schema import MESSAGES

VARINT, FIXED64, LENGTH_DELIMITED, START_GROUP, END_GROUP, FIXED32 = 0, 1, 2, 3, 4, 5
_U64 = 0xFFFFFFFFFFFFFFFF


def varint_bytes(v: int) -> bytes:
    """Unsigned varint; a negative number goes out as its ten-byte two's complement."""
    v &= _U64
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


class ProtoWriter:
    """Builds message bytes field by field, malformed forms included when a test wants them."""

    def __init__(self) -> None:
        self.data = bytearray()

    def __bytes__(self) -> bytes:
        return bytes(self.data)

    def raw(self, data: bytes) -> "ProtoWriter":
        self.data += data
        return self

    def varint(self, v: int) -> "ProtoWriter":
        return self.raw(varint_bytes(v))

    def key(self, field: int, wire_type: int) -> "ProtoWriter":
        return self.varint((field << 3) | wire_type)

    def uint(self, field: int, v: int) -> "ProtoWriter":
        return self.key(field, VARINT).varint(v)

    def sint(self, field: int, v: int) -> "ProtoWriter":
        """Zigzag varint (sint32/sint64)."""
        return self.uint(field, ((v << 1) ^ (v >> 63)) & _U64)

    def boolean(self, field: int, v: bool) -> "ProtoWriter":
        return self.uint(field, 1 if v else 0)

    def fixed32(self, field: int, v: int) -> "ProtoWriter":
        return self.key(field, FIXED32).raw(struct.pack("<I", v & 0xFFFFFFFF))

    def fixed64(self, field: int, v: int) -> "ProtoWriter":
        return self.key(field, FIXED64).raw(struct.pack("<Q", v & _U64))

    def float(self, field: int, v: float) -> "ProtoWriter":
        return self.key(field, FIXED32).raw(struct.pack("<f", v))

    def double(self, field: int, v: float) -> "ProtoWriter":
        return self.key(field, FIXED64).raw(struct.pack("<d", v))

    def bytes(self, field: int, v: bytes) -> "ProtoWriter":
        return self.key(field, LENGTH_DELIMITED).varint(len(v)).raw(v)

    def text(self, field: int, v: str) -> "ProtoWriter":
        return self.bytes(field, v.encode())

    def message(self, field: int, m: "ProtoWriter | bytes") -> "ProtoWriter":
        return self.bytes(field, bytes(m))

    def packed(self, field: int, values, sint: bool = False) -> "ProtoWriter":
        body = b"".join(varint_bytes(((v << 1) ^ (v >> 63)) if sint else v) for v in values)
        return self.bytes(field, body)

    def start_group(self, field: int) -> "ProtoWriter":
        return self.key(field, START_GROUP)

    def end_group(self, field: int) -> "ProtoWriter":
        return self.key(field, END_GROUP)


_SCALAR = {
    "int32": ProtoWriter.uint, "int64": ProtoWriter.uint, "uint32": ProtoWriter.uint,
    "uint64": ProtoWriter.uint, "bool": ProtoWriter.boolean, "sint32": ProtoWriter.sint,
    "sint64": ProtoWriter.sint, "float": ProtoWriter.float, "double": ProtoWriter.double,
    "fixed32": ProtoWriter.fixed32, "fixed64": ProtoWriter.fixed64, "string": ProtoWriter.text,
    "bytes": ProtoWriter.bytes,
}


def encode(name: str, values: dict | None = None, /, **kwargs) -> bytes:
    """Encodes the schema message `name` from field values given by field name.

    Fields go out in the order of the schema table; absent (or None) fields are left out.
    Nested messages take a dict (encoded by this function) or ready bytes; repeated fields take
    a list; "packed" repeated scalars go out as one packed run.
    """
    fields = MESSAGES[name]
    values = {**(values or {}), **kwargs}
    unknown = set(values) - set(fields)
    if unknown:
        raise KeyError(f"{name} has no field {sorted(unknown)}")
    w = ProtoWriter()
    for field_name, (number, form) in fields.items():
        value = values.get(field_name)
        if value is None:
            continue
        repeated = form.startswith("repeated ") or form.startswith("packed ")
        base = form.split(" ", 1)[1] if repeated else form
        items = list(value) if repeated else [value]
        if form.startswith("packed "):
            w.packed(number, items, sint=base.startswith("sint"))
            continue
        for item in items:
            if base in _SCALAR:
                _SCALAR[base](w, number, item)
            else:
                w.message(number, item if isinstance(item, (bytes, bytearray)) else encode(base, item))
    return bytes(w)
