#!/usr/bin/env bash
# The newcomer's first minute: a simulated printer on loopback, and the program ready to talk to it.
set -euo pipefail
bin=${1:-build/bin}
work=$(mktemp -d)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT

"$bin/qtx-printer-sim" --tcp 0 --state "$work/switches" --log "$work/received.log" >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do
    grep -q "listening on" "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "the simulated printer did not start" >&2; exit 1; }
device="socket://127.0.0.1:$port"
echo "== A simulated QTX-K512 printer listens on 127.0.0.1:$port"

if [ -x "$bin/tarnwell" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "== Opening Tarnwell Manager for it: press \"Check Communication\", then \"Run Manager\"."
    "$bin/tarnwell" "$device"
    exit 0
fi

echo "== No display here, so this is the command-line walkthrough. To see the windows, run"
echo "   'make demo' in a desktop session (or: xvfb-run make demo, with a screenshot tool)."
run() {
    echo
    echo "\$ tarnwell-cli $*"
    "$bin/tarnwell-cli" "$@"
}
run --device "$device" check
run --device "$device" get
run --device "$device" set --setting "printSpeed=220 mm/s" --pin 5.1=off
run --device "$device" get --json
run --device "$device" send "1b 61 01 0a"
echo
echo "== What the printer received last:"
tail -n 3 "$work/received.log"
