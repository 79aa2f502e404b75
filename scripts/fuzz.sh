#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ into build-fuzz/ (clang++, address and
# undefined-behaviour sanitizers over the whole tree) and runs each for a bounded time,
# starting from its committed seeds in tests/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh         60 seconds per target
#   scripts/fuzz.sh 30      30 seconds per target
#
# Fails on the first target that crashes, trips a sanitizer, leaks, hangs (10 s for one
# input) or runs out of memory; the input that did it is kept as
# build-fuzz/artifacts/<target>/crash-* (or leak-*, timeout-*, oom-*) and the log as
# build-fuzz/logs/<target>.log. Inputs found on the way go to build-fuzz/corpus/<target>/,
# never into the committed seeds. Reproduce one with: build-fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds per target]" >&2
  exit 2
fi

scripts/deps.sh --fuzz

build="$root/build-fuzz"
BRINDLE_JOBS=${BRINDLE_JOBS:-2} scripts/build.sh fuzz

# Longest input per target: a handle text, a line with its key, a few command lines.
declare -A max_len=(
  [object_handle_fuzz]=128
  [command_text_fuzz]=1024
  [request_fuzz]=1024
  [json_text_fuzz]=1024
  [command_loop_fuzz]=4096
)

# The command loop target makes its scratch directory under TMPDIR; one left by a crash
# stays inside the build folder.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

start=$SECONDS
for target in object_handle_fuzz command_text_fuzz request_fuzz json_text_fuzz command_loop_fuzz; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # Every path is absolute: the command loop target works in a scratch directory of its own.
  args=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$artifacts/" -print_final_stats=1)
  # The command loop's world keeps every picture taken, so libFuzzer's leak scan would run
  # after nearly every input and find only that; the target checks for leaks itself.
  [ "$target" = command_loop_fuzz ] && args+=(-detect_leaks=0)
  dict="$root/tests/fuzz/$target.dict"
  [ -f "$dict" ] && args+=(-dict="$dict")

  echo "fuzz: $target for ${seconds} s"
  if ! "$build/$target" "${args[@]}" "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: FAIL $target (log $log, inputs in $artifacts/)" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$log" | sed "s/^/fuzz:   /" || true
done
echo "fuzz: every target passed ($(( SECONDS - start )) s of fuzzing)"
