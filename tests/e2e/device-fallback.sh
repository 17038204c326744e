#!/usr/bin/env bash
# End-to-end: the real standalone application, under Xvfb, with a dummy JACK server running and
# settings in which an earlier start without any audio server saved "no device". The application
# must open its JACK ports by itself, and asked to quit it must exit cleanly.
#   device-fallback.sh <path to the VORN standalone binary>
set -euo pipefail

APP="$1"
WORK="$(mktemp -d)"
export HOME="$WORK/home"          # never touch the real user's settings
export XDG_RUNTIME_DIR="$WORK/run"
export XDG_STATE_HOME="$WORK/state"
export VORN_USER_DIR="$WORK/user"
export JACK_DEFAULT_SERVER="vorn-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
export VORN_OFFLINE=1 VORN_NO_CABLOG=1
mkdir -p "$HOME/.config" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

JACKD_PID=""
APP_PID=""
cleanup() {
  { [ -z "$APP_PID" ] && [ -s "$WORK/app.pid" ] && APP_PID="$(cat "$WORK/app.pid")"; } || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$JACKD_PID" ] && kill "$JACKD_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What the standalone holder saves after a start that found no device: the ALSA type, no names.
cat > "$HOME/.config/VORN.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
XML

lsp() { timeout 10 jack_lsp "$@"; }
jackd --no-realtime -d dummy -r 48000 -p 1024 > "$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
for _ in $(seq 1 50); do
  lsp > /dev/null 2>&1 && break
  sleep 0.2
done
lsp > /dev/null 2>&1 || { cat "$WORK/jackd.log"; fail "jackd did not start"; }

xvfb-run -a sh -c "\"$APP\" > \"$WORK/app.log\" 2>&1 & echo \$! > \"$WORK/app.pid\"; wait \$!; echo \$? > \"$WORK/app.rc\"" &
XVFB_PID=$!

CLIENT=""
for _ in $(seq 1 300); do
  CLIENT="$(lsp 2>/dev/null | sed -n 's/^\([^:]*\):out_1$/\1/p' | grep -v '^system$' | head -n1 || true)"
  [ -n "$CLIENT" ] && break
  sleep 0.2
done
[ -n "$CLIENT" ] || { cat "$WORK/app.log"; fail "the application did not open JACK although a server runs"; }
APP_PID="$(cat "$WORK/app.pid")"
echo "application client: $CLIENT (pid $APP_PID)"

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
echo "PASS"
