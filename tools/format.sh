#!/usr/bin/env bash
# Formats the tracked C++ sources with the tree's .clang-format.
#   tools/format.sh           rewrite the files in place
#   tools/format.sh --check   change nothing; list each file that differs and fail
set -euo pipefail
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (./nirvelle test installs it)" >&2; exit 1; }
cd "$(dirname "$0")/.."

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "format: no C++ files found (not a git checkout?)" >&2; exit 1; }

if [ "${1:-}" = --check ]; then
    # One clang-format for all files; its complaints begin "FILE:LINE:COLUMN: error:".
    if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
        echo "not formatted (run ./nirvelle format):" >&2
        grep -o -E '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
        exit 1
    fi
    echo "format: ${#files[@]} files formatted"
else
    clang-format -i "${files[@]}"
fi
