#!/usr/bin/env bash
# Lays out every C++ file of the repository with clang-format (.clang-format), or with --check
# only tells which files are not laid out so and fails.
#
#   scripts/format.sh           format in place
#   scripts/format.sh --check   change nothing; fail on a file that clang-format would change
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
if [[ -z "$format" ]]; then
  echo "format: clang-format not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
if [[ "${1:-}" == --check ]]; then
  # clang-format names every line it would change as a warning of its file.
  mapfile -t bad < <(printf '%s\n' "${files[@]}" |
                     xargs -P "$(nproc)" -n 50 "$format" --dry-run --Werror 2>&1 |
                     sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
  if [[ ${#bad[@]} -gt 0 ]]; then
    printf 'format: not laid out by clang-format: %s\n' "${bad[@]}" >&2
    echo "format: run scripts/format.sh to lay them out ($($format --version))" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files laid out as .clang-format says"
else
  printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 40 "$format" -i
fi
