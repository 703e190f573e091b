"""Field-path operations: the 40-entry table, its Huffman codes and an encoder of path lists.

The codes come from the same weights and the same tie-break as the decoder's tree (smaller
weight first, at equal weight the larger id first; first taken is the left child, bit 0), so
the writer emits exactly the codes the decoder expects.
"""

import heapq

from .bits import BitWriter

# (name, weight) in row order; the row number is the leaf id.
OPERATIONS = [
    ("plus_one", 36271),
    ("plus_two", 10334),
    ("plus_three", 1375),
    ("plus_four", 646),
    ("plus_n", 4128),
    ("push_one_left_delta_zero_right_zero", 35),
    ("push_one_left_delta_zero_right_non_zero", 3),
    ("push_one_left_delta_one_right_zero", 521),
    ("push_one_left_delta_one_right_non_zero", 2942),
    ("push_one_left_delta_n_right_zero", 560),
    ("push_one_left_delta_n_right_non_zero", 471),
    ("push_one_left_delta_n_right_non_zero_pack6_bits", 10530),
    ("push_one_left_delta_n_right_non_zero_pack8_bits", 251),
    ("push_two_left_delta_zero", 1),
    ("push_two_pack5_left_delta_zero", 1),
    ("push_three_left_delta_zero", 1),
    ("push_three_pack5_left_delta_zero", 1),
    ("push_two_left_delta_one", 1),
    ("push_two_pack5_left_delta_one", 1),
    ("push_three_left_delta_one", 1),
    ("push_three_pack5_left_delta_one", 1),
    ("push_two_left_delta_n", 1),
    ("push_two_pack5_left_delta_n", 1),
    ("push_three_left_delta_n", 1),
    ("push_three_pack5_left_delta_n", 1),
    ("push_n", 1),
    ("push_n_and_non_topographical", 310),
    ("pop_one_plus_one", 2),
    ("pop_one_plus_n", 1),
    ("pop_all_but_one_plus_one", 1837),
    ("pop_all_but_one_plus_n", 149),
    ("pop_all_but_one_plus_n_pack3_bits", 300),
    ("pop_all_but_one_plus_n_pack6_bits", 634),
    ("pop_n_plus_one", 1),
    ("pop_n_plus_n", 1),
    ("pop_n_and_non_topographical", 1),
    ("non_topo_complex", 76),
    ("non_topo_penultimate_plus_one", 271),
    ("non_topo_complex_pack4_bits", 99),
    ("field_path_encode_finish", 25474),
]

MAX_DEPTH = 7


def build_codes() -> dict[str, str]:
    """Operation name -> its code as a string of '0'/'1' in reading order."""
    heap = [(weight, -row, row, None) for row, (_, weight) in enumerate(OPERATIONS)]
    heapq.heapify(heap)
    next_id = len(OPERATIONS)
    children = {}
    while len(heap) > 1:
        left = heapq.heappop(heap)
        right = heapq.heappop(heap)
        children[next_id] = (left[2], right[2])
        heapq.heappush(heap, (left[0] + right[0], -next_id, next_id, None))
        next_id += 1
    codes = {}
    stack = [(heap[0][2], "")]
    while stack:
        node, code = stack.pop()
        if node in children:
            stack.append((children[node][0], code + "0"))
            stack.append((children[node][1], code + "1"))
        else:
            codes[OPERATIONS[node][0]] = code
    return codes


CODES = build_codes()


def _op(w: BitWriter, name: str) -> None:
    for c in CODES[name]:
        w.bit(c == "1")


def _plus(w: BitWriter, delta: int) -> None:
    """Adds delta (1 or more) to the last component."""
    small = {1: "plus_one", 2: "plus_two", 3: "plus_three", 4: "plus_four"}
    if delta in small:
        _op(w, small[delta])
    else:
        _op(w, "plus_n")
        w.ubitvarfp(delta - 5)


def _push_many(w: BitWriter, delta: int, values: list[int]) -> None:
    """Adds delta (0 or more) to the last component, then pushes the values."""
    _op(w, "push_n")
    w.ubitvar(len(values))
    w.ubitvar(delta)
    for v in values:
        w.ubitvarfp(v)


def _step(w: BitWriter, prev: list[int], path: tuple[int, ...]) -> None:
    """Emits the one operation that turns prev into path (path comes after prev in path order)."""
    j = 0
    while j < len(prev) and j < len(path) and prev[j] == path[j]:
        j += 1
    if j == len(prev):
        # path extends prev: pushes only.
        rest = list(path[j:])
        if len(rest) == 1 and rest[0] == 0:
            _op(w, "push_one_left_delta_zero_right_zero")
        elif len(rest) == 1:
            _op(w, "push_one_left_delta_zero_right_non_zero")
            w.ubitvarfp(rest[0])
        else:
            _push_many(w, 0, rest)
        return
    if j == len(path) or path[j] < prev[j]:
        raise ValueError(f"field path {path} does not come after {tuple(prev)}")
    pops = len(prev) - 1 - j
    delta = path[j] - prev[j]
    rest = list(path[j + 1:])
    if pops == 0:
        if not rest:
            _plus(w, delta)
        elif len(rest) == 1:
            _push_one(w, delta, rest[0])
        else:
            _push_many(w, delta, rest)
    elif rest:
        _rewrite(w, prev, path)
    elif j == 0:
        if delta == 1:
            _op(w, "pop_all_but_one_plus_one")
        elif delta - 1 < 8:
            _op(w, "pop_all_but_one_plus_n_pack3_bits")
            w.bits(delta - 1, 3)
        elif delta - 1 < 64:
            _op(w, "pop_all_but_one_plus_n_pack6_bits")
            w.bits(delta - 1, 6)
        else:
            _op(w, "pop_all_but_one_plus_n")
            w.ubitvarfp(delta - 1)
    elif pops == 1:
        if delta == 1:
            _op(w, "pop_one_plus_one")
        else:
            _op(w, "pop_one_plus_n")
            w.ubitvarfp(delta - 1)
    elif delta == 1:
        _op(w, "pop_n_plus_one")
        w.ubitvarfp(pops)
    else:
        _op(w, "pop_n_plus_n")
        w.ubitvarfp(pops)
        _signed(w, delta)


def _signed(w: BitWriter, v: int) -> None:
    """A zigzag varint of a signed 32-bit value."""
    w.uvarint(((v << 1) ^ (v >> 31)) & 0xFFFFFFFF)


def _rewrite(w: BitWriter, prev: list[int], path: tuple[int, ...]) -> None:
    """Pops and pushes at once: the non-topographical operations add to any component, so one
    operation reaches any path (every operation yields a path, so one transition is one op)."""
    if len(path) >= len(prev):
        _op(w, "push_n_and_non_topographical")
        for old, new in zip(prev, path):
            delta = new - old
            w.bit(delta != 0)
            if delta:
                _signed(w, delta - 1)
        w.ubitvar(len(path) - len(prev))
        for v in path[len(prev):]:
            w.ubitvarfp(v)
    else:
        _op(w, "pop_n_and_non_topographical")
        w.ubitvarfp(len(prev) - len(path))
        for old, new in zip(prev, path):
            delta = new - old
            w.bit(delta != 0)
            if delta:
                _signed(w, delta)


def _push_one(w: BitWriter, delta: int, value: int) -> None:
    """Adds delta (1 or more) to the last component and pushes one value."""
    if delta == 1:
        if value == 0:
            _op(w, "push_one_left_delta_one_right_zero")
        else:
            _op(w, "push_one_left_delta_one_right_non_zero")
            w.ubitvarfp(value)
    elif value == 0:
        _op(w, "push_one_left_delta_n_right_zero")
        w.ubitvarfp(delta)
    elif delta - 2 < 8 and value - 1 < 8:
        _op(w, "push_one_left_delta_n_right_non_zero_pack6_bits")
        w.bits(delta - 2, 3).bits(value - 1, 3)
    elif delta - 2 < 16 and value - 1 < 16:
        _op(w, "push_one_left_delta_n_right_non_zero_pack8_bits")
        w.bits(delta - 2, 4).bits(value - 1, 4)
    else:
        _op(w, "push_one_left_delta_n_right_non_zero")
        w.ubitvarfp(delta - 2).ubitvarfp(value - 1)


def encode_paths(w: BitWriter, paths) -> None:
    """Writes the operation stream of a sorted list of distinct paths, ending with the end code.

    Every update starts from the path (-1), so the first path's first component is reached by
    adding its value plus one.
    """
    prev = [-1]
    for path in paths:
        if not 1 <= len(path) <= MAX_DEPTH or any(not 0 <= c < 1 << 31 for c in path):
            raise ValueError(f"bad field path {path}")
        _step(w, prev, tuple(path))
        prev = list(path)
    _op(w, "field_path_encode_finish")


def field_key(path) -> int | None:
    """The decoder's packed key. Components that all fit a byte: component i in byte i, the last
    index in byte 7. Otherwise bit 63, the last index in bits 56 to 58 and the components at
    56 // len(path) bits each; None when one does not fit (the decoder then keeps no value)."""
    if all(c < 256 for c in path):
        key = (len(path) - 1) << 56
        for i, c in enumerate(path):
            key |= c << (8 * i)
        return key
    width = 56 // len(path)
    if any(c >> width for c in path):
        return None
    key = (0x80 | (len(path) - 1)) << 56
    for i, c in enumerate(path):
        key |= c << (width * i)
    return key
