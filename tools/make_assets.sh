#!/usr/bin/env bash
# Regenerates every committed embedded file in assets/ with our own generators:
#   level tables, default cabinet IRs, art (with a contact sheet of it in build/, and the sheet
#   of the geometry-driven art with its geometry drawn over it in tests/data/gallery), and, with --captures,
#   the 29 trained captures (offline, about half an hour on two threads); and the factory content
#   in assets/content/: the factory rigs' cabinet IRs and, with --captures, their 17 trained captures
#   (about a quarter of an hour more).
# The violin bank is not committed: the build synthesises it (tools/assets/gen_violin.cpp).
# Needs Debian's python3-numpy, python3-scipy, python3-pil and, for --captures, python3-torch.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/tools/setup.sh" --tools
PY="${VORN_ASSET_PYTHON:-/usr/bin/python3}"
OUT="$ROOT/assets"

"$PY" "$ROOT/tools/assets/gen_levels.py" "$OUT"
"$PY" "$ROOT/tools/assets/gen_irs.py" "$OUT"
"$PY" "$ROOT/tools/assets/gen_factory_irs.py" "$ROOT/assets/content/irs"
"$PY" "$ROOT/tools/assets/gen_art.py" --out "$OUT"
mkdir -p "$ROOT/build"
"$PY" "$ROOT/tools/assets/contact_sheet.py" --assets "$OUT" --out "${VORN_CONTACT_SHEET:-$ROOT/build/art_contact_sheet.png}"
if [ "${1:-}" = "--captures" ]; then
  "$PY" "$ROOT/tools/assets/train_captures.py" --out "$OUT"
  "$PY" "$ROOT/tools/assets/train_factory_captures.py" --out "$ROOT/assets/content/captures"
fi
