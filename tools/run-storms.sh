#!/usr/bin/env bash
# Plays the parameter storm under the sanitizers: the whole engine under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the audio thread against the message thread's timers under
# ThreadSanitizer, in a build tree of their own (build-storms, or VORN_STORM_BUILD_DIR).
#   tools/run-storms.sh [ASAN_SEEDS [TSAN_SEEDS]]      (default 60 and 20)
# Each ASan seed plays about 18 s of audio and takes about 25 s; each TSan seed about 20 s, and the
# ThreadSanitizer run adds the rig-files thread test (loads, orders and syncs beside the audio
# thread) once, about 45 s.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_STORM_BUILD_DIR:-$ROOT/build-storms}"
JOBS="${VORN_JOBS:-$(nproc)}"
ASAN_SEEDS="${1:-60}"
TSAN_SEEDS="${2:-20}"

"$ROOT/tools/setup.sh"
GEN=()
command -v ninja > /dev/null && GEN=(-G Ninja)
[ -f "$BUILD/CMakeCache.txt" ] && GEN=()
cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_STORM_SANITIZERS=ON \
  -DVORN_BUILD_APP=OFF -DVORN_BUILD_BENCH=OFF -DVORN_FUZZ_TESTS=OFF
cmake --build "$BUILD" --parallel "$JOBS" --target vorn_asan_storm_tests vorn_tsan_storm_tests
VORN_STORM_SEEDS="$ASAN_SEEDS" ctest --test-dir "$BUILD" --output-on-failure -R '^asan\.ParameterStorm$'
VORN_STORM_SEEDS="$TSAN_SEEDS" ctest --test-dir "$BUILD" --output-on-failure -R '^tsan\.ParameterStorm$'
