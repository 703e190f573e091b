import gc

import polars as pl
import pytest

DTYPES = {
    "i8": pl.Int8, "i16": pl.Int16, "i32": pl.Int32, "i64": pl.Int64,
    "u8": pl.UInt8, "u16": pl.UInt16, "u32": pl.UInt32, "u64": pl.UInt64,
    "f32": pl.Float32, "f64": pl.Float64, "bool": pl.Boolean, "str": pl.String,
    "list_str": pl.List(pl.String), "list_i32": pl.List(pl.Int32),
    "list_i64": pl.List(pl.Int64), "list_u32": pl.List(pl.UInt32),
}
BITS = {"8": 8, "16": 16, "32": 32, "64": 64}


def wrap(value, bits, signed):
    value %= 1 << bits
    return value - (1 << bits) if signed and value >= 1 << (bits - 1) else value


def text(i):
    return "s" * (i % 20) + str(i)


def expected_value(kind, i):
    """Row i of a column, as the test module writes it."""
    if kind in ("f32", "f64"):
        return i * 0.5 - 1.25
    if kind == "bool":
        return i % 2 == 0
    if kind == "str":
        return text(i)
    if kind == "list_str":
        return [text(i * 4 + j) for j in range(i % 4)]
    if kind.startswith("list_"):
        element = kind.removeprefix("list_")
        return [wrap(i * j - 5, BITS[element[1:]], element[0] == "i") for j in range(i % 4)]
    if kind[0] == "i":
        return wrap(i * 7 - 3, BITS[kind[1:]], True)
    return wrap(i * 7 + 250, BITS[kind[1:]], False)


def expected_frame(rows, nulls):
    return pl.DataFrame(
        [
            pl.Series(kind, [None if nulls and i % 3 == 1 else expected_value(kind, i) for i in range(rows)], dtype=dtype)
            for kind, dtype in DTYPES.items()
        ]
    )


@pytest.mark.parametrize("rows", [0, 1, 9, 300])
@pytest.mark.parametrize("nulls", [False, True])
def test_every_column_kind_round_trips(frames_test, rows, nulls):
    frame = frames_test.all_kinds(rows, nulls)
    assert frame.schema == pl.Schema(DTYPES)
    assert frame.height == rows
    assert frame.equals(expected_frame(rows, nulls))
    null_counts = frame.null_count().row(0)
    assert all(count == (len(range(1, rows, 3)) if nulls else 0) for count in null_counts)


@pytest.mark.parametrize("parts", [[5], [0, 7], [9, 0, 300, 1], [0, 0]])
@pytest.mark.parametrize("nulls", [False, True])
def test_parts_are_stacked_as_chunks(frames_test, parts, nulls):
    gc.collect()
    frame = frames_test.all_kinds_parts(parts, nulls)
    assert frame.schema == pl.Schema(DTYPES)
    assert frame.equals(pl.concat([expected_frame(rows, nulls) for rows in parts]))
    # Every non-empty part's arrays are still alive inside the frame: none was copied into a
    # joined chunk (Polars may swap an empty chunk for its own).
    assert frames_test.live_exports() >= sum(1 for rows in parts if rows) * (len(DTYPES) + 4)
    del frame
    gc.collect()
    assert frames_test.live_exports() == 0


@pytest.mark.parametrize(("how", "message"), [("width", "^frame parts differ in width$"),
                                              ("type", "^parts of column a differ in type$")])
def test_mismatched_parts_are_refused(frames_test, how, message):
    with pytest.raises(ValueError, match=message):
        frames_test.mismatched_parts(how)
    gc.collect()
    assert frames_test.live_exports() == 0


def test_strings_short_long_empty_and_null(frames_test):
    values = ["", "twelve bytes", "thirteen byte", "é" * 40, None, "x"]
    frame = frames_test.strings([None if v is None else v.encode() for v in values])
    assert frame.to_series().to_list() == values


def test_invalid_utf8_is_refused(frames_test):
    with pytest.raises(ValueError, match="^column 's': string is not valid UTF-8$"):
        frames_test.strings([b"fine", b"\xc3\x28"])


@pytest.mark.parametrize(
    ("spec", "message"),
    [
        ([("a", 2), ("b", 3)], r"height of column 'b' \(3\) does not match height of column 'a' \(2\)"),
        ([("a", 2), ("a", 2)], "column with name 'a' has more than one occurrence"),
    ],
    ids=["lengths differ", "repeated name"],
)
def test_polars_refusals_are_frame_errors(frames_test, spec, message):
    with pytest.raises(ValueError, match=message):
        frames_test.columns(spec)


def test_no_columns_is_an_empty_frame(frames_test):
    frame = frames_test.columns([])
    assert frame.shape == (0, 0)


def test_column_order_and_names(frames_test):
    frame = frames_test.columns([("z", 2), ("a", 2), ("m", 2)])
    assert frame.columns == ["z", "a", "m"]


def test_clone_is_independent(frames_test):
    frame = frames_test.columns([("a", 3)])
    copy = frames_test.clone(frame)
    assert copy is not frame
    # Changed in place: were the clone the frame itself, the frame would change too.
    copy.columns = ["b"]
    copy.insert_column(0, pl.Series("extra", [1, 2, 3]))
    copy.drop_in_place("b")
    assert frame.columns == ["a"] and frame["a"].to_list() == [-3, 4, 11]
    assert copy.columns == ["extra"]


def test_buffers_are_released_with_the_frames(frames_test):
    gc.collect()
    assert frames_test.live_exports() == 0
    frames = [frames_test.all_kinds(50, True) for _ in range(20)]
    # One top-level array per column; list children are released with their parent.
    assert frames_test.live_exports() == 20 * len(DTYPES) + 20 * 4
    del frames
    gc.collect()
    assert frames_test.live_exports() == 0


def test_failed_imports_release_everything(frames_test):
    gc.collect()
    for _ in range(50):
        with pytest.raises(ValueError, match='"zz"'):
            frames_test.unknown_format()
        with pytest.raises(ValueError):
            frames_test.columns([("a", 2), ("b", 3)])
    gc.collect()
    assert frames_test.live_exports() == 0
