"""Catalog acquisition for the stand-in package: no download, only a local directory.

`update()` returns the catalog directory that the package uses: the copy installed with the
package when there is one, else the test catalog of a source checkout.
"""

from __future__ import annotations

from pathlib import Path

__all__ = ["update"]

_PACKAGE = Path(__file__).resolve().parent
_INSTALLED = _PACKAGE / "catalog"
_CHECKOUT = _PACKAGE.parent / "tests" / "data" / "catalog"


def update() -> Path:
    """Return the path of the catalog directory to read."""
    if _INSTALLED.is_dir():
        return _INSTALLED
    return _CHECKOUT
