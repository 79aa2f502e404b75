#!/usr/bin/env bash
# Checks the Windows release made by scripts/package.sh as a Windows user gets it: the zip's
# SHA-256 matches its .sha256 file, it unpacks into one folder, and under wine (in a throwaway
# prefix) the brindle.exe in it prints its version and ends a timed run cleanly: wine has no
# WPD, so the run writes the one fatal line and exits 0. The virtual-cameras/ folder's
# brindle.exe, given a world of no cameras, announces none and exits 0 too.
#
#   scripts/package-check.sh [zip]     (the newest zip in build-windows/dist/ by default)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zip=${1:-$(ls -t "$root"/build-windows/dist/brindle-*-windows-x64.zip 2>/dev/null | head -n 1)}
if [[ -z "$zip" || ! -f "$zip" ]]; then
    echo "package-check: no zip; run scripts/package.sh first" >&2
    exit 2
fi
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
version=$(basename "$zip" | sed -n 's/^brindle-\(.*\)-windows-x64\.zip$/\1/p')

wine=$(command -v wine64 || true)
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
[[ -z "$wine" ]] && wine=$(command -v wine || true)
[[ -n "$wine" ]] || { echo "package-check: wine64 not found (Debian: apt-get install wine64)" >&2; exit 2; }
wineserver="$(dirname "$wine")/wineserver"
[[ -x "$wineserver" ]] || wineserver=$(command -v wineserver)

work=$(mktemp -d /tmp/brindle-package.XXXXXX)
export WINEPREFIX="$work/prefix"
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY

failures=0
fail() {
    echo "package-check: FAIL $*" >&2
    failures=$((failures + 1))
}

(cd "$(dirname "$zip")" && sha256sum --check --quiet "$(basename "$zip").sha256") || fail "SHA-256 does not match"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
top="$work/unpacked/brindle-$version"
for f in brindle.exe README.md CHANGELOG.md docs/protocol.md examples/capture_host.py \
         virtual-cameras/brindle.exe virtual-cameras/brindle_sim.dll virtual-cameras/brindle.exe.manifest; do
    [[ -f "$top/$f" ]] || fail "$f is not in the zip"
done
[[ $(ls "$work/unpacked" | wc -l) -eq 1 ]] || fail "the zip holds more than one top folder"

timeout 300 "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log" >&2; echo "package-check: wineboot failed" >&2; exit 1; }

cd "$top"
out=$(timeout 120 "$wine" ./brindle.exe --version </dev/null 2>/dev/null | tr -d '\r') || fail "--version exited $?"
[[ "$out" == "brindle $version (Windows WPD)" ]] || fail "--version printed '$out'"
echo "package-check: --version: $out"

rc=0
timeout 120 "$wine" ./brindle.exe --seconds 1 </dev/null >"$work/timed.out" 2>"$work/timed.err" || rc=$?
[[ $rc -eq 0 ]] || fail "--seconds 1 exited $rc"
printf '{"event":"fatal","message":"0x80040154"}\r\n' | cmp -s - "$work/timed.out" ||
    fail "--seconds 1 wrote: $(cat -A "$work/timed.out")"
echo "package-check: --seconds 1 exited $rc (no WPD under wine: the fatal line)"

printf '{"cameras": []}\n' >"$work/empty.json"
rc=0
(cd virtual-cameras && BRINDLE_WORLD="$work/empty.json" timeout 120 "$wine" ./brindle.exe --seconds 1 --protocol 2 \
    </dev/null >"$work/virtual.out" 2>"$work/virtual.err") || rc=$?
[[ $rc -eq 0 ]] || fail "virtual-cameras/brindle.exe --seconds 1 exited $rc"
grep -q '"event":"ready".*"cameras":0' "$work/virtual.out" || fail "virtual-cameras/brindle.exe wrote: $(cat "$work/virtual.out")"
echo "package-check: virtual-cameras/brindle.exe with no camera exited $rc"

if [[ $failures -gt 0 ]]; then
    echo "package-check: $failures failure(s)" >&2
    exit 1
fi
echo "package-check: $(basename "$zip") passed"
