#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the compile_commands.json of the debug preset,
# configured here each time in build-tidy/ (never built: clang would take a build's
# precompiled headers, which are GCC's, for its own), where every source is a file of its
# own; any finding fails. CI runs the first form.
#
#   scripts/tidy.sh                   every source file of the native build, checked in the
#                                     unity build's batches (build-tidy-unity/: the debug preset
#                                     with BRINDLE_UNITY on, configured only), so that the heavy
#                                     headers are parsed once a batch instead of once a file;
#                                     findings are named in the sources as ever
#   scripts/tidy.sh --changed REF     the files changed since REF (a commit, branch or tag), and
#                                     the source files that include a changed header
#   scripts/tidy.sh --ci              a quicker selection: every source of src/ and sim/ (the program
#                                     and the simulated platform), and the test sources the change
#                                     touches: those changed since the upstream branch when there
#                                     is one, else by the newest commit, and those not committed
#   scripts/tidy.sh FILE...           those files
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [[ -z "$tidy" ]]; then
  echo "tidy: run-clang-tidy not found (Debian: apt-get install clang-tidy)" >&2
  exit 2
fi
# Configured every time, so that sources added since are in it (a few seconds).
cmake --preset debug -B build-tidy >/dev/null

mapfile -t known < <(python3 -c '
import json, sys
for entry in json.load(open("build-tidy/compile_commands.json")):
    print(entry["file"])' | sort -u)

files=()
ci=0
whole=0
if [[ "${1:-}" == --ci ]]; then
  ci=1
  for src in "${known[@]}"; do
    rel=${src#"$root"/}
    [[ $rel == src/* || $rel == sim/* ]] && files+=("$rel")
  done
  upstream=$(git rev-parse --abbrev-ref --symbolic-full-name '@{upstream}' 2>/dev/null || true)
  base=""
  if [[ -n "$upstream" ]] && ! git diff --quiet "$upstream" HEAD 2>/dev/null; then
    base=$(git merge-base "$upstream" HEAD)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  fi
  set -- --changed "${base:-HEAD}"
fi
if [[ "${1:-}" == --changed ]]; then
  base=${2:?--changed needs a commit}
  mapfile -t changed < <( { git diff --name-only "$base" -- ; git ls-files --others --exclude-standard; } |
                          grep -E '\.(cpp|h)$' | sort -u)
  for f in "${changed[@]}"; do
    [[ -f "$f" ]] || continue
    if [[ $f == *.h ]]; then
      # A header is checked through the sources that include it.
      for src in "${known[@]}"; do
        rel=${src#"$root"/}
        grep -qE "#include \"([^\"]*/)?$(basename "$f")\"" "$src" && files+=("$rel")
      done
    else
      files+=("$f")
    fi
  done
elif [[ $# -gt 0 ]]; then
  files=("$@")
else
  whole=1
  for src in "${known[@]}"; do files+=("${src#"$root"/}"); done
fi

# Only what the build compiles (the Windows build's own sources are not in it).
selected=()
for f in $(printf '%s\n' "${files[@]}" | sort -u); do
  for src in "${known[@]}"; do
    if [[ "$src" == "$root/$f" ]]; then selected+=("$root/$f"); break; fi
  done
done
if [[ ${#selected[@]} -eq 0 ]]; then
  echo "tidy: no source file to check"
  exit 0
fi

start=$SECONDS
jobs=${BRINDLE_JOBS:-$(nproc)}
if [[ $whole -eq 1 ]]; then
  # Every source: the unity build's batches hold each source once, and the sources a target
  # keeps out of its batches stand alone. A batch includes its sources, which
  # bugprone-suspicious-include would name in every batch; that a source never includes
  # another source is checked here instead.
  cmake --preset debug -B build-tidy-unity -DBRINDLE_UNITY=ON >/dev/null
  mapfile -t batches < <(python3 -c '
import json
for entry in json.load(open("build-tidy-unity/compile_commands.json")):
    if not entry["file"].endswith("cmake_pch.hxx.cxx"):
        print(entry["file"])' | sort -u)
  if grep -nE '^\s*#\s*include\s*[<"][^">]*\.(c|cc|cpp|cxx)[">]' "${selected[@]}" >&2; then
    echo "tidy: a source included as a header (bugprone-suspicious-include)" >&2
    exit 1
  fi
  echo "tidy: ${#selected[@]} file(s) in ${#batches[@]} batches with $(basename "$tidy") on $jobs jobs"
  regex=$(printf '%s\n' "${batches[@]}" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|')
  if ! "$tidy" -quiet -p build-tidy-unity -j "$jobs" -checks=-bugprone-suspicious-include "^($regex)\$" \
      >build-tidy-unity/tidy.log 2>&1; then
    grep -E 'warning:|error:' -A3 build-tidy-unity/tidy.log | grep -v '^--$' | head -n 200 >&2
    echo "tidy: findings (whole log: build-tidy-unity/tidy.log; $((SECONDS - start)) s)" >&2
    exit 1
  fi
  echo "tidy: no finding ($((SECONDS - start)) s)"
  exit 0
fi
echo "tidy: ${#selected[@]} file(s) with $(basename "$tidy") on $jobs jobs"
[[ $ci -eq 1 ]] && echo "tidy: src/ and sim/ whole, and what changed since ${base:-HEAD}"
regex=$(printf '%s\n' "${selected[@]}" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|')
if ! "$tidy" -quiet -p build-tidy -j "$jobs" "^($regex)\$" >build-tidy/tidy.log 2>&1; then
  grep -E 'warning:|error:' -A3 build-tidy/tidy.log | grep -v '^--$' | head -n 200 >&2
  echo "tidy: findings (whole log: build-tidy/tidy.log; $((SECONDS - start)) s)" >&2
  exit 1
fi
echo "tidy: no finding ($((SECONDS - start)) s)"
