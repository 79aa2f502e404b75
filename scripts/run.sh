#!/usr/bin/env bash
# Builds Brindle and takes a picture on each built-in virtual camera through it: the example
# host (examples/capture_host.py) starts the bridge, connects every camera and captures one
# picture on each into ./pictures (or the folder given), printing what it saw. It knows no
# camera maker: the bridge finds each new picture itself.
#
#   scripts/run.sh [folder]             one capture per camera
#   scripts/run.sh --by-maker [folder]  the road of a picture maker by maker
#                                       (examples/photo_host.py: trigger, find, download)
set -euo pipefail
cd "$(dirname "$0")/.."
host=examples/capture_host.py
if [[ "${1:-}" == --by-maker ]]; then
  host=examples/photo_host.py
  shift
fi
scripts/deps.sh
# Only the bridge: the tests and benchmarks are scripts/test.sh's and scripts/bench.sh's.
scripts/build.sh release -- brindle
exec python3 "$host" --bridge build/brindle --out "${1:-pictures}"
