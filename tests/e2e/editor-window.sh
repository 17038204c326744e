#!/usr/bin/env bash
# The real application's window on a 1920 x 1080 virtual screen: xdotool finds it, xwd takes it
# and ImageMagick compares it loosely with the committed reference (the moving readouts masked);
# a click on the CAB tab, placed from the window's geometry, shows the cabinet page with its tab
# lit; DUAL MODE opens both chains and Ctrl+Z brings the single view back; a click on the PRACTICE
# tab shows the practice page, one on the EQ tab the EQ page, one on POST FX the effects rack;
# asked to quit, the application exits 0.
#   editor-window.sh <path to the VORN standalone binary>
# With VORN_E2E_WRITE_REFERENCE=1 the screenshots are written as the new references.
set -euo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/app-window.sh"
REFS="$HERE/../data/e2e"

if [ -z "${VORN_E2E_INNER:-}" ]; then
  exec env VORN_E2E_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

WORK="$(mktemp -d)"
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log" >&2; exit 1; }

# A player's machine of its own: fresh settings, no user rigs, no audio device, no network.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/state"
export XDG_RUNTIME_DIR="$WORK/run" VORN_USER_DIR="$WORK/user" VORN_OFFLINE=1 VORN_NO_CABLOG=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/VORN.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

"$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for_window
# The pointer rests off the window, as a player's would while it opens: a tooltip under the
# screen's centre would otherwise join the picture once its delay passes.
xdotool mousemove 1919 1079
sleep 1.5   # the first timer ticks and paints

# Readouts that move with time or with the machine: meters, gate bar, CPU, latency, status strip.
box() { echo "rectangle $((LEFT + $1)),$((TOP + $2)) $((LEFT + $3)),$((TOP + $4))"; }
MASK=(-fill black
  -draw "$(box 1206 5 1256 52)"
  -draw "$(box 200 14 210 58)"
  -draw "$(box 446 16 504 60)"
  -draw "$(box 96 68 174 100)"
  -draw "$(box 0 824 1280 840)")

shot() {   # shot <name>: the window as a PNG, masked
  xwd -silent -id "$WID" -out "$WORK/$1.xwd" || fail "xwd could not take the window"
  convert "xwd:$WORK/$1.xwd" "${MASK[@]}" "$WORK/$1.png"
}

same() {   # same <name>: the shot against its reference, loosely (fonts, antialiasing)
  # A loaded machine may show the page a moment late: shoot again for up to 5 s first.
  if [ -z "${VORN_E2E_WRITE_REFERENCE:-}" ] && [ -f "$REFS/$1.png" ]; then
    local tries n
    for tries in $(seq 1 10); do
      n="$(compare -metric AE -fuzz 12% "$REFS/$1.png" "$WORK/$1.png" null: 2>&1 || true)"
      n="${n%% *}"
      [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -le 4000 ] && break
      sleep 0.5
      shot "$1"
    done
  fi
  if [ -n "${VORN_E2E_WRITE_REFERENCE:-}" ]; then
    mkdir -p "$REFS" && cp "$WORK/$1.png" "$REFS/$1.png"
    return 0
  fi
  [ -f "$REFS/$1.png" ] || fail "no reference $REFS/$1.png"
  local differing
  differing="$(compare -metric AE -fuzz 12% "$REFS/$1.png" "$WORK/$1.png" null: 2>&1 || true)"
  differing="${differing%% *}"
  [[ "$differing" =~ ^[0-9]+$ ]] || fail "compare: $differing"
  echo "$1: $differing pixels differ"
  [ "$differing" -le 4000 ] || { cp "$WORK/$1.png" "/tmp/vorn-e2e-$1-actual.png"; fail "$1 differs from its reference in $differing pixels (kept /tmp/vorn-e2e-$1-actual.png)"; }
}

tab() {   # tab <x> <y>: the pointer rests on a control before it presses, as a player's does
  xdotool mousemove --window "$WID" "$1" "$2"
  sleep 0.3
  xdotool click 1
}

pixel() {   # pixel <x> <shot> <y>: the colour of a pixel of a shot as "r,g,b"
  convert "xwd:$WORK/$2.xwd" -crop "1x1+$1+$3" -depth 8 txt:- | tail -1 | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

page() {   # page <x> <y>: presses a page tab and waits until it lights; a loaded machine may drop
  # the press, and pressing the shown page's tab again changes nothing, so it presses up to 3 times
  # (the colour it is held against is taken with the pointer already resting on the tab, so a
  # hover highlight does not pass for a press)
  local unlit now attempt
  xdotool mousemove --window "$WID" "$1" "$2"
  sleep 0.3
  shot tab-before
  unlit="$(pixel $(($1 - 45)) tab-before "$2")"
  for attempt in 1 2 3; do
    xdotool click 1
    for _ in $(seq 1 10); do
      sleep 0.3
      shot tab-after
      now="$(pixel $(($1 - 45)) tab-after "$2")"
      [ "$now" != "$unlit" ] && return 0
    done
  done
  fail "the page tab at $1,$2 did not light after 3 presses ($now)"
}

# A loaded machine paints the first frame late: wait for it (a black window has a mean near 0).
for _ in $(seq 1 40); do
  shot editor-window-start
  MEAN="$(convert "$WORK/editor-window-start.png" -format '%[fx:mean]' info:)"
  awk -v m="$MEAN" 'BEGIN { exit !(m > 0.03) }' && break
  sleep 0.5
done
sleep 1   # and its first timer ticks
shot editor-window-start
same editor-window-start

# The CAB tab: canvas (236 + 2 x 112, 70), 106 x 28.
page $((LEFT + 236 + 224 + 53)) $((TOP + 84))
sleep 0.8
shot editor-window-cab
same editor-window-cab

# The lit tab differs from the unlit AMP tab it replaced.
LIT_BEFORE="$(pixel $((LEFT + 236 + 224 + 8)) editor-window-start $((TOP + 84)))"
LIT_AFTER="$(pixel $((LEFT + 236 + 224 + 8)) editor-window-cab $((TOP + 84)))"
[ "$LIT_BEFORE" != "$LIT_AFTER" ] || fail "the CAB tab did not light ($LIT_AFTER)"

# DUAL MODE (canvas 908, 70, 104 x 28) shows the view buttons, "A+B" lit at (1054, 70, 48 x 28);
# Ctrl+Z, once the click has settled into an undo step, turns dual off and hides them again.
AB_SINGLE="$(pixel $((LEFT + 1060)) editor-window-cab $((TOP + 84)))"
tab $((LEFT + 960)) $((TOP + 84))
sleep 0.8
shot editor-window-dual
AB_DUAL="$(pixel $((LEFT + 1060)) editor-window-dual $((TOP + 84)))"
[ "$AB_DUAL" != "$AB_SINGLE" ] || fail "DUAL MODE did not show the view buttons ($AB_DUAL)"
xdotool key --window "$WID" ctrl+z
sleep 0.8
shot editor-window-undone
AB_UNDONE="$(pixel $((LEFT + 1060)) editor-window-undone $((TOP + 84)))"
[ "$AB_UNDONE" = "$AB_SINGLE" ] || fail "Ctrl+Z did not bring the single view back ($AB_UNDONE, single $AB_SINGLE)"

# The PRACTICE tab: canvas (236 + 5 x 112, 70). With no audio device its readouts stand still
# (looper EMPTY, no song, the metronome off), so nothing more is masked.
page $((LEFT + 236 + 560 + 53)) $((TOP + 84))
sleep 0.8
shot editor-window-practice
same editor-window-practice

# The EQ tab: canvas (236 + 3 x 112, 70). The start rig leaves the TEN EQ off, so the page shows
# its graphic view.
page $((LEFT + 236 + 336 + 53)) $((TOP + 84))
sleep 0.8
shot editor-window-eq
same editor-window-eq

# The POST FX tab: canvas (236 + 4 x 112, 70). No audio runs, so the rack's displays stand still.
page $((LEFT + 236 + 448 + 53)) $((TOP + 84))
sleep 0.8
shot editor-window-post
same editor-window-post

quit_app
echo "editor window: PASS"
