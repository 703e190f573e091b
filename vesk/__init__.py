"""Stand-in for the companion package of the `_vesk` extension module.

It supplies what the module calls back for: the hero and breakable-prop names of the current
data catalog, and (in `vesk.data`) the catalog directory itself. Names come from the catalog
through `_vesk._read_catalog_names`, so they always match the catalog in use.
"""

from __future__ import annotations

__all__ = ["breakable_names", "hero_names"]


def _catalog_names() -> tuple[dict, dict, dict, dict, dict]:
    import _vesk

    from vesk import data

    return _vesk._read_catalog_names(data.update())


def hero_names() -> dict[int, str]:
    """Return a mapping of hero ID to hero name."""
    return _catalog_names()[0]


def breakable_names() -> dict[int, str]:
    """Return a mapping of breakable-prop subclass ID to prop name."""
    return _catalog_names()[4]
