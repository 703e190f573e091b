import errno
import os
import re
import socket
import subprocess
import sys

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
    # What stops construction now is the header read, not the length or the magic.
    with pytest.raises(_vesk.InvalidDemoError) as error:
        _vesk.Demo(path)
    assert str(error.value) == "Invalid demo file: DEM_FileHeader not found"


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


def locked_file(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads files regardless of their mode")
    path = write(tmp_path, "locked.dem", b"ZODOVI2\0" + bytes(8))
    os.chmod(path, 0)
    return path


def write_only_kernel_setting(tmp_path):
    # The kernel refuses to read a write-only setting even to root.
    path = "/proc/sys/vm/compact_memory"
    if not os.path.exists(path) or os.stat(path).st_mode & 0o444:
        pytest.skip(f"{path} is absent or readable here")
    return path


def unix_socket(tmp_path):
    path = str(tmp_path / "socket.dem")
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.close()  # the socket file stays
    return path


@pytest.mark.parametrize(
    ("make_path", "cls", "message"),
    [
        (locked_file, PermissionError, f"{os.strerror(errno.EACCES)} (os error 13)"),
        (write_only_kernel_setting, PermissionError, f"{os.strerror(errno.EACCES)} (os error 13)"),
        (unix_socket, OSError, f"{os.strerror(errno.ENXIO)} (os error 6)"),
    ],
    ids=["file without read permission", "write-only kernel setting", "socket"],
)
def test_unreadable_file(tmp_path, make_path, cls, message):
    # The metadata reads fine, the open fails: the error number picks the OSError subclass.
    path = make_path(tmp_path)
    with pytest.raises(OSError) as error:
        _vesk.Demo(path)
    assert type(error.value) is cls
    assert str(error.value) == message
    assert error.value.errno is None


OPEN_WITHOUT_DESCRIPTORS = """
import resource, sys, _vesk
resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))
try:
    _vesk.Demo(sys.argv[1])
except OSError as error:
    print(type(error).__name__, error, sep="|")
"""


def test_open_without_free_descriptors(tmp_path):
    # Root is bound by the descriptor limit too; an error number outside the table is an OSError.
    path = write(tmp_path, "demo.dem", b"ZODOVI2\0" + bytes(8))
    done = subprocess.run([sys.executable, "-c", OPEN_WITHOUT_DESCRIPTORS, path], capture_output=True,
                          text=True, timeout=60, check=False)
    assert done.stdout.strip() == f"OSError|{os.strerror(errno.EMFILE)} (os error 24)", done.stderr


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
