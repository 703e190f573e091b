"""Opens demo files with the `_vesk` module and prints what a caller gets first: the header facts,
the game-over facts, the players table and the first rows of every dataset that loads.

usage: demo.py [FILE ...]   (no FILE: every recording in ../shared/demos, or $VESK_TEST_DEMOS)
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def default_files() -> list[Path]:
    folder = Path(os.environ.get("VESK_TEST_DEMOS", ROOT.parent / "shared" / "demos"))
    return sorted(folder.glob("*.dem")) if folder.is_dir() else []


def show(path: str) -> None:
    import polars as pl

    import _vesk

    demo = _vesk.Demo(path, preload=False)
    modes, teams = _vesk.game_mode_names(), _vesk.team_names()
    print(demo)
    print(f"  build {demo.build}, map {demo.map_name}, "
          f"game mode {demo.game_mode} ({modes.get(demo.game_mode, 'unknown')}), match id {demo.match_id}")
    print(f"  {demo.total_ticks} ticks at {demo.tick_rate} per second, "
          f"{demo.total_seconds:.2f} s ({demo.total_clock_time})")
    if demo.game_over_tick is None:
        print("  no game-over message")
    else:
        winner = teams.get(demo.winning_team_num, "unknown")
        print(f"  game over at tick {demo.game_over_tick}, won by team {demo.winning_team_num} ({winner})")
    banned = demo.banned_heroes
    print(f"  banned heroes: {', '.join(banned['hero_name']) if banned.height else 'none'}")
    players = demo.players
    print(f"  players: {players.height}")
    with pl.Config(tbl_rows=-1, tbl_hide_dataframe_shape=True, fmt_str_lengths=40):
        print(players)
    show_datasets(demo)
    print()


# Rows shown per dataset.
HEAD_ROWS = 5


def show_datasets(demo) -> None:
    """The first rows of each dataset; one whose kind this demo or build cannot give is named with
    the reason. Loading them all first makes one pass serve every load-pass dataset."""
    import polars as pl

    import _vesk

    names = [name for name in _vesk.Demo.available_datasets()
             if demo.game_mode == 4 or not name.startswith("street_brawl")]
    try:
        demo.load(*names)
    except Exception as error:  # noqa: BLE001 - each dataset below then reports its own failure
        print(f"  loading every dataset at once failed ({type(error).__name__}: {error})")
    with pl.Config(tbl_rows=HEAD_ROWS, tbl_cols=12, fmt_str_lengths=30, tbl_hide_dataframe_shape=True):
        for name in names:
            attribute = "_item_purchases" if name == "item_purchases" else name
            try:
                frame = getattr(demo, attribute)
            except Exception as error:  # noqa: BLE001 - report and go on
                print(f"  {name}: not available ({type(error).__name__}: {error})")
                continue
            print(f"  {name}: {frame.height} rows")
            if frame.height:
                print(frame.head(HEAD_ROWS))


def main(argv: list[str]) -> int:
    if any(arg in ("-h", "--help") for arg in argv):
        print(__doc__.strip())
        return 0
    files = argv or [str(p) for p in default_files()]
    if not files:
        print("demo.py: no FILE given and no recordings in ../shared/demos", file=sys.stderr)
        return 2
    failed = 0
    for path in files:
        try:
            show(path)
        except Exception as error:  # noqa: BLE001 - report and go on with the next file
            print(f"{path}: {type(error).__name__}: {error}", file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
