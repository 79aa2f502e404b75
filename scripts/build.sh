#!/usr/bin/env bash
# Configures and builds Brindle with one of CMakePresets.json's builds, as an IDE does:
#   scripts/build.sh [preset] [extra cmake args...] [-- targets...]
# The preset is `release` (build/) unless given; `cmake --list-presets` lists them all.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  configure+=("$1")
  shift
done
cmake --preset "$preset" "${configure[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build --preset "$preset" -j"${BRINDLE_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build --preset "$preset" -j"${BRINDLE_JOBS:-$(nproc)}"
fi
