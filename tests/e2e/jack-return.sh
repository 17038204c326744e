#!/usr/bin/env bash
# End-to-end: the real application under Xvfb on a dummy JACK server that stops and starts again,
# as a suspend or a settings change does to a player's server. While the server is gone the
# window must say so (header and status strip: NO AUDIO DEVICE, LAT --, the CPU boxes NO AUDIO);
# started again, the application's ports must come back by themselves within 10 s, connected to
# the same ports as before, the window must show the device's figures again, and audio played
# into the input must come out (the input stays unmuted); asked to quit, it exits 0.
# The window is read from screenshots: the readouts are compared with pictures of the absent
# device's texts kept in tests/data/e2e (VORN_E2E_WRITE_REFERENCE=1 writes them anew).
#   jack-return.sh <path to the VORN standalone binary>
set -euo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/app-window.sh"
REFS="$HERE/../data/e2e"

if [ -z "${VORN_E2E_INNER:-}" ]; then
  exec env VORN_E2E_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

WORK="$(mktemp -d)"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/state"
export XDG_RUNTIME_DIR="$WORK/run" VORN_USER_DIR="$WORK/user" VORN_OFFLINE=1 VORN_NO_CABLOG=1
export JACK_DEFAULT_SERVER="vorn-return-$$"   # a server of its own: parallel tests never meet it
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

JACKD_PID=""
APP_PID=""
KILLED=""
# A JACK server ended by SIGKILL keeps its slot in JACK's registry of servers (eight for the whole
# machine) until a server of the same name starts again: a server is always ended with SIGTERM,
# and one this test killed is started once more and ended cleanly before the test leaves.
stop_jackd() {
  [ -n "$JACKD_PID" ] || return 0
  kill -TERM "$JACKD_PID" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$JACKD_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$JACKD_PID" 2>/dev/null || true
  wait "$JACKD_PID" 2>/dev/null || true
  JACKD_PID=""
}
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  if [ -n "$KILLED" ] && [ -z "$JACKD_PID" ]; then
    jackd --no-realtime -d dummy -r 48000 -p 128 >> "$WORK/jackd.log" 2>&1 &
    JACKD_PID=$!
    for _ in $(seq 1 50); do
      timeout 5 jack_lsp > /dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  stop_jackd
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log" >&2; exit 1; }

# The input unmuted, as a player who has played before keeps it; no device chosen: JACK is found.
cat > "$XDG_CONFIG_HOME/VORN.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

# Every JACK client call is bounded: a hung check must fail the test rather than stall it.
lsp() { timeout 10 jack_lsp "$@"; }
start_jackd() {
  jackd --no-realtime -d dummy -r 48000 -p 128 >> "$WORK/jackd.log" 2>&1 &
  JACKD_PID=$!
  for _ in $(seq 1 50); do
    lsp > /dev/null 2>&1 && { KILLED=""; return 0; }
    sleep 0.1
  done
  cat "$WORK/jackd.log"
  fail "jackd did not start"
}
# The application's connections, one "port -> port" a line, sorted.
connections() {
  lsp -c 2>/dev/null | awk '/^[^ \t]/ { port = $0; next } { sub (/^[ \t]+/, ""); print port " -> " $0 }' \
    | grep '^VORN:' | sort || true
}

start_jackd
"$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!

for _ in $(seq 1 300); do
  BEFORE="$(connections)"
  echo "$BEFORE" | grep -q '^VORN:in_1 -> system:capture_1$' && echo "$BEFORE" | grep -q '^VORN:out_1 -> system:playback_1$' && break
  kill -0 "$APP_PID" 2>/dev/null || fail "the application stopped"
  sleep 0.2
done
echo "$BEFORE" | grep -q '^VORN:out_1 -> system:playback_1$' || fail "the application did not connect its JACK ports: $BEFORE"
echo "connected:"; echo "$BEFORE"

wait_for_window
xdotool mousemove 1919 1079   # no tooltip over the readouts

# The readouts that tell whether a device plays: the header's round trip, its CPU box and the
# right end of the status strip (the chain summary's end, CPU and LAT).
READOUTS=("latency 96 68 78 32" "cpu 446 16 58 44" "strip 900 824 380 16")
shot() {   # shot <name>: the window; then <name>-<readout>.png for each readout
  xwd -silent -id "$WID" -out "$WORK/$1.xwd" || fail "xwd could not take the window"
  local r name x y w h
  for r in "${READOUTS[@]}"; do
    read -r name x y w h <<< "$r"
    convert "xwd:$WORK/$1.xwd" -crop "${w}x${h}+$((LEFT + x))+$((TOP + y))" +repage "$WORK/$1-$name.png"
  done
}
differing() {   # differing <a.png> <b.png>: pixels that differ, loosely (antialiasing)
  local n
  n="$(compare -metric AE -fuzz 12% "$1" "$2" null: 2>&1 || true)"
  n="${n%% *}"
  [[ "$n" =~ ^[0-9]+$ ]] || fail "compare: $n"
  echo "$n"
}
absent_shown() {   # absent_shown <shot>: every readout looks as its absent-device picture
  local r name
  for r in "${READOUTS[@]}"; do
    read -r name _ <<< "$r"
    [ "$(differing "$REFS/jack-absent-$name.png" "$WORK/$1-$name.png")" -le 12 ] || return 1
  done
}

figures_shown() {   # figures_shown <shot>: no readout looks as its absent-device picture
  local r name n
  for r in "${READOUTS[@]}"; do
    read -r name _ <<< "$r"
    [ -f "$REFS/jack-absent-$name.png" ] || fail "no reference $REFS/jack-absent-$name.png"
    n="$(differing "$REFS/jack-absent-$name.png" "$WORK/$1-$name.png")"
    [ "$n" -gt 40 ] || { echo "the $name readout looks absent ($n pixels differ)"; return 1; }
  done
}
# Waits up to 10 s for the device's figures (a loaded machine paints the first ticks late).
wait_for_figures() {   # wait_for_figures <shot> <what>
  [ -n "${VORN_E2E_WRITE_REFERENCE:-}" ] && { sleep 2; return 0; }
  local why=""
  for _ in $(seq 1 40); do
    shot "$1"
    why="$(figures_shown "$1")" && return 0
    sleep 0.25
  done
  fail "$2: $why"
}

# Playing: the figures are there, so no readout looks absent.
wait_for_figures playing "the device plays but the window reads no device"

# The server stops, by a clean stop and then by a crash, and starts again each time.
for SIGNAL in TERM KILL; do
  echo "--- jackd stopped with SIG$SIGNAL"
  sleep 2   # the player plays a while first
  [ "$SIGNAL" = KILL ] && KILLED=1
  kill -"$SIGNAL" "$JACKD_PID"
  wait "$JACKD_PID" 2>/dev/null || true
  JACKD_PID=""
  GONE=$SECONDS
  if [ -n "${VORN_E2E_WRITE_REFERENCE:-}" ]; then
    sleep 2
    shot gone
    mkdir -p "$REFS"
    for r in "${READOUTS[@]}"; do
      read -r name _ <<< "$r"
      cp "$WORK/gone-$name.png" "$REFS/jack-absent-$name.png"
    done
  else
    seen=""
    for _ in $(seq 1 20); do
      shot gone
      absent_shown gone && { seen=1; break; }
      sleep 0.25
    done
    if [ -z "$seen" ]; then
      for r in "${READOUTS[@]}"; do
        read -r name _ <<< "$r"
        cp "$WORK/gone-$name.png" "/tmp/vorn-e2e-jack-absent-$name-actual.png"
      done
      fail "5 s after the server stopped the window does not read NO AUDIO DEVICE / LAT -- (kept /tmp/vorn-e2e-jack-absent-*-actual.png)"
    fi
    echo "absent shown $((SECONDS - GONE)) s after the server stopped"
  fi
  sleep 2   # a few of the application's attempts while nothing answers
  kill -0 "$APP_PID" 2>/dev/null || fail "the application stopped while the server was gone"

  # The server starts again: the same connections within 10 s, by themselves.
  start_jackd
  BACK=$SECONDS
  AFTER=""
  while [ $((SECONDS - BACK)) -le 10 ]; do
    AFTER="$(connections)"
    [ "$AFTER" = "$BEFORE" ] && break
    sleep 0.2
  done
  [ "$AFTER" = "$BEFORE" ] || { lsp -c >&2 || true; cat "$WORK/app.log" >&2; }
  [ "$AFTER" = "$BEFORE" ] || fail "10 s after the server came back the application's connections are
  $AFTER
  instead of
  $BEFORE"
  echo "connected again $((SECONDS - BACK)) s after the server came back"

  # The figures are back.
  wait_for_figures back "the device is back but the window still reads no device"
done

# Sound goes through again, the input unmuted as before: a tone in, the amp's sound out.
python3 - "$WORK/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 220 * i / 48000))) for i in range(48000 * 2)))
PY
timeout 30 jack-record -n 1 -p "VORN:out_1" -t 2 "$WORK/out.wav" > "$WORK/record.log" 2>&1 &
REC_PID=$!
sleep 0.3
JACK_PLAY_CONNECT_TO="VORN:in_%d" timeout 30 jack-play "$WORK/tone.wav" > "$WORK/play.log" 2>&1 || true
wait "$REC_PID" || { cat "$WORK/record.log"; fail "jack-record failed"; }
LEVEL="$(/usr/bin/python3 "$HERE/wavlevel.py" "$WORK/out.wav" | awk '{ print $2 }')"
echo "output after the return: $LEVEL dBFS"
python3 -c "import sys; sys.exit(0 if float('$LEVEL') > -50 else 1)" || fail "silence at the output after the return ($LEVEL dBFS)"

quit_app
stop_jackd
echo "PASS"
