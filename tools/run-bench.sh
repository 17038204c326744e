#!/usr/bin/env bash
# Sets up, builds the benchmarks and runs them: all of them, or those named (e.g. SessionBench).
# Each prints its speed as multiples of real time or against its goal.
#   tools/run-bench.sh [BenchName ...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
JOBS="${VORN_JOBS:-$(nproc)}"

"$ROOT/tools/configure.sh" -DVORN_BUILD_BENCH=ON
if [ "$#" -eq 0 ]; then
  set -- $(cd "$ROOT/bench" && ls *Bench.cpp gallery/*Bench.cpp | sed 's|^gallery/||; s/\.cpp$//')
fi
cmake --build "$BUILD" --parallel "$JOBS" --target "$@"
for bench in "$@"; do
  echo "== $bench"
  # The interface benchmarks need a display; Xvfb stands in for one.
  xvfb-run -a "$BUILD/bench/$bench"
done
