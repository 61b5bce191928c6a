#!/usr/bin/env bash
# Fails, naming them, on the C++ files under version control that differ from .clang-format.
# scripts/check-format.sh --fix rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else # an exported tree: every source outside the build and output folders
    mapfile -t files < <(find . \( -path './build*' -o -path './out' -o -path './.git' \) -prune \
        -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
differ=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done
if [ ${#differ[@]} -gt 0 ]; then
    printf '%s: differs from .clang-format (scripts/check-format.sh --fix rewrites it)\n' "${differ[@]}" >&2
    exit 1
fi
