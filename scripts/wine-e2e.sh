#!/usr/bin/env bash
# Runs the end-to-end tests (ctest label e2e) against the Windows build's brindle.exe under
# wine, through scripts/wine-bridge.sh, and stops the prefix's wine server at the end.
#
#   scripts/wine-e2e.sh [build-dir] [ctest options ...]    (build-dir: build by default)
#
# Needs the native build's tests in build-dir (scripts/test.sh makes them) and
# scripts/build-windows.sh to have run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
dir=build
if [[ $# -gt 0 && "$1" != -* ]]; then
    dir=$1
    shift
fi

export BRINDLE_E2E_BRIDGE="$root/scripts/wine-bridge.sh"
export WINEPREFIX=${BRINDLE_WINEPREFIX:-${BRINDLE_WINDOWS_BUILD:-$root/build-windows}/wine-prefix}
wineserver=/usr/lib/wine/wineserver
[[ -x "$wineserver" ]] || wineserver=$(command -v wineserver)
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

start=$SECONDS
# Makes the prefix (once) and starts its server before the first test.
"$BRINDLE_E2E_BRIDGE" --version >/dev/null
echo "wine-e2e: prefix ready in $((SECONDS - start)) s"
ctest --test-dir "$dir" -L e2e --output-on-failure -j2 --timeout 600 "$@"
echo "wine-e2e: $((SECONDS - start)) s in all"
