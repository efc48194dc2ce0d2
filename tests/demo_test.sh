#!/usr/bin/env bash
# The walkthrough of `make demo` without a display, and then every command it showed, pasted into a
# fresh shell as they stand, against a simulated printer started by the first of them: each must
# succeed. Also what the README says about the simulated printer's pseudo-terminal.
# Usage: demo_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1 bin=$2
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    [ -f "$work/replay.pid" ] && kill "$(cat "$work/replay.pid")" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/support/shell_test.sh"

# One that no other test takes between the walkthrough and the replay.
port=$(free_port)

# 1. The walkthrough, without a display, from a folder of its own and with relative paths, as
# `make demo` runs it.
mkdir -p "$work/here"
cd "$work/here"
bin_rel=$(realpath --relative-to=. "$bin")
if ! env -u DISPLAY -u WAYLAND_DISPLAY TARNWELL_DEMO_PORT="$port" \
    "$source_dir/scripts/demo.sh" "$bin_rel" files >"$work/demo.out" 2>&1; then
    fail "the walkthrough failed"
    cat "$work/demo.out"
fi
mapfile -t lines < <(sed -n 's/^\$ //p' "$work/demo.out")
if [ "${#lines[@]}" -lt 10 ]; then
    fail "the walkthrough showed ${#lines[@]} commands"
    cat "$work/demo.out"
elif [[ ${lines[0]} != *qtx-printer-sim*' &' ]]; then
    fail "the first command does not start the simulated printer: ${lines[0]}"
else
    passed=$((passed + 1))
fi
# A pasted line must not depend on anything the walkthrough left behind.
rm -f files/*

# 2. Each shown command, pasted into a fresh shell in the same folder; after the line that starts
# the simulated printer in the background, wait until it listens, as a person would.
{
    echo 'trap '\''echo "replay: this line failed (status $?): $BASH_COMMAND" >&2; exit 1'\'' ERR'
    for line in "${lines[@]}"; do
        printf '%s\n' "$line"
        if [[ $line == *' &' ]]; then
            printf 'echo $! >%q\n' "$work/replay.pid"
            printf 'for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/%s) 2>/dev/null && break; sleep 0.05; done\n' "$port"
        fi
    done
} >"$work/replay.sh"
if bash "$work/replay.sh" >"$work/replay.out" 2>&1; then
    # What the pasted commands did, as their output and the printer's log show it.
    received=$(sed -n 's/^<< //p' files/received.log | tr '\n' ' ')
    if ! grep -q '"printSpeed": {"index": 3, "text": "220 mm/s"}' "$work/replay.out"; then
        fail "the pasted set did not change the print speed"
    elif ! grep -q "^Status file files/saved.sts (switches 1, 2, 11 and 12" "$work/replay.out"; then
        fail "the pasted show did not show the status file"
    elif [[ $received != *"1b 61 01 0a"* || $received != *"1b 40 48 65 6c 6c 6f 20 66 72 6f 6d"* ]]; then
        fail "the hexadecimal text or the .bin file did not reach the printer: $received"
    else
        passed=$((passed + 1))
    fi
else
    fail "a pasted command failed"
    cat "$work/replay.sh" "$work/replay.out"
fi
[ -f "$work/replay.pid" ] && kill "$(cat "$work/replay.pid")" 2>/dev/null

# 3. The simulated printer's pseudo-terminal is no serial printer for this program: it has no
# modem lines, so the printer's DSR cannot be seen and the port is refused (exit status 1).
"$bin/qtx-printer-sim" --no-tcp --pty-link "$work/tty" >"$work/pty.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/tty" ] && break; sleep 0.05; done
"$bin/tarnwell-cli" --device "serial:$work/tty" check >"$work/serial.out" 2>&1
rc=$?
if [ "$rc" -ne 1 ] || ! grep -q "the modem lines cannot be read" "$work/serial.out"; then
    fail "serial on the pseudo-terminal: status $rc, $(cat "$work/serial.out")"
else
    passed=$((passed + 1))
fi

finish
