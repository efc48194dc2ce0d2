#!/usr/bin/env bash
# Starts the simulated printer on loopback and talks to it with the command-line tool.
set -euo pipefail
bin=${1:-build/bin}
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/qtx-printer-sim" --tcp 0 --state "$work/switches" >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do
    grep -q "listening on" "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "the simulated printer did not start" >&2; exit 1; }
device="socket://127.0.0.1:$port"

echo "== A simulated QTX-K512 printer listens on 127.0.0.1:$port"
echo
echo "== tarnwell-cli --device $device check"
"$bin/tarnwell-cli" --device "$device" check
echo
echo "== tarnwell-cli --device $device get"
"$bin/tarnwell-cli" --device "$device" get
echo
echo "== tarnwell-cli --device $device set --setting printSpeed=\"220 mm/s\""
"$bin/tarnwell-cli" --device "$device" set --setting "printSpeed=220 mm/s"
echo
echo "== tarnwell-cli --device $device get --json"
"$bin/tarnwell-cli" --device "$device" get --json
