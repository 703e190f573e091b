import pytest

from demo_writer import BitWriter, CODES, OPERATIONS, encode_paths, field_key
from writer_readback import BitReader, read_paths

# Each operation's Huffman code in reading order, as the decoder's tree gives them.
GOLDEN_CODES = {
    "plus_one": "0",
    "plus_two": "1110",
    "plus_three": "110010",
    "plus_four": "11011111",
    "plus_n": "11010",
    "push_one_left_delta_zero_right_zero": "110110001101",
    "push_one_left_delta_zero_right_non_zero": "110110001100101",
    "push_one_left_delta_one_right_zero": "11011010",
    "push_one_left_delta_one_right_non_zero": "11000",
    "push_one_left_delta_n_right_zero": "11011100",
    "push_one_left_delta_n_right_non_zero": "11011001",
    "push_one_left_delta_n_right_non_zero_pack6_bits": "1111",
    "push_one_left_delta_n_right_non_zero_pack8_bits": "110110110",
    "push_two_left_delta_zero": "1101100011001000",
    "push_two_pack5_left_delta_zero": "11011000110010011",
    "push_three_left_delta_zero": "11011000110010010",
    "push_three_pack5_left_delta_zero": "11011000110011101",
    "push_two_left_delta_one": "11011000110011100",
    "push_two_pack5_left_delta_one": "11011000110011111",
    "push_three_left_delta_one": "11011000110011110",
    "push_three_pack5_left_delta_one": "11011000110011001",
    "push_two_left_delta_n": "11011000110011000",
    "push_two_pack5_left_delta_n": "11011000110011011",
    "push_three_left_delta_n": "11011000110011010",
    "push_three_pack5_left_delta_n": "1101100011000101",
    "push_n": "1101100011000100",
    "push_n_and_non_topographical": "110111011",
    "pop_one_plus_one": "110110001100001",
    "pop_one_plus_n": "1101100011000111",
    "pop_all_but_one_plus_one": "110011",
    "pop_all_but_one_plus_n": "110110000",
    "pop_all_but_one_plus_n_pack3_bits": "110111010",
    "pop_all_but_one_plus_n_pack6_bits": "11011110",
    "pop_n_plus_one": "1101100011000110",
    "pop_n_plus_n": "1101100011000001",
    "pop_n_and_non_topographical": "1101100011000000",
    "non_topo_complex": "11011000111",
    "non_topo_penultimate_plus_one": "110110111",
    "non_topo_complex_pack4_bits": "1101100010",
    "field_path_encode_finish": "10",
}


def test_operation_table():
    assert len(OPERATIONS) == 40
    assert len({name for name, _ in OPERATIONS}) == 40
    assert sum(weight for _, weight in OPERATIONS) == 97236


@pytest.mark.parametrize("name", [name for name, _ in OPERATIONS])
def test_huffman_code(name):
    assert CODES[name] == GOLDEN_CODES[name]


def test_short_codes_cover_most_weight():
    short = [w for name, w in OPERATIONS if len(CODES[name]) <= 8]
    assert (len(short), sum(short)) == (13, 95723)


def _bits(w: BitWriter) -> str:
    value = int.from_bytes(w.to_bytes(), "little")
    return "".join(str((value >> i) & 1) for i in range(len(w)))


@pytest.mark.parametrize("paths, expected_bits", [
    ([], "10"),
    ([(0,)], "0" + "10"),
    ([(0,), (1,), (1, 0)], "0" + "0" + "110110001101" + "10"),
])
def test_worked_streams(paths, expected_bits):
    w = BitWriter()
    encode_paths(w, paths)
    assert _bits(w) == expected_bits


@pytest.mark.parametrize("path, key", [
    ((0,), 0),
    ((1,), 1),
    ((1, 0), (1 << 56) + 1),
    ((4,), 4),
    ((3, 4, 5), (2 << 56) | (5 << 16) | (4 << 8) | 3),
    ((3, 4, 256), (0x82 << 56) | (256 << 36) | (4 << 18) | 3),
    ((3, 4, 1 << 18), None),
])
def test_field_key(path, key):
    assert field_key(path) == key


@pytest.mark.parametrize("paths", [
    [(0,), (1,), (2,), (4,), (7,), (11,), (40,), (255,)],
    [(5,), (5, 0), (5, 1), (5, 2, 0), (5, 2, 3), (6,), (8, 0, 0, 0)],
    [(1, 2, 3, 4, 5, 6, 7), (1, 2, 3, 4, 5, 6, 9), (1, 2, 4), (1, 3, 0), (2,), (200, 100, 50)],
    [(0, 0), (0, 9), (0, 30), (3, 17, 2), (3, 17, 3, 1), (3, 40), (70, 0), (71, 5)],
    [(9, 1, 2, 3), (9, 1, 7, 0, 0), (9, 6), (12, 3, 4), (12, 3, 20, 1)],
    [(1, 2, 3, 4), (1, 3, 0), (1, 200, 7, 7, 7), (2, 5, 0), (3, 1, 2, 3, 4, 5, 6), (4, 0)],
    [(2, 5, 0), (2, 5, 255), (2, 5, 256), (2, 5, 647), (2, 300), (3, 0, 1000), (4, 2), (700,)],
])
def test_paths_read_back(paths):
    w = BitWriter()
    encode_paths(w, paths)
    r = BitReader(w.to_bytes())
    assert read_paths(r) == paths
    assert r.pos == len(w)


def test_unsorted_paths_are_refused():
    with pytest.raises(ValueError):
        encode_paths(BitWriter(), [(2,), (1,)])
