#!/usr/bin/env bash
# Builds Brindle and runs the bridge on the built-in virtual cameras for ten seconds: it
# announces the three default cameras and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/brindle --seconds "${1:-10}"
