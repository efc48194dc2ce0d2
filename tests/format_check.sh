#!/usr/bin/env bash
# The C and C++ sources are as the project's .clang-format writes them: names every file that
# clang-format would change, with the first lines it would change, and fails.
# Usage: format_check.sh SOURCE_DIR
set -uo pipefail
top=$(cd "$1" && pwd)
cd "$top" || exit 1
command -v clang-format >/dev/null || { echo "format_check: clang-format is not installed" >&2; exit 1; }
differ=0
checked=0
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        differ=$((differ + 1))
        echo "format_check: $file is not formatted by .clang-format (clang-format -i $file):" >&2
        clang-format --style=file "$file" | diff -u "$file" - | sed -n '3,14p' >&2
    fi
done < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
[ "$checked" -gt 100 ] || { echo "format_check: only $checked sources found in $top" >&2; exit 1; }
echo "format_check: $checked sources, $differ not formatted"
[ "$differ" -eq 0 ]
