#!/usr/bin/env bash
# Makes the Windows release from the Windows build: build-windows/dist/brindle-VERSION-windows-x64.zip
# and its SHA-256 beside it (brindle-VERSION-windows-x64.zip.sha256, as sha256sum writes it). The
# zip holds one folder, brindle-VERSION/, with
#   brindle.exe                     the bridge, on the system's WPD
#   README.md, CHANGELOG.md, docs/  what a host developer reads
#   examples/                       the example hosts (Python) and world files
#   virtual-cameras/                brindle.exe beside the simulated platform's DLL and the manifest
#                                   that serves it to that one executable (nothing is registered)
# The same sources give the same zip: every entry carries the time of the newest commit.
#
#   scripts/build-windows.sh && scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-windows"
for f in brindle.exe virtual-cameras/brindle.exe virtual-cameras/brindle_sim.dll virtual-cameras/brindle.exe.manifest; do
    if [[ ! -f "$build/$f" ]]; then
        echo "package: $build/$f missing; run scripts/build-windows.sh first" >&2
        exit 2
    fi
done
version=$(sed -n 's/^## \[\([0-9][0-9.]*\)\] - [0-9-]*$/\1/p' "$root/CHANGELOG.md" | head -n 1)
[[ -n "$version" ]] || { echo "package: no version heading in CHANGELOG.md" >&2; exit 1; }
grep -qx "CMAKE_PROJECT_VERSION:STATIC=$version" "$build/CMakeCache.txt" ||
    { echo "package: build-windows was configured for another version; run scripts/build-windows.sh" >&2; exit 1; }

name="brindle-$version-windows-x64"
dist="$build/dist"
mkdir -p "$dist"
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
python3 - "$root" "$build" "$dist/$name.zip" "brindle-$version" "$epoch" <<'PY'
import os, sys, time, zipfile
root, build, out, top, epoch = sys.argv[1:6]
stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # zip times start in 1980
entries = [(os.path.join(build, "brindle.exe"), "brindle.exe")]
for name in ("README.md", "CHANGELOG.md"):
    entries.append((os.path.join(root, name), name))
for folder in ("docs", "examples"):
    for base, dirs, files in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for f in sorted(files):
            if f.endswith(".pyc"):
                continue
            path = os.path.join(base, f)
            entries.append((path, os.path.relpath(path, root)))
for f in ("brindle.exe", "brindle_sim.dll", "brindle.exe.manifest"):
    entries.append((os.path.join(build, "virtual-cameras", f), "virtual-cameras/" + f))
tmp = out + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path, arc in entries:
        info = zipfile.ZipInfo(top + "/" + arc.replace(os.sep, "/"), stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            z.writestr(info, f.read())
os.replace(tmp, out)
PY
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "package: $dist/$name.zip ($(stat -c %s "$dist/$name.zip") bytes)"
echo "package: $(cat "$dist/$name.zip.sha256")"
