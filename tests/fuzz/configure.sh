#!/usr/bin/env bash
# Configures the fuzz project (clang, see CMakeLists.txt) in BUILD_DIR unless it already is; the
# build scripts call it first:
#   tests/fuzz/configure.sh BUILD_DIR
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="${1:?usage: configure.sh BUILD_DIR}"
mkdir -p "$BUILD"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  GEN=()
  command -v ninja > /dev/null && GEN=(-G Ninja)
  CC=clang CXX=clang++ cmake -S "$HERE" -B "$BUILD" "${GEN[@]}" > "$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; exit 1; }
fi
# The engine targets (rig apply, session restore), when the caller asks for them; once built the
# tree keeps them.
if [ "${VORN_FUZZ_ENGINE:-}" = "ON" ] && ! grep -q "^VORN_FUZZ_ENGINE:BOOL=ON" "$BUILD/CMakeCache.txt"; then
  cmake "$BUILD" -DVORN_FUZZ_ENGINE=ON > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
fi
