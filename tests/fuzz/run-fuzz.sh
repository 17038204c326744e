#!/usr/bin/env bash
# Builds the capture-loader fuzz target (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# BUILD_DIR, kept there between runs, and fuzzes it with the given libFuzzer options:
#   tests/fuzz/run-fuzz.sh BUILD_DIR [--no-build] [--fresh] [libFuzzer options ...]
#   tests/fuzz/run-fuzz.sh BUILD_DIR --build-only     (every fuzz target, the store's too)
# Inputs that add coverage collect in BUILD_DIR/corpus (with --fresh, in an emptied
# BUILD_DIR/corpus-fresh instead, so that a short run takes the same time every time); findings
# are written to BUILD_DIR/findings/. See README.md.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:?usage: run-fuzz.sh BUILD_DIR [--fresh] [libFuzzer options]}"
shift
BUILD_ONLY=0
BUILD_NOW=1
case "${1:-}" in
  --build-only) BUILD_ONLY=1; shift ;;
  --no-build) BUILD_NOW=0; shift ;;
esac
CORPUS="$BUILD/corpus"
FRESH=0
if [ "${1:-}" = "--fresh" ]; then
  CORPUS="$BUILD/corpus-fresh"
  rm -rf "$CORPUS"
  FRESH=1
  shift
fi
JOBS="${VORN_JOBS:-2}"

if [ "$BUILD_NOW" = 1 ]; then
  "$HERE/configure.sh" "$BUILD"
  if [ "$BUILD_ONLY" = 1 ]; then
    cmake --build "$BUILD" --parallel "$JOBS"
    exit 0
  fi
  cmake --build "$BUILD" --parallel "$JOBS" --target vorn_fuzz_capture
fi

# Seeds: the conformance captures, every earlier finding, and small copies of the captures with
# their weight lists cut to eight numbers, so that most mutations land on the header and config
# rather than on tens of thousands of weights.
python3 - "$ROOT/tests/data/nam/models" "$BUILD/seeds" << 'PY'
import json, os, sys
src, dst = sys.argv[1:]
os.makedirs(dst, exist_ok=True)
def cut(node):
    if isinstance(node, dict):
        return {k: (v[:8] if k == "weights" and isinstance(v, list) else cut(v)) for k, v in node.items()}
    if isinstance(node, list):
        return [cut(x) for x in node]
    return node
for name in sorted(os.listdir(src)):
    if name.endswith(".nam"):
        with open(os.path.join(src, name), encoding="utf-8") as fh:
            doc = json.load(fh)
        with open(os.path.join(dst, "config-" + name), "w", encoding="utf-8") as fh:
            json.dump(cut(doc), fh, separators=(",", ":"))
PY
SEEDS=("$ROOT/tests/data/nam/models" "$BUILD/seeds")
[ -d "$ROOT/tests/data/nam-fuzz" ] && SEEDS+=("$ROOT/tests/data/nam-fuzz")
# The minimised corpus of the last long run (-merge=1): where a long run starts; a fresh run
# (CI's 20 s) starts from the seeds alone.
[ "$FRESH" = 0 ] && [ -d "$ROOT/tests/data/fuzz-corpus/capture" ] && SEEDS+=("$ROOT/tests/data/fuzz-corpus/capture")
mkdir -p "$CORPUS" "$BUILD/findings"
. "$HERE/fuzz-common.sh"
export VORN_FUZZ_INPUT_DIR="$(fuzz_sandbox_dir "$BUILD" inputs)"
rm -rf "$VORN_FUZZ_INPUT_DIR"

# A load that takes longer than -timeout counts as a hang; an allocation above -malloc_limit_mb
# (the resident limit by default) as a finding too. Leaks: the slot keeps the models it built for
# the next load of the same file, so nearly every input that loads allocates more than it frees,
# and libFuzzer's check then ran the input again and walked the heap (85 inputs a second in a
# fresh 20 s run, 157 without): the target asks LeakSanitizer itself every thousand inputs
# (PeriodicLeakCheck.h), and LeakSanitizer checks again at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
run_fuzzer_with_rate "$BUILD/fuzz-capture.log" "$BUILD/vorn_fuzz_capture" -dict="$HERE/nam.dict" -artifact_prefix="$BUILD/findings/" \
  -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -detect_leaks=0 "$@" "$CORPUS" "${SEEDS[@]}"
