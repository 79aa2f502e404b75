#!/usr/bin/env bash
# Builds Brindle and shows the road of a picture on the built-in virtual cameras: the example
# host starts the bridge, connects each camera, fires it and downloads the picture into
# ./pictures (or the folder given), printing what it saw.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the bridge: the tests and benchmarks are scripts/test.sh's and scripts/bench.sh's.
cmake -S . -B build -G Ninja -DBRINDLE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target brindle
exec python3 examples/photo_host.py --bridge build/brindle --out "${1:-pictures}"
