#!/usr/bin/env bash
# Builds Brindle and passes every test. With `--sanitize address,undefined` or
# `--sanitize thread` the whole suite runs under those sanitizers in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then sanitize="${2:?--sanitize needs a value}"; fi

if [ -n "$sanitize" ]; then
  dir="build-${sanitize//,/-}"
  # Warnings are held to zero by the plain build; sanitizer instrumentation makes GCC report
  # false positives of its own, so they do not stop these builds.
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_SANITIZE="$sanitize" -DBRINDLE_WERROR=OFF
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
else
  dir="build"
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
