#!/usr/bin/env bash
# Installs what building and testing Brindle needs on Debian 12, and nothing that is
# already there. `--windows` adds the cross compiler and wine, and fetches the source of
# libjpeg-turbo for the Windows build; `--fuzz` adds clang's fuzzing runtime; `--lint` adds
# clang-format and clang-tidy (scripts/format.sh, scripts/tidy.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(g++ cmake ninja-build libgtest-dev libbenchmark-dev nlohmann-json3-dev libjpeg-dev python3)
windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev); windows=1 ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --lint) packages+=(clang-format clang-tidy) ;;
    *) echo "deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$windows" -eq 1 ] || exit 0

# Debian has no libjpeg for mingw-w64. scripts/build-windows.sh builds one from Debian's
# source package of libjpeg-turbo, which is fetched here once, into build-windows/deps/: the
# version of the native build's libjpeg, so that both builds' cameras take the same pictures.
deps="$root/build-windows/deps"
version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)  # 1:2.1.5-2
upstream=${version#*:}
upstream=${upstream%-*}                                               # 2.1.5
source_dir="$deps/libjpeg-turbo-$upstream"
[ -f "$source_dir/jpeglib.h" ] && exit 0

if ! apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -qx "Version: $version"; then
  # No source index yet: the distribution's own archive, as a deb-src entry of its own.
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$codename" | $sudo tee /etc/apt/sources.list.d/brindle-deb-src.sources >/dev/null
  $sudo apt-get update -qq
fi
mkdir -p "$deps"
rm -rf "$deps"/libjpeg-turbo-* "$deps"/fetch.*
fetch=$(mktemp -d "$deps/fetch.XXXXXX")
# apt checks the files against the archive's signed index; dpkg-source unpacks and patches.
(cd "$fetch" && apt-get source -qq "libjpeg-turbo=$version" 2>&1 | grep -v -e '^dpkg-source: info:' -e 'unsandboxed' || true)
[ -f "$fetch/libjpeg-turbo-$upstream/jpeglib.h" ] || { echo "deps.sh: apt-get source libjpeg-turbo=$version failed" >&2; exit 1; }
mv "$fetch/libjpeg-turbo-$upstream" "$source_dir"
rm -rf "$fetch"
echo "deps.sh: libjpeg-turbo $version source in $source_dir"
