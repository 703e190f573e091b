"""The demo container: the 16-byte header and the command stream, and packets of net messages."""

import struct

from . import snappy
from .bits import BitWriter
from .proto import varint_bytes
from .schema import COMPRESSED_FLAG

MAGIC = b"PBDEMS2\0"  # what real recordings carry
TEST_MAGIC = b"ZODOVI2\0"
HEADER_SIZE = 16


def frame(kind: int, tick: int, body: bytes, compressed: bool = False) -> bytes:
    """One command: varint kind (0x40 set for a Snappy body), varint tick, varint size, body."""
    if compressed:
        body = snappy.compress(body)
    return (varint_bytes(kind | (COMPRESSED_FLAG if compressed else 0))
            + varint_bytes(tick & 0xFFFFFFFF) + varint_bytes(len(body)) + body)


class DemoFile:
    """Collects commands; `to_bytes` puts the header with the two offsets in front."""

    def __init__(self, magic: bytes = MAGIC) -> None:
        if len(magic) != 8:
            raise ValueError("the magic is 8 bytes")
        self.magic = magic
        self.stream = bytearray()
        self.file_info_offset = 0
        self.spawn_groups_offset = 0

    def command(self, kind: int, tick: int, body: bytes = b"", compressed: bool = False) -> int:
        """Appends a command; returns its file offset (where its kind varint starts)."""
        offset = HEADER_SIZE + len(self.stream)
        self.stream += frame(kind, tick, body, compressed)
        return offset

    def raw(self, data: bytes) -> int:
        """Appends bytes as they are (for broken streams)."""
        offset = HEADER_SIZE + len(self.stream)
        self.stream += data
        return offset

    def to_bytes(self) -> bytes:
        return (self.magic + struct.pack("<II", self.file_info_offset, self.spawn_groups_offset)
                + bytes(self.stream))


def packet(messages) -> bytes:
    """Net messages (type, payload) as one packet bit stream: ubitvar type, varint size, payload.
    Payloads after the first usually start off a byte boundary, as in recordings."""
    w = BitWriter()
    for msg_type, payload in messages:
        w.ubitvar(msg_type).uvarint(len(payload)).raw_bytes(payload)
    return w.to_bytes()
