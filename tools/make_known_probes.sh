#!/bin/sh
# Rewrites engine/KnownProbesTable.inc from the built-in captures, with the real probe.
# Usage: tools/make_known_probes.sh [build folder]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target vorn_known_probes
"$build/vorn_known_probes" > "$root/engine/KnownProbesTable.inc.new"
mv "$root/engine/KnownProbesTable.inc.new" "$root/engine/KnownProbesTable.inc"
