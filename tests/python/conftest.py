# Makes the test-side packages under tests/ (such as the demo writer) importable from every test.
import sys
from pathlib import Path

_TESTS = str(Path(__file__).resolve().parent.parent)
if _TESTS not in sys.path:
    sys.path.insert(0, _TESTS)
