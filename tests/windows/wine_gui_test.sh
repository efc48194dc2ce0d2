#!/usr/bin/env bash
# tarnwell.exe's windows under Wine, driven by windows_gui_tests.exe, against the Linux build's
# simulated printer on a free loopback port.
# Usage: wine_gui_test.sh SUITE WINDOWS_BIN LINUX_BIN
#   SUITE is a test suite of windows_gui_tests.exe (ConnectionWindowWin, ...).
# WINEPREFIX names the test prefix (started by scripts/wine-prefix.sh).
set -uo pipefail
suite=$1
win_bin=$2
linux_bin=$3

: "${WINEPREFIX:?the Wine prefix of the tests}"
export WINEDEBUG=-all
for program in "$win_bin/tarnwell.exe" "$win_bin/windows_gui_tests.exe" "$linux_bin/qtx-printer-sim"; do
    if [ ! -e "$program" ]; then
        echo "FAIL: $program is missing (the Linux build comes first: cmake --build --preset default)"
        exit 1
    fi
done

work=$(mktemp -d)
sim=
second=
cleanup() {
    [ -n "$sim" ] && kill -KILL "$sim" 2>/dev/null
    [ -n "$second" ] && kill -KILL "$second" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$linux_bin/qtx-printer-sim" --tcp 0 --state "$work/sim.state" --log "$work/sim.log" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/sim.out" && break
    sleep 0.05
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
if [ -z "$port" ]; then
    echo "FAIL: the simulated printer did not start"
    cat "$work/sim.out"
    exit 1
fi

# The network search finds a second printer, a QTX-K510, on the same port of the next address.
if [ "$suite" = NetworkSearchWin ]; then
    "$linux_bin/qtx-printer-sim" --tcp "$port" --bind 127.0.0.2 --model QTX-K510 --state "$work/second.state" \
        >"$work/second.out" 2>&1 &
    second=$!
    for _ in $(seq 100); do
        grep -q '^listening on' "$work/second.out" && break
        sleep 0.05
    done
    if ! grep -q "^listening on 127\.0\.0\.2:$port\$" "$work/second.out"; then
        echo "FAIL: the second simulated printer did not start on 127.0.0.2:$port"
        cat "$work/second.out"
        exit 1
    fi
fi

export TARNWELL_SIM_PORT=$port TARNWELL_SIM_STATE="Z:${work//\//\\}\\sim.state" TARNWELL_WORK="Z:${work//\//\\}"
export TARNWELL_SIM_LOG="Z:${work//\//\\}\\sim.log"
wine "$win_bin/windows_gui_tests.exe" --gtest_filter="$suite.*" </dev/null
