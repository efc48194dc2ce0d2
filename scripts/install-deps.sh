#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are missing.
# Usage: scripts/install-deps.sh [build|demo|test|gui|fuzz|screenshots|package|windows|windows-screenshots|all]   (default: test)
set -euo pipefail

want=${1:-test}

build_pkgs=(cmake ninja-build g++ make pkg-config libudev-dev libcups2-dev libusb-1.0-0-dev)
# ansible-core: the Ansible collection's test builds, installs and plays it (tests/ansible).
# nagios4-core: a monitoring engine that the status check's test runs in a folder of its own
# (tests/monitoring); the package starts no service.
# bash-completion: the test of tarnwell-cli's completion drives it (tests/cli/completion_test.sh).
# clang-format: the sources are checked to be as .clang-format writes them (tests/format_check.sh).
test_pkgs=(libgtest-dev libgmock-dev umockdev libumockdev-dev cups-daemon cups-client clang libclang-rt-14-dev
    python3-jsonschema ansible-core bash-completion nagios4-core clang-format)
# The fuzz targets alone (scripts/fuzz.sh): clang and its libFuzzer.
fuzz_pkgs=(clang libclang-rt-14-dev)
# libxkbcommon-dev: Qt's CMake files look for XKB and say "Could NOT find XKB" without it.
gui_pkgs=(qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev fonts-dejavu-core)
# The README's pictures: a virtual X server and a window manager (scripts/screenshots.sh).
screenshot_pkgs=(xvfb xauth openbox)
# The Debian package: CPack's dependency list (dpkg-shlibdeps), Debian's checker, the software
# centres' metadata checker (appstreamcli), and what the completion test uses on the installed
# package (scripts/package-check.sh).
package_pkgs=(dpkg-dev lintian appstream bash-completion umockdev)
# The Windows cross build and its tests under Wine: the compiler with the posix thread model (so
# std::thread and std::mutex work), GoogleTest's sources, Wine, a C compiler for the small preload
# library of the serial test, zip for the release archive and NSIS (makensis) for the installer.
windows_pkgs=(cmake ninja-build make g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 gcc zip
    nsis cups-daemon cups-client)
# The README's pictures of the Windows program (scripts/screenshots-windows.sh): a virtual X server
# for Wine's desktop, ImageMagick to turn the pictures into PNG files, and Wine's own fonts, which
# the script gives its prefix (the dialogs' MS Sans Serif and Tahoma, Marlett for the frame buttons).
windows_screenshot_pkgs=(xvfb xauth imagemagick fonts-wine)

case "$want" in
build) pkgs=("${build_pkgs[@]}") ;;
# What `make demo` builds and runs: the three programs, the windows among them.
demo) pkgs=("${build_pkgs[@]}" "${gui_pkgs[@]}") ;;
test) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${gui_pkgs[@]}") ;;
gui) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${gui_pkgs[@]}") ;;
fuzz) pkgs=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
screenshots) pkgs=("${build_pkgs[@]}" "${gui_pkgs[@]}" "${screenshot_pkgs[@]}") ;;
package) pkgs=("${build_pkgs[@]}" "${gui_pkgs[@]}" "${package_pkgs[@]}") ;;
windows) pkgs=("${windows_pkgs[@]}") ;;
windows-screenshots) pkgs=("${windows_pkgs[@]}" "${windows_screenshot_pkgs[@]}") ;;
all) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${gui_pkgs[@]}" "${screenshot_pkgs[@]}" "${package_pkgs[@]}"
    "${windows_pkgs[@]}" "${windows_screenshot_pkgs[@]}") ;;
*)
    echo "usage: $0 [build|demo|test|gui|fuzz|screenshots|package|windows|windows-screenshots|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "These Debian packages are missing; install them as root: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
