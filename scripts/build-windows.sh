#!/usr/bin/env bash
# Cross-compiles the Windows build (brindle.exe, brindle_win_check.exe and brindle_path_check.exe) into
# build-windows/ with mingw-w64: Release, statically linked, warnings as errors. Also
# build-windows/virtual-cameras/: brindle.exe beside the simulated platform's COM server
# DLL and the manifest that serves its classes (scripts/wine-bridge.sh runs it).
#
# The DLL's pictures are written by libjpeg: a static libjpeg-turbo, built without its SIMD
# code (no nasm), once, into build-windows/deps/libjpeg/, from the source that
# `scripts/deps.sh --windows` fetches.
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
deps="$build/deps"
shopt -s nullglob
sources=("$deps"/libjpeg-turbo-*/jpeglib.h)
shopt -u nullglob
if [[ ${#sources[@]} -ne 1 ]]; then
    echo "build-windows: no libjpeg-turbo source in $deps; run scripts/deps.sh --windows" >&2
    exit 2
fi
jpeg_source=$(dirname "${sources[0]}")
jpeg="$deps/libjpeg"
if [[ ! -f "$jpeg/lib/libjpeg.a" || "$(cat "$jpeg/source" 2>/dev/null)" != "$jpeg_source" ]]; then
    rm -rf "$jpeg" "$deps/libjpeg-build"
    log="$deps/libjpeg-build.log"
    if ! { cmake -S "$jpeg_source" -B "$deps/libjpeg-build" -G Ninja -Wno-dev \
               -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_INSTALL_PREFIX="$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
               -DWITH_TURBOJPEG=OFF &&
           cmake --build "$deps/libjpeg-build" -j"$jobs" --target jpeg-static; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "build-windows: building libjpeg-turbo failed (whole log: $log)" >&2
        exit 1
    fi
    mkdir -p "$jpeg/include" "$jpeg/lib"
    cp "$jpeg_source"/{jpeglib.h,jmorecfg.h,jerror.h} "$deps/libjpeg-build/jconfig.h" "$jpeg/include/"
    cp "$deps/libjpeg-build/libjpeg.a" "$jpeg/lib/"
    echo "$jpeg_source" >"$jpeg/source"
    echo "build-windows: built libjpeg-turbo ($(basename "$jpeg_source")) in $(( $(date +%s) - start )) s"
fi

# CMakePresets.json's windows build, which finds libjpeg where it was put above.
(cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows -j"$jobs")
echo "build-windows: built $build/brindle.exe in $(( $(date +%s) - start )) s"
