#!/usr/bin/env bash
# End-to-end: one running application per user. Real processes, each under its own Xvfb, sharing
# one fresh home and private folder:
#   1. the first launch, naming an IR, opens its window, listens on the instance socket and, once
#      its editor exists, loads the IR on the cabinet;
#   2. a second launch naming a rig file (a path with a space) hands it over and exits 0 quickly,
#      without a window; the first keeps running (and, with VORN_E2E_EXPECT_IMPORT=1, imports the
#      rig into "$VORN_USER_DIR/Rigs");
#   2b. a launch naming a capture and another IR hands them over the same way: one instance stays,
#      the capture lands on the amp and the IR on the cabinet (the cab log's events tell);
#   3. the first is killed (kill -9), leaving its socket file behind;
#   4. a third launch, with no file, starts and takes the socket over;
#   5. a fourth launch with a rig file is handed to the third and exits 0;
#   6. the third, asked to quit, exits 0 and removes its socket.
set -euo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
FIXTURE="$HERE/../data/e2e/E2E Handover Rig.vornrig"
CAPTURE_FIXTURE="$HERE/../data/nam/page/Clean Amp.nam"
IR_FIXTURE="$HERE/../data/session/python-cab.wav"
WORK="$(mktemp -d)"
export HOME="$WORK/home"          # never touch the real user's settings
export XDG_RUNTIME_DIR="$WORK/run"
export XDG_CONFIG_HOME="$WORK/config"
export VORN_USER_DIR="$WORK/user"
export XDG_STATE_HOME="$WORK/state"   # the cab log
export VORN_OFFLINE=1
mkdir -p "$HOME/.config" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$VORN_USER_DIR" "$WORK/My Rigs"
chmod 700 "$XDG_RUNTIME_DIR"
SOCK="$XDG_RUNTIME_DIR/VORN/instance.sock"
RIG="$WORK/My Rigs/E2E Handover Rig.vornrig"
cp "$FIXTURE" "$RIG"
FIRST_IR="$WORK/My Rigs/First Room.wav"
SECOND_IR="$WORK/My Rigs/Second Room.WAV"
CAPTURE="$WORK/My Rigs/Clean Amp.nam"
cp "$IR_FIXTURE" "$FIRST_IR"
cp "$IR_FIXTURE" "$SECOND_IR"
cp "$CAPTURE_FIXTURE" "$CAPTURE"
CABLOG="$XDG_STATE_HOME/VORN/VORN-cab.log"

PIDS=()
cleanup() {
  # Our applications first; each xvfb-run then ends with its application and stops its server.
  for tag in first second opener third fourth; do
    [ -f "$WORK/$tag.pid" ] && [ ! -f "$WORK/$tag.rc" ] && kill -9 "$(cat "$WORK/$tag.pid")" 2>/dev/null || true
  done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for tag in first second opener third fourth; do
    [ -f "$WORK/$tag.log" ] && { echo "--- $tag.log" >&2; tail -n 30 "$WORK/$tag.log" >&2; }
  done
  [ -f "$CABLOG" ] && { echo "--- cab log events" >&2; grep -F "EVENT" "$CABLOG" | tail -n 20 >&2; }
  exit 1
}

# launch TAG [ARGS...]: the application under its own Xvfb; TAG.pid holds its pid, TAG.rc its
# exit code once it ends, TAG.log its output.
launch() {
  local tag="$1"; shift
  xvfb-run -a sh -c '
    tag="$1"; shift
    "$@" > "$tag.log" 2>&1 &
    echo $! > "$tag.pid"
    wait $!
    echo $? > "$tag.rc"' launcher "$WORK/$tag" "$APP" "$@" > /dev/null 2>&1 &
  PIDS+=($!)
}

# wait_for SECONDS CONDITION...: polls the condition five times a second.
wait_for() {
  local limit=$(( $1 * 5 )); shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}

alive() { [ -f "$WORK/$1.pid" ] && [ ! -f "$WORK/$1.rc" ] && kill -0 "$(cat "$WORK/$1.pid")" 2>/dev/null; }
ended() { [ -s "$WORK/$1.rc" ]; }
# Somebody accepts connections on the socket (an empty connection delivers nothing).
listening() { /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$SOCK" 2>/dev/null; }
imported() { [ -d "$VORN_USER_DIR/Rigs" ] && grep -rlqF "E2E Handover Rig" "$VORN_USER_DIR/Rigs"; }
# logged TEXT: an event line of the cab log ends with TEXT (the log is written once a second).
logged() { [ -f "$CABLOG" ] && grep -qE "EVENT $1\$" "$CABLOG"; }
# How many of this test's launches are running.
instances() {
  local n=0 tag
  for tag in first second opener third fourth; do
    alive "$tag" && n=$((n + 1))
  done
  echo "$n"
}

# handed_over TAG LISTENER [FILES...]: a launch naming the files (the rig file when none are
# given), which must end with 0 well before a window could have been built, leaving the listening
# instance running.
handed_over() {
  local tag="$1" listener="$2"; shift 2
  [ $# -gt 0 ] || set -- "$RIG"
  launch "$tag" "$@"
  wait_for 30 ended "$tag" || fail "the $tag launch, naming $*, did not exit"
  [ "$(cat "$WORK/$tag.rc")" = "0" ] || fail "the $tag launch exited with $(cat "$WORK/$tag.rc")"
  alive "$listener" || fail "the $listener instance stopped when the $tag launch handed its file over"
}

# 1. The first instance listens, and opens the IR it was launched with once its editor exists.
launch first "$FIRST_IR"
wait_for 90 listening || fail "the first instance never listened on its socket"
alive first || fail "the first instance stopped"
wait_for 30 logged "IR load mic [12]: First Room\.wav ok" || fail "the first instance did not load the IR it was launched with"

# 2. A rig file opened with the application goes to the first instance.
handed_over second first
if [ "${VORN_E2E_EXPECT_IMPORT:-0}" = "1" ]; then
  wait_for 15 imported || fail "the first instance did not import the handed-over rig into $VORN_USER_DIR/Rigs"
fi

# 2b. A capture and an IR named together: handed over, the capture to the amp, the IR to the
#     cabinet, and still one instance.
handed_over opener first "$CAPTURE" "$SECOND_IR"
[ "$(instances)" = "1" ] || fail "$(instances) instances run after a capture and an IR were opened"
wait_for 15 logged "CAPTURE load \(amp\): Clean Amp\.nam ok" || fail "the capture did not land on the amp"
wait_for 15 logged "IR load mic [12]: Second Room\.WAV ok" || fail "the IR did not land on the cabinet"

# 3. Killed without a chance to clean up: its socket file stays.
kill -9 "$(cat "$WORK/first.pid")"
wait_for 20 ended first || fail "the first instance did not die"
[ -S "$SOCK" ] || fail "kill -9 should have left the socket file behind"
! listening || fail "nobody should answer on the dead instance's socket"

# 4. A plain launch finds nobody answering, starts and takes the socket over.
launch third
wait_for 90 listening || fail "the third instance did not take the stale socket over"
alive third || fail "the third instance stopped"

# 5. The new listener takes the next rig file.
handed_over fourth third

# 6. Asked to quit the way a terminal does, it exits cleanly and takes its socket with it.
kill -INT "$(cat "$WORK/third.pid")"
wait_for 30 ended third || fail "the third instance did not quit"
[ "$(cat "$WORK/third.rc")" = "0" ] || fail "the third instance exited with $(cat "$WORK/third.rc")"
[ ! -e "$SOCK" ] || fail "the socket was left behind by an instance that quit"
echo "PASS"
