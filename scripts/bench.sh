#!/usr/bin/env bash
# Builds Brindle in Release (the bench preset, build-release/) and runs every benchmark in
# tests/bench, one executable per source file, printing their figures. Benchmarks measure; they assert
# nothing about timings. The exit status is not 0 when a benchmark is missing or fails.
#
#   scripts/bench.sh                  build and run them all
#   scripts/bench.sh bridge_latency   only the benchmarks named
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

dir=build-release
jobs=${BRINDLE_JOBS:-2}

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for src in tests/bench/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi

# The bridge itself and the benchmarks; the test binary is not needed here.
BRINDLE_JOBS=$jobs scripts/build.sh bench -DBUILD_TESTING=ON -- brindle "${names[@]}"

failed=0
for name in "${names[@]}"; do
    exe="$dir/tests/$name"
    echo "==== $name"
    if [ ! -x "$exe" ]; then
        echo "bench: $exe was not built (is Google Benchmark installed?)" >&2
        failed=1
        continue
    fi
    if ! "$exe"; then
        echo "bench: $name failed" >&2
        failed=1
    fi
    echo
done
exit "$failed"
