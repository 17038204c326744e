#!/usr/bin/env bash
# End-to-end: the real standalone application, under Xvfb, against a dummy JACK server.
# A played DI (plucked strings) goes into the application's input and must come back through
# the amp: processed, not silent, finite and without a dropout; the application keeps running
# (timers, deferred updates) for 30 s in all, its built-in captures must have left no file
# behind, and asked to quit it must exit cleanly.
set -euo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d)"
export HOME="$WORK/home"          # never touch the real user's settings
export XDG_RUNTIME_DIR="$WORK/run"
export JACK_DEFAULT_SERVER="vorn-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
export VORN_OFFLINE=1                 # the automatic update check stays off the network
mkdir -p "$HOME/.config" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

JACKD_PID=""
APP_PID=""
cleanup() {
  # A failure before the ports opened has not read the pid yet: the application must go too, or
  # the wait below would hold the test until its time-out.
  { [ -z "$APP_PID" ] && [ -s "$WORK/app.pid" ] && APP_PID="$(cat "$WORK/app.pid")"; } || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The standalone holder mutes its input until told otherwise (feedback guard).
cat > "$HOME/.config/VORN.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# A period of 1024 frames: the dummy server runs without real-time priority here, and with short
# periods a loaded machine drops frames between the player, the application and the recorder.
# Every JACK client call is bounded: on a loaded machine a client can hang on a server that is
# still starting, and a hung check must fail the test rather than stall it.
lsp() { timeout 10 jack_lsp "$@"; }

jackd --no-realtime -d dummy -r 48000 -p 1024 > "$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
for _ in $(seq 1 50); do
  lsp > /dev/null 2>&1 && break
  sleep 0.2
done
lsp > /dev/null 2>&1 || { cat "$WORK/jackd.log"; fail "jackd did not start"; }

# 2.5 s of plucked strings, ringing into each other.
/usr/bin/python3 "$HERE/dicheck.py" make "$WORK/in.wav"

xvfb-run -a sh -c "\"$APP\" > \"$WORK/app.log\" 2>&1 & echo \$! > \"$WORK/app.pid\"; wait \$!; echo \$? > \"$WORK/app.rc\"" &
XVFB_PID=$!

# Up to a minute: on a loaded machine the two chains' start-up (captures, cabinets) takes a while.
CLIENT=""
for _ in $(seq 1 300); do
  CLIENT="$(lsp 2>/dev/null | sed -n 's/^\([^:]*\):out_1$/\1/p' | grep -v '^system$' | head -n1 || true)"
  [ -n "$CLIENT" ] && lsp 2>/dev/null | grep -q "^$CLIENT:in_1$" && break
  CLIENT=""
  sleep 0.2
done
[ -n "$CLIENT" ] || { cat "$WORK/app.log"; fail "the application did not open its JACK ports"; }
APP_PID="$(cat "$WORK/app.pid")"
STARTED=$SECONDS
echo "application client: $CLIENT (pid $APP_PID)"

# The ports open before the holder has prepared the processor and started its audio callback;
# the event log's first state line (a second after start-up) says the processor is prepared
# (the window may reopen the device once for its buffer default, so any preparation counts).
CABLOG="$HOME/.local/state/VORN/VORN-cab.log"
for _ in $(seq 1 300); do
  grep -q "prepareToPlay#[1-9]" "$CABLOG" 2> /dev/null && break
  sleep 0.2
done
grep -q "prepareToPlay#[1-9]" "$CABLOG" 2> /dev/null || { cat "$WORK/app.log"; fail "the application never prepared its processor"; }
sleep 1

timeout 60 jack-record -n 1 -p "$CLIENT:out_1" -t 4 "$WORK/out.wav" > "$WORK/record.log" 2>&1 &
REC_PID=$!
sleep 0.5
JACK_PLAY_CONNECT_TO="$CLIENT:in_%d" timeout 60 jack-play "$WORK/in.wav" > "$WORK/play.log" 2>&1
wait "$REC_PID" || { cat "$WORK/record.log"; fail "jack-record failed"; }

/usr/bin/python3 "$HERE/dicheck.py" check "$WORK/in.wav" "$WORK/out.wav" || fail "the recording is not the processed DI"

# Both chains wrote their built-in captures to the private folder, loaded and removed them; the
# default cabinet's two IRs, once a rig keeps that cabinet, stay there, reused from run to run.
BUILTIN="$XDG_RUNTIME_DIR/VORN/VORN-builtin"
[ -d "$BUILTIN" ] || fail "the built-in captures were not written to $BUILTIN"
[ -z "$(find "$BUILTIN" -maxdepth 1 -name '*.nam')" ] || { ls -l "$BUILTIN"; fail "capture files were left in $BUILTIN"; }

# Keep it running for 30 s in all: the 66 ms timer and the deferred updates keep working.
while [ $((SECONDS - STARTED)) -lt 30 ]; do
  kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/app.log"; fail "the application stopped by itself"; }
  sleep 1
done

# Ask the application to quit the way a terminal does (SIGINT) and expect a clean exit.
kill -INT "$APP_PID"
for _ in $(seq 1 100); do
  [ -f "$WORK/app.rc" ] && break
  sleep 0.2
done
[ -f "$WORK/app.rc" ] || fail "the application did not quit"
RC="$(cat "$WORK/app.rc")"
APP_PID=""
wait "$XVFB_PID" 2>/dev/null || true
[ "$RC" = "0" ] || { cat "$WORK/app.log"; fail "the application exited with $RC"; }
grep -q 'name="audioSetup"' "$HOME/.config/VORN.settings" || fail "the application did not save its settings on quit"
echo "PASS"
