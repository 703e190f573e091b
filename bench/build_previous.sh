#!/bin/sh
# Builds the Release benchmarks of another commit (default: the previous one) beside the current
# ones, so that both binaries run in the same session on the same machine:
#
#   bench/build_previous.sh [commit] [dir]          # default: HEAD~1 into build-bench-previous
#   ./build-bench-previous/build/bench/bench_replay ../shared/demos
#   ./build-bench/bench/bench_replay ../shared/demos
#   valgrind --tool=callgrind ./build-bench-previous/build/bench/bench_replay_once file.dem
#
# The commit's sources are exported (git archive) into dir/src; nothing in the checkout changes.
set -eu
commit=${1:-HEAD~1}
root=$(git rev-parse --show-toplevel)
dir=${2:-$root/build-bench-previous}
rm -rf "$dir/src"
mkdir -p "$dir/src"
git -C "$root" archive "$commit" | tar -x -C "$dir/src"
cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON -DVESK_TESTS=OFF
cmake --build "$dir/build" -j4 --target bench_replay bench_replay_once
echo "built $(git -C "$root" rev-parse --short "$commit") in $dir/build/bench"
