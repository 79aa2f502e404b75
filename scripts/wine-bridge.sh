#!/usr/bin/env bash
# Runs the Windows build's brindle.exe under wine on the virtual cameras, as a host runs
# build/brindle: same options, standard input and output passed through untouched (lines
# end in CR LF, as on Windows), the bridge's exit status returned.
#
#   scripts/wine-bridge.sh --interactive
#   scripts/wine-bridge.sh --seconds 5 --world my.world
#
# brindle.exe runs from build-windows/virtual-cameras/, where a manifest gives it the WPD
# classes of the simulated platform (brindle_sim.dll) without registering anything; run
# scripts/build-windows.sh first. The wine prefix is made once, in build-windows/wine-prefix
# (about 700 MB, 10-20 s), and its wine server is kept up for BRINDLE_WINE_LINGER seconds
# (600 by default) after the last run, so that later runs start in a fraction of a second.
# `wineserver -k` with WINEPREFIX set to that folder stops it.
#
# --world FILE and --world-control PATH serve the simulated platform, which lives in the DLL
# here: they reach it as BRINDLE_WORLD and BRINDLE_WORLD_CONTROL and are not passed to
# brindle.exe, whose own build drives real cameras. Paths mean what they mean here: wine runs
# brindle.exe in the caller's working directory, on the drive (Z:) that holds the whole
# file system. A host's named pipe works as --world-control does for build/brindle.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRINDLE_WINDOWS_BUILD:-$root/build-windows}
exe="$build/virtual-cameras/brindle.exe"
if [[ ! -f "$exe" || ! -f "$build/virtual-cameras/brindle_sim.dll" ]]; then
    echo "wine-bridge: $exe or its brindle_sim.dll missing; run scripts/build-windows.sh first" >&2
    exit 2
fi

# Debian installs the 64-bit loader outside PATH; plain `wine` also works but complains
# about the missing 32-bit part on every start.
wine=$(command -v wine64 || true)
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
[[ -z "$wine" ]] && wine=$(command -v wine || true)
if [[ -z "$wine" ]]; then
    echo "wine-bridge: wine64 not found (Debian: apt-get install wine64)" >&2
    exit 2
fi
wineserver="$(dirname "$wine")/wineserver"
[[ -x "$wineserver" ]] || wineserver=$(command -v wineserver)

export WINEPREFIX=${BRINDLE_WINEPREFIX:-$build/wine-prefix}
export WINEDEBUG=-all
# No mono or gecko installer for a new prefix, and no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY

# The prefix, made once; runs that start together wait for the one that makes it. Every
# wine process started here has its standard streams on /dev/null: the server and the
# services it starts outlive the run and must not hold the caller's pipes open.
ready="$WINEPREFIX/.brindle-ready"
if [[ ! -f "$ready" ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [[ ! -f "$ready" ]]; then
        log="$WINEPREFIX.log"
        if ! timeout 300 "$wine" wineboot --init </dev/null >"$log" 2>&1; then
            cat "$log" >&2
            echo "wine-bridge: wineboot could not make the prefix $WINEPREFIX" >&2
            exit 2
        fi
        touch "$ready"
    fi
    flock -u 9
    exec 9>&-
fi
# Keeps the server (and with it the prefix's services) up between runs. A new server starts
# the services with the first wine process, and they take that process's standard streams:
# a process of our own, on /dev/null, starts them before brindle.exe runs.
if "$wineserver" -p"${BRINDLE_WINE_LINGER:-600}" </dev/null >/dev/null 2>&1; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi

# Options are read as brindle reads them: a valued option takes the next argument whatever it
# is, and the first --world (--world-control) counts. A missing or empty value is left to
# brindle.exe, which reports it as the native build does.
unset BRINDLE_WORLD BRINDLE_WORLD_CONTROL
args=()
world_set=0
control_set=0
take_world() {  # option value
    local value=$2
    if [[ "$1" = --world ]]; then
        [[ $world_set -eq 1 ]] || export BRINDLE_WORLD="$value"
        world_set=1
    else
        [[ $control_set -eq 1 ]] || export BRINDLE_WORLD_CONTROL="$value"
        control_set=1
    fi
}
while [[ $# -gt 0 ]]; do
    case "$1" in
        --seconds | --protocol | --progress-ms)
            args+=("$1")
            shift
            if [[ $# -gt 0 ]]; then
                args+=("$1")
                shift
            fi
            ;;
        --world | --world-control)
            if [[ $# -ge 2 && -n "$2" ]]; then
                take_world "$1" "$2"
                shift 2
            else
                args+=("$@")
                break
            fi
            ;;
        --world=?* | --world-control=?*)
            take_world "${1%%=*}" "${1#*=}"
            shift
            ;;
        *)
            args+=("$1")
            shift
            ;;
    esac
done

exec "$wine" "$exe" "${args[@]}"
