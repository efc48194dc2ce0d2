#!/usr/bin/env bash
# The programs, the package and the manual pages give one version: the project's.
# Usage: version_check.sh BIN_DIR MAN_DIR VERSION [PACKAGE_CHANGELOG [METAINFO]]
set -euo pipefail
bin=$1 man=$2 version=$3 changelog=${4:-} metainfo=${5:-}
failed=0
check() { # what, got, wanted
    if [ "$2" != "$3" ]; then
        echo "version_check: $1 says '$2', wanted '$3'" >&2
        failed=1
    fi
}
for program in tarnwell tarnwell-cli qtx-printer-sim; do
    [ -x "$bin/$program" ] || continue
    check "$program --version" "$("$bin/$program" --version)" "$program $version"
done
pages=0
for page in "$man"/*.1; do
    pages=$((pages + 1))
    title=$(sed -n '1s/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p' "$page")
    check "$(basename "$page")" "$title" "Tarnwell Manager $version"
done
# The package's changelog begins with an entry for this version.
if [ -n "$changelog" ]; then
    check "$(basename "$changelog")" "$(sed -n '1s/^tarnwell (\([^)]*\)).*/\1/p' "$changelog")" "$version"
fi
# The software centres' metadata names it as its latest release, the first listed.
if [ -n "$metainfo" ]; then
    check "$(basename "$metainfo")" "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)" "$version"
fi
[ "$pages" -ge 1 ] || { echo "version_check: only $pages manual pages in $man" >&2; failed=1; }
if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
