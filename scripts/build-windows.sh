#!/usr/bin/env bash
# Cross-compiles the Windows build (brindle.exe and brindle_win_check.exe) into
# build-windows/ with mingw-w64: Release, statically linked, warnings as errors. Also
# build-windows/virtual-cameras/: brindle.exe beside the simulated platform's COM server
# DLL and the manifest that serves its classes (scripts/wine-bridge.sh runs it).
#
#   scripts/build-windows.sh            configure (first time) and build
#   BRINDLE_JOBS=4 scripts/build-windows.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-windows"
jobs=${BRINDLE_JOBS:-2}

for tool in x86_64-w64-mingw32-g++-posix cmake ninja; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-windows: $tool not found (Debian: apt-get install g++-mingw-w64-x86-64-posix cmake ninja-build)" >&2
        exit 2
    fi
done

start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBRINDLE_WERROR=ON
cmake --build "$build" -j"$jobs"
echo "build-windows: built $build/brindle.exe in $(( $(date +%s) - start )) s"
