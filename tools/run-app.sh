#!/usr/bin/env bash
# Sets up, builds and starts the VORN standalone application.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
JOBS="${VORN_JOBS:-$(nproc)}"

# The factory captures and IRs straight from the source tree, unless the caller names other content.
export VORN_CONTENT_DIR="${VORN_CONTENT_DIR:-$ROOT/assets/content}"

"$ROOT/tools/configure.sh"
cmake --build "$BUILD" --parallel "$JOBS" --target VORN_Standalone
exec "$BUILD/VORN_artefacts/Release/Standalone/VORN" "$@"
