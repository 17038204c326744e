#!/usr/bin/env bash
# Sets up, builds and runs every test (unit tests headless; end-to-end tests under Xvfb).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
JOBS="${VORN_JOBS:-$(nproc)}"

"$ROOT/tools/setup.sh"
GEN=()
command -v ninja > /dev/null && GEN=(-G Ninja)
[ -f "$BUILD/CMakeCache.txt" ] && GEN=()
# The benchmarks are not tests: tools/run-bench.sh builds and runs them.
cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=OFF
cmake --build "$BUILD" --parallel "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$JOBS" "$@"
