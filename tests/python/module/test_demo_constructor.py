import os
import re

import pytest

import _vesk

ZIP_START = bytes([80, 75, 3, 4, 20, 0, 8, 0])
TOO_SMALL = "Invalid demo file: file too small for demo header"


def write(tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content)
    return str(path)


@pytest.mark.parametrize(
    ("content", "message"),
    [
        (b"", TOO_SMALL),
        (b"ZODOVI2\0" + bytes(7), TOO_SMALL),
        (b"PBDEMS2\0" + bytes(7), TOO_SMALL),
        (ZIP_START + bytes(8), "Invalid demo file: bad magic bytes [80, 75, 3, 4, 20, 0, 8, 0]"),
        (b"ZODOVI2\x01" + bytes(8), "Invalid demo file: bad magic bytes [90, 79, 68, 79, 86, 73, 50, 1]"),
        (b"zodovi2\0" + bytes(100), "Invalid demo file: bad magic bytes [122, 111, 100, 111, 118, 105, 50, 0]"),
    ],
    ids=["empty", "15 bytes", "15 bytes engine stamp", "zip", "wrong last byte", "lower case"],
)
def test_invalid_files(tmp_path, content, message):
    with pytest.raises(_vesk.InvalidDemoError) as error:
        _vesk.Demo(write(tmp_path, "bad.dem", content))
    assert str(error.value) == message


@pytest.mark.parametrize("stamp", [b"ZODOVI2\0", b"PBDEMS2\0"])
def test_both_stamps_pass_the_magic_check(tmp_path, stamp):
    path = write(tmp_path, "stamp.dem", stamp + bytes(8))
    with pytest.raises(Exception) as error:
        _vesk.Demo(path)
    # Whatever stops construction now is the header read, not the length or the magic.
    assert "bad magic" not in str(error.value)
    assert "too small" not in str(error.value)


@pytest.mark.parametrize(
    "make_path",
    [
        lambda tmp: "definitely/missing/file.dem",
        lambda tmp: str(tmp / "missing.dem"),
        lambda tmp: str(tmp / "dir\0name.dem"),
        lambda tmp: (os.symlink(tmp / "gone.dem", tmp / "dangling.dem"), str(tmp / "dangling.dem"))[1],
        lambda tmp: (tmp / "file").write_bytes(b"x") and str(tmp / "file" / "below.dem"),
    ],
    ids=["relative", "absolute", "nul byte", "dangling link", "below a file"],
)
def test_missing_file(tmp_path, make_path):
    path = make_path(tmp_path)
    with pytest.raises(FileNotFoundError) as error:
        _vesk.Demo(path)
    assert str(error.value) == f"Demo file not found: {path}"
    assert error.value.errno is None


def test_directory_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as error:
        _vesk.Demo(str(tmp_path))
    # The directory opens but cannot be mapped: a plain OSError with the system's text.
    assert type(error.value) is OSError
    assert re.fullmatch(r".+ \(os error \d+\)", str(error.value))


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files regardless of their mode")
def test_unreadable_file(tmp_path):
    path = write(tmp_path, "locked.dem", b"ZODOVI2\0" + bytes(8))
    os.chmod(path, 0)
    with pytest.raises(PermissionError) as error:
        _vesk.Demo(path)
    assert str(error.value) == "Permission denied (os error 13)"


@pytest.mark.parametrize(
    ("args", "kwargs", "message"),
    [
        ((b"x.dem",), {}, "Demo() argument 'path' must be str, not bytes"),
        ((), {"path": 3}, "Demo() argument 'path' must be str, not int"),
        (("x.dem", False), {}, "Demo() takes at most 1 positional argument (2 given)"),
        (("x.dem",), {"preload": 1}, "Demo() argument 'preload' must be bool, not int"),
        ((), {}, "Demo() missing required argument 'path' (pos 1)"),
        (("x.dem",), {"path": "y.dem"}, "argument for Demo() given by name ('path') and position (1)"),
        (("x.dem",), {"cache": True}, "Demo() got an unexpected keyword argument 'cache'"),
    ],
    ids=["bytes path", "int path", "positional preload", "int preload", "no path", "path twice", "unknown keyword"],
)
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as error:
        _vesk.Demo(*args, **kwargs)
    assert str(error.value) == message


def test_argument_errors_come_before_file_checks(tmp_path):
    with pytest.raises(TypeError):
        _vesk.Demo(str(tmp_path / "missing.dem"), preload="yes")
