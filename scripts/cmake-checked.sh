#!/usr/bin/env bash
# Configures or builds a preset as `cmake --preset` / `cmake --build --preset` do, shows what they
# print, and fails when they printed a warning: CMake's own, a package not found, or the compiler's
# or the linker's. A fresh machine configures and compiles everything, so there every warning shows.
# Usage: scripts/cmake-checked.sh configure|build PRESET [ARGUMENT...]
#   ARGUMENTs go to cmake after the preset (-DNAME=VALUE, --target NAME...).
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-} preset=${2:-}
case "$step" in
configure) command=(cmake --preset "$preset" "${@:3}") ;;
build) command=(cmake --build --preset "$preset" "${@:3}") ;;
*)
    echo "usage: $0 configure|build PRESET [ARGUMENT...]" >&2
    exit 2
    ;;
esac
[ -n "$preset" ] || { echo "usage: $0 configure|build PRESET [ARGUMENT...]" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"${command[@]}" 2>&1 | tee "$log"
if [ "$step" = configure ]; then
    pattern='^CMake (Deprecation )?Warning|Could NOT find|Manually-specified variables were not used'
else
    pattern='warning:'
fi
if grep -Eq "$pattern" "$log"; then
    echo "cmake-checked: '${command[*]}' printed warnings:" >&2
    grep -E -A3 "$pattern" "$log" >&2
    exit 1
fi
