#!/usr/bin/env bash
# Builds Brindle and runs the download benchmark: WPD and PTP downloads from virtual cameras
# beside `cp` of the same bytes, with speed and peak memory. Options go to the benchmark:
#   scripts/bench-downloads.sh [--dir DIR] [--runs N] [--wpd-mib N] [--ptp-mib N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/tests/download_bench "$@"
