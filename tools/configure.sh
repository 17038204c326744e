#!/usr/bin/env bash
# Installs what building needs (tools/setup.sh) and configures the release build tree
# ($VORN_BUILD_DIR, else build/) with Ninja when it is there, passing on any extra CMake options.
#   tools/configure.sh [-DOPTION=VALUE ...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"

"$ROOT/tools/setup.sh"
GEN=()
command -v ninja > /dev/null && GEN=(-G Ninja)
[ -f "$BUILD/CMakeCache.txt" ] && GEN=()
cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
