"""String-table update bit streams (used by both the create and the update message)."""

from dataclasses import dataclass

from . import snappy
from .bits import BitWriter


@dataclass
class TableFormat:
    """How a table's entries carry user data; mirrors the create message's settings."""
    user_data_fixed_size: bool = False
    user_data_size: int = 0
    user_data_size_bits: int = 0
    flags: int = 0  # bit 0: each variable-size value carries a "compressed" bit
    using_varint_bitcounts: bool = True
    compress_user_data: bool = False  # Snappy-compress values (needs flags bit 0)
    data_compressed: bool = False  # Snappy-compress the create message's whole bit stream


def entries_bits(fmt: TableFormat, entries) -> tuple[int, bytes]:
    """The entry count and bit stream of entries (index, key or None, user data or None),
    written in rising index order; a repeated index keeps its last key and its last user data.
    Keys go out whole (no key-history references)."""
    latest: dict[int, tuple] = {}
    for index, key, data in entries:
        old_key, old_data = latest.get(index, (None, None))
        latest[index] = (key if key is not None else old_key, data if data is not None else old_data)
    w = BitWriter()
    prev = -1
    for index in sorted(latest):
        key, data = latest[index]
        if index == prev + 1:
            w.bit(1)
        else:
            w.bit(0).uvarint(index - 1)
        prev = index
        w.bit(key is not None)
        if key is not None:
            w.bit(0).string(key)
        w.bit(data is not None)
        if data is not None:
            _user_data(w, fmt, bytes(data))
    return len(latest), w.to_bytes()


def _user_data(w: BitWriter, fmt: TableFormat, data: bytes) -> None:
    if fmt.user_data_fixed_size:
        nbits = fmt.user_data_size_bits
        padded = data.ljust((nbits + 7) // 8, b"\0")
        w.raw_bytes(padded[:nbits // 8])
        if nbits % 8:
            w.bits(padded[nbits // 8] & ((1 << (nbits % 8)) - 1), nbits % 8)
        return
    compressed = fmt.compress_user_data and fmt.flags & 1
    if fmt.flags & 1:
        w.bit(bool(compressed))
    if compressed:
        data = snappy.compress(data)
    if fmt.using_varint_bitcounts:
        w.ubitvar(len(data))
    else:
        w.bits(len(data), 17)
    w.raw_bytes(data)
