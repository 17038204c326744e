#!/usr/bin/env bash
# Rewrites the gallery's reference screenshots and its contact sheet (tests/data/gallery) after
# a deliberate change of the interface's look: builds the gallery program and runs it under
# Xvfb. A picture whose pixels did not change keeps its file; each rewritten one is recompressed
# losslessly (optipng), so the repository carries as few bytes as the pictures need. Review the
# contact sheet and the changed images before committing them.
#   VORN_BUILD_DIR=<build folder> tools/regen-gallery.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VORN_BUILD_DIR:-$ROOT/build}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" --parallel "${VORN_JOBS:-$(nproc)}" --target vorn_gallery vorn_editor_gui_tests
xvfb-run -a "$BUILD/tests/vorn_gallery" --write "$ROOT/tests/data/gallery"
# The editor window's views (editor-*.png).
status=0
VORN_EDITOR_REFERENCES_OUT="$ROOT/tests/data/gallery" xvfb-run -a "$BUILD/tests/vorn_editor_gui_tests" || status=$?

# Recompress what changed: new or modified pictures only, one optipng per core.
command -v optipng >/dev/null || "$ROOT/tools/setup.sh" --tools
changed="$(git -C "$ROOT" status --porcelain -- tests/data/gallery | awk '{ print $NF }' | grep '\.png$' || true)"
if [ -n "$changed" ]; then
  (cd "$ROOT" && printf '%s\n' $changed | xargs -P "$(nproc)" -n 1 optipng -quiet -o2)
fi
exit "$status"
