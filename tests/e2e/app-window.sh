# Sourced by the end-to-end scripts that drive the application's window; they define APP_PID and
# fail() before calling these.

# Waits up to 30 s for the visible "VORN" window: sets WID, the window's geometry (X, Y, WIDTH,
# HEIGHT) and LEFT/TOP, where the 1280 x 840 canvas starts inside it at scale 1.
wait_for_window() {
  WID=""
  for _ in $(seq 1 300); do
    WID="$(xdotool search --onlyvisible --name '^VORN$' 2>/dev/null | head -1 || true)"
    [ -n "$WID" ] && break
    kill -0 "$APP_PID" 2>/dev/null || fail "the application stopped before its window showed"
    sleep 0.1
  done
  [ -n "$WID" ] || fail "no VORN window"
  eval "$(xdotool getwindowgeometry --shell "$WID")"   # X, Y, WIDTH, HEIGHT
  [ "$WIDTH" -ge 1280 ] && [ "$HEIGHT" -ge 840 ] || fail "window ${WIDTH}x${HEIGHT}, expected the canvas at full size"
  # The editor fills the window inside its border and below its title bar.
  LEFT=$(((WIDTH - 1280) / 2))
  TOP=$((HEIGHT - 840 - LEFT))
}

# Asks the application to quit and fails unless it exits 0.
quit_app() {
  kill -INT "$APP_PID"
  local rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" = "0" ] || fail "the application exited with $rc"
}
