"""The user-visible snapshot call: `Demo(path, preload=False).player_ticks` with 1, 2, 4 and 8
keyframe segments, beside the decoder side of the same pass (`bench_snapshots`, when its path is
given). Each run is a fresh interpreter, so that each peak is its own; Polars is imported before
the clock starts. Columns: best wall time of the call, its ratio to the decoder side, the speed-up
over one segment, the peak resident memory of the process, its growth over the call (the file's
bytes included), the frame's `estimated_size()` and chunk count, and the first call of an
interpreter that has not imported Polars yet ("cold s": the import is part of the call).

Usage: .venv/bin/python bench/snapshot_call_bench.py DEMO [--decoder build-bench/bench/bench_snapshots]
       [--segments 1,2,4,8] [--repeats 3]
Build the module first (`pip install --no-build-isolation .`); a long match comes from
`bench/write_snapshot_demo.py`.
"""

import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import json, os, resource, sys, time
if not os.environ.get("COLD"):
    import polars
import _vesk

def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

path, repeats = sys.argv[1], int(sys.argv[2])
best = float("inf")
before = rss_kib()
for _ in range(repeats):
    demo = _vesk.Demo(path, preload=False)
    start = time.perf_counter()
    frame = demo.player_ticks
    best = min(best, time.perf_counter() - start)
    size, chunks, rows = frame.estimated_size(), frame.n_chunks("all"), frame.height
    del frame, demo
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": best, "rows": rows, "peak_kib": peak, "before_kib": before,
                  "size": size, "chunks": max(chunks)}))
"""


def decoder_side(binary, demo, repeats):
    """Seconds per segment count from bench_snapshots' table."""
    env = dict(os.environ, VESK_BENCH_REPEATS=str(repeats))
    out = subprocess.run([binary, demo], capture_output=True, text=True, env=env, check=True).stdout
    seconds = {}
    for line in out.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 5 and fields[1].isdigit() and fields[2] != "failed":
            seconds[int(fields[1])] = float(fields[3])
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("demo")
    parser.add_argument("--decoder", help="path of bench_snapshots, for the decoder-side column")
    parser.add_argument("--segments", default="1,2,4,8")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    counts = [int(s) for s in args.segments.split(",")]
    decoder = decoder_side(args.decoder, args.demo, args.repeats) if args.decoder else {}

    print(f"{'segs':>4} {'decoder s':>9} {'call s':>8} {'call/dec':>8} {'speedup':>7} "
          f"{'peak MiB':>8} {'call MiB':>8} {'est MiB':>8} {'chunks':>6} {'cold s':>7}")
    base = None
    for n in counts:
        env = dict(os.environ, VESK_TICK_SEGMENTS=str(n))
        out = subprocess.run([sys.executable, "-c", CHILD, args.demo, str(args.repeats)],
                             capture_output=True, text=True, env=env)
        if out.returncode != 0:
            print(f"{n:>4} failed: {out.stderr.strip().splitlines()[-1:]}")
            continue
        f = json.loads(out.stdout)
        cold = subprocess.run([sys.executable, "-c", CHILD, args.demo, "1"], capture_output=True, text=True,
                              env=dict(env, COLD="1"))
        cold_seconds = json.loads(cold.stdout)["seconds"] if cold.returncode == 0 else float("nan")
        base = base or (f["seconds"] if n == 1 else None)
        dec = decoder.get(n)
        print(f"{n:>4} {dec if dec else float('nan'):>9.3f} {f['seconds']:>8.3f} "
              f"{f['seconds'] / dec if dec else float('nan'):>8.2f} "
              f"{base / f['seconds'] if base else float('nan'):>7.2f} "
              f"{f['peak_kib'] / 1024:>8.0f} {(f['peak_kib'] - f['before_kib']) / 1024:>8.0f} "
              f"{f['size'] / 2**20:>8.0f} {f['chunks']:>6} {cold_seconds:>7.3f}")


if __name__ == "__main__":
    main()
