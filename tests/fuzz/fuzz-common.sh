# Shared by run-fuzz.sh and run-store-fuzz.sh (sourced, not run).

# The folder the fuzzers' sandboxes and input files go in for BUILD_DIR and one target: in memory
# (/dev/shm) where there is one, else in the build tree. Readers that save files sync each one to
# disk, and on a disk that sync is most of an input's time (a few inputs a second under load).
# One folder per build tree, so two trees fuzzing at once keep apart.
fuzz_sandbox_dir() {
  local build name key
  build="$(cd "$1" && pwd)"
  name="$2"
  if [ -z "${VORN_FUZZ_ON_DISK:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    key="$(printf '%s' "$build" | cksum | cut -d' ' -f1)"
    echo "/dev/shm/vorn-fuzz-$(id -u)-$key/$name"
  else
    echo "$build/$name"
  fi
}

# Runs the fuzzer (all arguments), its output also kept in LOG, then prints the rate it ran at:
# libFuzzer's final count and time, or its last status line when it stopped otherwise (a fork
# run, a finding). Keeps the fuzzer's exit status.
run_fuzzer_with_rate() {
  local log="$1" status
  shift
  set +e
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  python3 - "$log" << 'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
stats = dict(re.findall(r"^stat::(\w+):\s+(\d+)", text, re.M))
done = re.findall(r"^Done (\d+) runs in (\d+) second", text, re.M)
status = re.findall(r"^#(\d+)\s.*?exec/s: (\d+)", text, re.M)
forked = re.findall(r"^#(\d+): .*?exec/s (\d+) .*?time: (\d+)s", text, re.M)   # -fork's lines
if "average_exec_per_sec" in stats:
    print("exec rate: %s inputs a second (execs_per_sec; %s inputs)" % (stats["average_exec_per_sec"],
          stats.get("number_of_executed_units", "?")))
elif done:
    runs, secs = map(int, done[-1])
    print("exec rate: %d inputs a second (%d inputs in %d s)" % (runs // max(secs, 1), runs, secs))
elif forked:
    runs, _, secs = map(int, forked[-1])
    print("exec rate: %d inputs a second (%d inputs in %d s, all processes)" % (runs // max(secs, 1), runs, secs))
elif status:
    print("exec rate: %s inputs a second (last status, %s inputs)" % (status[-1][1], status[-1][0]))
else:
    print("exec rate: not reported (no status line)")
PY
  return "$status"
}
