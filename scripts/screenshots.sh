#!/usr/bin/env bash
# Takes the README's pictures of the windows on a virtual X server with a window manager, at 96 dpi
# and no scaling. Usage: scripts/screenshots.sh [BUILD_DIR [OUTPUT_DIR [--wait-box]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshots}
scripts/install-deps.sh screenshots
cmake --build "$build" --target gui_screenshots >/dev/null
mkdir -p "$out"

display=""
for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free display number" >&2; exit 1; }

xvfb="" wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1366x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
runtime=$(mktemp -d)
trap 'cleanup; rm -rf "$runtime"' EXIT
# The window manager runs its start-up command once it manages the screen.
openbox --startup "touch $runtime/wm-ready" >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do [ -e "$runtime/wm-ready" ] && break; sleep 0.1; done
[ -e "$runtime/wm-ready" ] || { echo "screenshots: the window manager did not start" >&2; exit 1; }
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 \
    "$build/bin/gui_screenshots" "$out" "${3:-}"
