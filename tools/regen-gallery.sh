#!/usr/bin/env bash
# Rewrites the gallery's reference screenshots and its contact sheet (tests/data/gallery) after
# a deliberate change of the interface's look: builds the gallery program and runs it under
# Xvfb. Review the contact sheet and the changed images before committing them.
#   VORN_BUILD_DIR=<build folder> tools/regen-gallery.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" --parallel "${VORN_JOBS:-$(nproc)}" --target vorn_gallery vorn_editor_gui_tests
xvfb-run -a "$BUILD/tests/vorn_gallery" --write "$ROOT/tests/data/gallery"
# The editor window's views (editor-*.png).
VORN_EDITOR_REFERENCES_OUT="$ROOT/tests/data/gallery" xvfb-run -a "$BUILD/tests/vorn_editor_gui_tests"

