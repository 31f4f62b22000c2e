#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format, or with --check
# only says which files are not formatted and fails. The version is pinned,
# since clang-format's layout changes between releases.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench data -name '*.cpp' -o -name '*.h')
fi
if [ "${1:-}" = "--check" ]; then
  if ! "$format" --dry-run --Werror "${files[@]}" 2>/tmp/lumarik-format.$$; then
    grep -E '^[^ ]+:[0-9]+:[0-9]+: ' /tmp/lumarik-format.$$ | cut -d: -f1 | sort -u |
      sed 's/^/not formatted: /' >&2
    rm -f /tmp/lumarik-format.$$
    echo "run scripts/format.sh to format them" >&2
    exit 1
  fi
  rm -f /tmp/lumarik-format.$$
  echo "format: every file is formatted"
else
  "$format" -i "${files[@]}"
fi
