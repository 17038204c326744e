#!/usr/bin/env bash
# Sets up, builds and runs every test (unit tests headless; end-to-end tests under Xvfb).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
JOBS="${VORN_JOBS:-$(nproc)}"

# The benchmarks are not tests: tools/run-bench.sh builds and runs them.
"$ROOT/tools/configure.sh" -DVORN_BUILD_BENCH=OFF
cmake --build "$BUILD" --parallel "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$JOBS" "$@"
