"""A Snappy raw-block writer that emits literals only.

Every valid literal-only block is a valid Snappy block, so the decoder's library reads it like
any other; copies would only make the bodies smaller, which tests do not need.
"""

_MAX_LITERAL = 65536


def _varint(v: int) -> bytes:
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def compress(data: bytes) -> bytes:
    """One raw block: the uncompressed length as a varint, then literal elements."""
    out = bytearray(_varint(len(data)))
    for start in range(0, len(data), _MAX_LITERAL):
        chunk = data[start:start + _MAX_LITERAL]
        n = len(chunk) - 1
        if n < 60:
            out.append(n << 2)
        elif n < 0x100:
            out += bytes([60 << 2, n])
        else:
            out += bytes([61 << 2, n & 0xFF, n >> 8])
        out += chunk
    return bytes(out)


def decompress_literals(block: bytes) -> bytes:
    """Reads back a literal-only block (what `compress` writes); tests use it to check framing."""
    pos, length, shift = 0, 0, 0
    while True:
        b = block[pos]
        pos += 1
        length |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            break
    out = bytearray()
    while pos < len(block):
        tag = block[pos]
        pos += 1
        if tag & 3:
            raise ValueError("copy elements are not supported")
        n = tag >> 2
        if n >= 60:
            width = n - 59
            n = int.from_bytes(block[pos:pos + width], "little")
            pos += width
        out += block[pos:pos + n + 1]
        pos += n + 1
    if len(out) != length:
        raise ValueError(f"block announces {length} bytes, holds {len(out)}")
    return bytes(out)
