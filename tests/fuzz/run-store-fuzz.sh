#!/usr/bin/env bash
# Builds the store fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in BUILD_DIR,
# kept there between runs, and fuzzes one reader with the given libFuzzer options:
#   tests/fuzz/run-store-fuzz.sh BUILD_DIR --build-only
#   tests/fuzz/run-store-fuzz.sh BUILD_DIR READER [--no-build] [--fresh] [libFuzzer options ...]
# READER is text, files, extract, settings, terms, session (a session chunk through the reader),
# rig-apply (a rig file applied to a whole processor, target vorn_fuzz_rig_apply) or
# session-restore (a session chunk restored into that processor, vorn_fuzz_session_restore).
# Seeds come from tests/data/store-fuzz/READER (the session's for both session targets; every
# earlier finding among them); inputs that add coverage collect in BUILD_DIR/corpus-READER
# (with --fresh, in an emptied BUILD_DIR/corpus-fresh-READER instead); findings are written to
# BUILD_DIR/findings-READER/. See README.md.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${1:?usage: run-store-fuzz.sh BUILD_DIR READER|--build-only [--no-build] [--fresh] [libFuzzer options]}"
READER="${2:?name a reader: text, files, extract, settings, terms, session, rig-apply or session-restore}"
shift 2
JOBS="${VORN_JOBS:-2}"
TARGETS=(vorn_fuzz_store_text vorn_fuzz_store_files vorn_fuzz_store_extract vorn_fuzz_store_settings vorn_fuzz_store_terms
  vorn_fuzz_session_reader)
TARGET="vorn_fuzz_store_$READER"
DICT="$HERE/store.dict"
# The session reader and restore share their seeds (tests/data/store-fuzz/session) and dictionary;
# the reader's inflation bound is 16 MiB, so an allocation past 64 MiB is a finding there.
SEED_NAME="$READER"
EXTRA=()
# The engine targets carry one processor from input to input, so libFuzzer's leak check after
# every input that allocated more than it freed (nearly all of them) walked the whole processor's
# memory each time, most of an input's time: they check for leaks themselves every thousand
# inputs (EngineFuzzer.h), and LeakSanitizer checks again when the fuzzer exits.
# An input slower than this is a hang. The pasted-text reader's long-text seeds inflate to 8 MB,
# read, coded and read again by each input: 4 s under the sanitizers, their mutants up to 20 s on
# a loaded machine, in time linear in their length (a reader quadratic in them takes minutes).
TIMEOUT=10
[ "$READER" = text ] && TIMEOUT=30
# The engine targets also choose their next input by the plain schedule (-entropic=0): every input
# runs the whole processor and touches some 18,000 coverage features, and the entropic schedule's
# bookkeeping for each of them (a search of its list of rarest features) cost the rig apply more
# than the input itself: 36 to 63 inputs a second in a fresh 20 s run, 164 to 167 without it.
ENGINE=(-detect_leaks=0 -entropic=0)
case "$READER" in
  rig-apply) TARGET=vorn_fuzz_rig_apply; DICT="$HERE/rig.dict"; EXTRA=("${ENGINE[@]}") ;;
  session) TARGET=vorn_fuzz_session_reader; DICT="$HERE/session.dict"; EXTRA=(-malloc_limit_mb=64) ;;
  session-restore) TARGET=vorn_fuzz_session_restore; DICT="$HERE/session.dict"; SEED_NAME=session; EXTRA=("${ENGINE[@]}") ;;
esac

BUILD_NOW=1
if [ "${1:-}" = "--no-build" ]; then
  BUILD_NOW=0
  shift
fi
if [ "$READER" = "--build-only" ] || [ "$BUILD_NOW" = 1 ]; then
  "$HERE/configure.sh" "$BUILD"
  # The rig apply and the session restore need the engine in the fuzz tree; once asked for, the
  # tree keeps it.
  if [ "$READER" = "rig-apply" ] || [ "$READER" = "session-restore" ]; then
    cmake "$BUILD" -DVORN_FUZZ_ENGINE=ON > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
  fi
  if grep -q "^VORN_FUZZ_ENGINE:BOOL=ON" "$BUILD/CMakeCache.txt"; then
    TARGETS+=(vorn_fuzz_rig_apply vorn_fuzz_session_restore)
  fi
  if [ "$READER" = "--build-only" ]; then
    cmake --build "$BUILD" --parallel "$JOBS" --target "${TARGETS[@]}"
    exit 0
  fi
  cmake --build "$BUILD" --parallel "$JOBS" --target "$TARGET"
fi

CORPUS="$BUILD/corpus-$READER"
FRESH=0
if [ "${1:-}" = "--fresh" ]; then
  CORPUS="$BUILD/corpus-fresh-$READER"
  rm -rf "$CORPUS"
  FRESH=1
  shift
fi
SEEDS=("$ROOT/tests/data/store-fuzz/$SEED_NAME")
# The minimised corpus of the last long run (tests/data/fuzz-corpus/READER, -merge=1): where a long
# run starts; a fresh run (CI's 20 s) starts from the seeds alone.
KEPT="$ROOT/tests/data/fuzz-corpus/$READER"
[ "$FRESH" = 0 ] && [ -d "$KEPT" ] && SEEDS+=("$KEPT")
mkdir -p "$CORPUS" "$BUILD/findings-$READER"
. "$HERE/fuzz-common.sh"
export VORN_FUZZ_INPUT_DIR="$(fuzz_sandbox_dir "$BUILD" "inputs-$READER")"
rm -rf "$VORN_FUZZ_INPUT_DIR"
mkdir -p "$VORN_FUZZ_INPUT_DIR"

# An input slower than -timeout counts as a hang, an allocation above -malloc_limit_mb (the
# resident limit by default) as a finding too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# The JSON readers' long-text seeds (2 MB, made here) are longer than the fuzzer's inputs may
# grow (-max_len), which would cut them: each is read whole once before the fuzzing starts.
if [ "$READER" = settings ] || [ "$READER" = terms ]; then
  LONG="$BUILD/long-seeds"
  python3 "$HERE/make-long-text-seeds.py" json "$LONG"
  "$BUILD/$TARGET" -timeout=10 -rss_limit_mb=2048 "$LONG/$([ "$READER" = terms ] && echo capture || echo settings)-of-2mb-escapes"
fi

run_fuzzer_with_rate "$BUILD/fuzz-$READER.log" "$BUILD/$TARGET" -dict="$DICT" -artifact_prefix="$BUILD/findings-$READER/" \
  -timeout="$TIMEOUT" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "${EXTRA[@]}" "$@" "$CORPUS" "${SEEDS[@]}"
