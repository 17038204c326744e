#!/usr/bin/env bash
# The running application hears of a new version: a small manifest server on 127.0.0.1 names
# 9.0.0, VORN_UPDATE_URL points the application at it, and the amber update pill shows on the
# top bar within 8 s of the window (the automatic check runs 4 s after it opens). The server
# also sees the application's User-Agent line.
#   update-pill.sh <path to the VORN standalone binary>
set -euo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/app-window.sh"

if [ -z "${VORN_E2E_INNER:-}" ]; then
  exec env VORN_E2E_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

WORK="$(mktemp -d)"
APP_PID=""
SERVER_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log" >&2; exit 1; }

# The manifest server: loopback only, a free port written to a file, gone by itself after 60 s.
cat > "$WORK/server.py" <<'PY'
import http.server, json, sys, threading
work = sys.argv[1]
manifest = json.dumps({"latest": "9.0.0", "url": "https://vorn.app/download", "notes": "Faster amps"}).encode()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(work + "/requests.log", "a") as log:
            log.write(self.requestline + "\n" + str(self.headers) + "\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(manifest)))
        self.end_headers()
        self.wfile.write(manifest)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(work + "/port", "w") as f:
    f.write(str(server.server_address[1]))
threading.Timer(60, server.shutdown).start()
server.serve_forever()
PY
/usr/bin/python3 "$WORK/server.py" "$WORK" &
SERVER_PID=$!
for _ in $(seq 1 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || fail "the manifest server did not start"
PORT="$(cat "$WORK/port")"

# A player's machine of its own that has run VORN before (no What's new card in the way).
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_STATE_HOME="$WORK/state"
export XDG_RUNTIME_DIR="$WORK/run" VORN_USER_DIR="$WORK/user" VORN_NO_CABLOG=1
export VORN_UPDATE_URL="http://127.0.0.1:$PORT/version.json"
unset VORN_OFFLINE VORN_NO_UPDATE_CHECK
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$VORN_USER_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '{"whatsNewSeen": "1.76.51"}' > "$VORN_USER_DIR/ui-settings.json"

"$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for_window
SHOWN=$(date +%s%3N)

# The pill's right end on the canvas (its right edge is at x 1140): amber once it shows.
amber_at_pill() {
  xwd -silent -id "$WID" -out "$WORK/shot.xwd" 2>/dev/null || return 1
  local rgb
  rgb="$(convert "xwd:$WORK/shot.xwd" -crop "1x1+$((LEFT + 1130))+$((TOP + 84))" -depth 8 txt:- | tail -1 \
         | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/')"
  read -r R G B <<< "$rgb"
  [ "$R" -gt 200 ] && [ "$G" -gt 120 ] && [ "$G" -lt 215 ] && [ "$B" -lt 130 ]
}

amber_at_pill && fail "the pill shows before any check"
FOUND=""
while :; do
  ELAPSED=$(($(date +%s%3N) - SHOWN))
  if amber_at_pill; then FOUND="$ELAPSED"; break; fi
  [ "$ELAPSED" -gt 8000 ] && break
  sleep 0.25
done
[ -n "$FOUND" ] || { cp "$WORK/shot.xwd" /tmp/vorn-e2e-update-pill.xwd 2>/dev/null || true; fail "no update pill within 8 s"; }
echo "update pill shown $FOUND ms after the window"

grep -q "^GET /version.json" "$WORK/requests.log" || fail "no manifest request"
grep -qi "^User-Agent: VORN/1.76.51 (linux)" "$WORK/requests.log" || fail "no VORN User-Agent line: $(cat "$WORK/requests.log")"
grep -qi "^Cache-Control: no-cache" "$WORK/requests.log" || fail "no Cache-Control line"

quit_app
echo "update pill: PASS"
