#!/usr/bin/env bash
# Builds Brindle and shows the road of a picture on the built-in virtual cameras: the example
# host starts the bridge, connects each camera, fires it and downloads the picture into
# ./pictures (or the folder given), printing what it saw.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec python3 examples/photo_host.py --bridge build/brindle --out "${1:-pictures}"
