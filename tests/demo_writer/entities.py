"""Entity update records and the packet-entities bit stream."""

from dataclasses import dataclass

from .bits import BitWriter
from .field_path import encode_paths
from .field_types import EncodeContext, write_value
from .serializers import Layout

CREATE, UPDATE, LEAVE, DELETE = "create", "update", "leave", "delete"
# The entry's two command bits as one 2-bit value (first bit read is the low bit):
# low bit 1 = leave (high bit = delete), else high bit 1 = create.
_COMMAND_BITS = {UPDATE: 0b00, LEAVE: 0b01, CREATE: 0b10, DELETE: 0b11}


def update_record(layout: Layout, values: dict, ctx: EncodeContext) -> BitWriter:
    """One entity-update record: the field-path stream, then one value per path in path order.

    values maps field paths (tuples) to values; the decoder at each path writes its value.
    """
    w = BitWriter()
    paths = sorted(values)
    encode_paths(w, paths)
    for path in paths:
        node, _ = layout.walk(path)
        write_value(w, node.decoder, values[path], ctx)
    return w


@dataclass
class EntityOp:
    index: int
    op: str
    class_id: int = 0
    serial: int = 0
    record: BitWriter | None = None  # create delta or update record
    class_name: str = ""
    values: dict | None = None  # field path -> value, the source of record


def entity_data(ops: list[EntityOp], class_id_bits: int, pvs_bits: bool = False) -> bytes:
    """The `entity_data` bit stream of one packet-entities message (indices strictly rising)."""
    w = BitWriter()
    prev = -1
    for e in ops:
        if e.index <= prev:
            raise ValueError(f"entity index {e.index} after {prev} in one message")
        w.ubitvar(e.index - prev - 1)
        prev = e.index
        w.bits(_COMMAND_BITS[e.op], 2)
        if e.op == CREATE:
            w.bits(e.class_id, class_id_bits).bits(e.serial, 17).uvarint(0)
            w.append(e.record)
        elif e.op == UPDATE:
            if pvs_bits:
                w.bits(0, 2)
            w.append(e.record)
    return w.to_bytes()


def split_rising(ops: list[EntityOp]) -> list[list[EntityOp]]:
    """Cuts a tick's entity operations into messages in which each index occurs once (the stream
    is delta-coded by index), keeping the order of operations on the same index."""
    messages: list[list[EntityOp]] = [[]]
    for e in ops:
        if any(o.index == e.index for o in messages[-1]):
            messages.append([])
        messages[-1].append(e)
    return [sorted(m, key=lambda o: o.index) for m in messages if m]


def class_id_bits(largest_class_id: int) -> int:
    return max(1, largest_class_id.bit_length())
