#!/usr/bin/env bash
# Builds Brindle and passes every test. With `--sanitize address,undefined` or
# `--sanitize thread` the whole suite runs under those sanitizers in its own build folder.
# The builds and the test runs are CMakePresets.json's: release, asan-ubsan and tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

preset=release
if [ "${1:-}" = "--sanitize" ]; then
  case "${2:?--sanitize needs a value}" in
    address,undefined | undefined,address) preset=asan-ubsan ;;
    thread) preset=tsan ;;
    *) echo "test.sh: --sanitize takes address,undefined or thread" >&2; exit 2 ;;
  esac
fi

# Warnings are held to zero by the plain build; sanitizer instrumentation makes GCC report
# false positives of its own, so the sanitizer presets do not stop on them.
scripts/build.sh "$preset"
ctest --preset "$preset"
