#!/usr/bin/env bash
# Takes the README's pictures of tarnwell.exe's windows under Wine, on a virtual X server and a Wine
# desktop (Wine draws the windows' frames itself there, as Windows does), against the simulated
# printer, once at 100% (96 dots per inch) into OUTPUT_DIR and once at 150% (144) into OUTPUT_DIR/150.
# Usage: scripts/screenshots-windows.sh [OUTPUT_DIR]
# Needs the Windows build (make windows) and the Linux simulated printer (build/bin/qtx-printer-sim).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots/windows}
win_bin=build-windows/bin
sim_bin=build/bin/qtx-printer-sim
scripts/install-deps.sh windows-screenshots
cmake --build build-windows --target tarnwell windows_screenshots >/dev/null
cmake --build build --target qtx-printer-sim >/dev/null
mkdir -p "$out" "$out/150"

display=""
for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshots: no free display number" >&2; exit 1; }

work=$(mktemp -d)
# A prefix of its own: the tests' prefix has no display driver.
export WINEPREFIX=$PWD/build-windows/wineprefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
xvfb="" sim=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1600x1200x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

wine wineboot -i >/dev/null 2>&1
# Wine's own fonts, as Windows has its own: the dialogs' MS Sans Serif, Tahoma, and Marlett for the
# frame buttons' glyphs. Without them Wine draws with a wider stand-in, and what the windows show
# (the digits of an address field) is cut.
fonts=/usr/share/wine/fonts
for font in ms_sans_serif.ttf tahoma.ttf marlett.ttf; do
    [ -e "$fonts/$font" ] || { echo "screenshots: $fonts/$font is missing (Debian's fonts-wine)" >&2; exit 1; }
done
cp "$fonts"/*.ttf "$fonts"/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
"$sim_bin" --tcp 0 --state "$work/sim.state" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/sim.out" && break; sleep 0.05; done
export TARNWELL_SIM_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")

# Every picture at a scale: the display's dots per inch, the Wine desktop's size, the folder. The
# setting is read when the wineserver starts, so it is written and the server stopped between runs.
take_pictures() {
    local dpi=$1 desktop=$2 dir=$3
    rm -f "$work"/*.bmp
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -w
    wine explorer /desktop=Tarnwell,"$desktop" "$win_bin/windows_screenshots.exe" "Z:${work//\//\\}" </dev/null
    wineserver -w
    for bmp in "$work"/*.bmp; do
        convert "$bmp" "$dir/$(basename "${bmp%.bmp}").png"
    done
}
take_pictures 96 1000x720 "$out"
take_pictures 144 1500x1080 "$out/150"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
ls "$out" "$out/150"
