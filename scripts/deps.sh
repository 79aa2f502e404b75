#!/usr/bin/env bash
# Installs what building and testing Brindle needs on Debian 12, and nothing that is
# already there. `--windows` adds the cross compiler and wine; `--fuzz` adds clang's
# fuzzing runtime.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libbenchmark-dev nlohmann-json3-dev libjpeg-dev python3)
for arg in "$@"; do
  case "$arg" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
