#!/usr/bin/env bash
# Runs the Windows build under wine, headless, in a throwaway wine prefix under /tmp.
#
#   scripts/wine-smoke.sh                 interface and file-rule checks, files another program holds
#                                         (virtual-cameras/brindle.exe on two virtual cameras,
#                                         tests/win/held/held_files_check.py), then brindle.exe
#                                         --seconds 1 exits 0
#   scripts/wine-smoke.sh --expect-fatal  also: both runs below write exactly the fatal line
#                                         {"event":"fatal","message":"0x80040154"} + CR LF
#                                         (wine has no WPD, so the device manager class is
#                                         not registered), and --interactive fed a shutdown
#                                         command exits 0
#
# Needs scripts/build-windows.sh to have run. No display is used: DISPLAY is empty and the
# mono and gecko installers a new prefix would offer are switched off.
set -euo pipefail

expect_fatal=0
for arg in "$@"; do
    case "$arg" in
        --expect-fatal) expect_fatal=1 ;;
        -h | --help)
            sed -n '2,15p' "$0"
            exit 0
            ;;
        *)
            echo "wine-smoke: unknown option $arg" >&2
            exit 2
            ;;
    esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-windows"
for exe in brindle.exe brindle_win_check.exe brindle_path_check.exe brindle_hold_file.exe \
    virtual-cameras/brindle.exe; do
    if [[ ! -f "$build/$exe" ]]; then
        echo "wine-smoke: $build/$exe missing; run scripts/build-windows.sh first" >&2
        exit 2
    fi
done

# Debian installs the 64-bit loader outside PATH; plain `wine` also works but complains
# about the missing 32-bit part on every start.
wine=$(command -v wine64 || true)
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
[[ -z "$wine" ]] && wine=$(command -v wine || true)
if [[ -z "$wine" ]]; then
    echo "wine-smoke: wine64 not found (Debian: apt-get install wine64)" >&2
    exit 2
fi
wineserver="$(dirname "$wine")/wineserver"
[[ -x "$wineserver" ]] || wineserver=$(command -v wineserver)

prefix=$(mktemp -d /tmp/brindle-wine.XXXXXX)
work=$(mktemp -d /tmp/brindle-smoke.XXXXXX)
cleanup() {
    # Ends the wine processes of this prefix only, then drops the prefix.
    WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$prefix" "$work"
}
trap cleanup EXIT

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY

ms_since() { echo $(( $(date +%s%N) / 1000000 - $1 )); }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

failures=0
fail() {
    echo "wine-smoke: FAIL $*" >&2
    failures=$((failures + 1))
}

t=$(now_ms)
if ! timeout 300 "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log" >&2
    echo "wine-smoke: wineboot could not create the prefix" >&2
    exit 1
fi
echo "wine-smoke: prefix created in $(ms_since "$t") ms"

t=$(now_ms)
if timeout 120 "$wine" "$build/brindle_win_check.exe" </dev/null >"$work/check.out" 2>&1; then
    echo "wine-smoke: $(tail -n 1 "$work/check.out") ($(ms_since "$t") ms)"
else
    cat "$work/check.out" >&2
    fail "brindle_win_check.exe"
fi

t=$(now_ms)
if timeout 120 "$wine" "$build/brindle_path_check.exe" </dev/null >"$work/paths.out" 2>&1; then
    echo "wine-smoke: $(tail -n 1 "$work/paths.out") ($(ms_since "$t") ms)"
    grep '^note:' "$work/paths.out" | sed 's/^/wine-smoke: /' || true
else
    cat "$work/paths.out" >&2
    fail "brindle_path_check.exe"
fi

# brindle.exe on virtual cameras while another program holds a frame file and a capture's
# destination.
t=$(now_ms)
if ! command -v python3 >/dev/null 2>&1; then
    fail "python3 not found; the held files check needs it"
elif timeout 600 python3 "$root/tests/win/held/held_files_check.py" --wine "$wine" --build "$build" \
    </dev/null >"$work/held.out" 2>&1; then
    echo "wine-smoke: $(tail -n 1 "$work/held.out") ($(ms_since "$t") ms)"
else
    cat "$work/held.out" >&2
    fail "held_files_check.py"
fi

# Compares a run's standard output with the one line every run writes under wine.
printf '{"event":"fatal","message":"0x80040154"}\r\n' >"$work/fatal.expected"
expect_fatal_line() {
    local out=$1 what=$2
    if ! cmp -s "$work/fatal.expected" "$out"; then
        fail "$what: standard output is not exactly the fatal line"
        echo "expected:" >&2
        od -c "$work/fatal.expected" >&2
        echo "got:" >&2
        od -c "$out" >&2
    fi
}

t=$(now_ms)
rc=0
timeout 120 "$wine" "$build/brindle.exe" --seconds 1 </dev/null >"$work/timed.out" 2>"$work/timed.err" || rc=$?
echo "wine-smoke: brindle.exe --seconds 1 exited $rc ($(ms_since "$t") ms)"
[[ $rc -eq 0 ]] || fail "brindle.exe --seconds 1 exited $rc"
[[ $expect_fatal -eq 1 ]] && expect_fatal_line "$work/timed.out" "brindle.exe --seconds 1"

if [[ $expect_fatal -eq 1 ]]; then
    t=$(now_ms)
    rc=0
    printf '{"command":"shutdown"}\n' |
        timeout 120 "$wine" "$build/brindle.exe" --interactive >"$work/interactive.out" 2>"$work/interactive.err" ||
        rc=$?
    echo "wine-smoke: brindle.exe --interactive exited $rc ($(ms_since "$t") ms)"
    [[ $rc -eq 0 ]] || fail "brindle.exe --interactive exited $rc"
    # The monitor thread tries the device manager before it looks at the stop flag, so the
    # fatal line is written here too.
    expect_fatal_line "$work/interactive.out" "brindle.exe --interactive"
fi

if [[ $failures -ne 0 ]]; then
    echo "wine-smoke: $failures failure(s)" >&2
    exit 1
fi
echo "wine-smoke: passed"
