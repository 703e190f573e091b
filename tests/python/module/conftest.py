import importlib
import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[3]


@pytest.fixture(scope="session")
def frames_test():
    """The test-only extension module over the frame layer, from the plain C++ build."""
    directory = Path(os.environ.get("VESK_PYTHON_TEST_MODULES", REPO / "build" / "python_test_modules"))
    if not any(directory.glob("_vesk_frames_test*.so")):
        pytest.skip(f"_vesk_frames_test is not built in {directory} (run the CMake build first)")
    sys.path.insert(0, str(directory))
    try:
        return importlib.import_module("_vesk_frames_test")
    finally:
        sys.path.remove(str(directory))
