#!/usr/bin/env bash
# The newcomer's first minute: a simulated printer on loopback, and the program ready to talk to it.
# Every command is shown as it can be pasted into a shell in the folder the demo runs in, and what
# is shown is exactly what runs: the shown line itself is handed to the shell.
# Usage: scripts/demo.sh [BIN_DIR [FILES_DIR]]
#   BIN_DIR    the programs (build/bin)
#   FILES_DIR  the simulated printer's memory and log and the walkthrough's files (BIN_DIR/../demo)
# TARNWELL_DEMO_PORT is the first TCP port tried (9100); a port in use is passed over.
set -euo pipefail
bin=${1:-build/bin}
files=${2:-$(dirname "$bin")/demo}
first_port=${TARNWELL_DEMO_PORT:-9100}
mkdir -p "$files"
rm -f "$files/printer.state" "$files/received.log" "$files/saved.sts" "$files/hello.bin"
out=$(mktemp)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null; rm -f "$out"' EXIT

# A word as the shell reads it back: left alone when it is plain, else in single quotes.
quote() {
    local word quoted=()
    for word in "$@"; do
        if [[ $word =~ ^[A-Za-z0-9_./:=@%+,-]+$ ]]; then
            quoted+=("$word")
        else
            quoted+=("'${word//\'/\'\\\'\'}'")
        fi
    done
    echo "${quoted[*]}"
}

# Shows a command line and runs that very line; a failing command ends the walkthrough.
shown() {
    printf '\n$ %s\n' "$1"
    eval "$1"
}

in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$first_port
while in_use "$port"; do
    port=$((port + 1))
    [ "$port" -lt $((first_port + 100)) ] || { echo "demo: no free TCP port from $first_port on" >&2; exit 1; }
done

echo "== A simulated QTX-K512 printer on 127.0.0.1:$port (it runs until the demo ends):"
line="$(quote "$bin/qtx-printer-sim" --tcp "$port" --state "$files/printer.state" --log "$files/received.log") &"
printf '$ %s\n' "$line"
# Its one line of output ("listening on ...") is read back from a file to know that it is ready.
eval "$line" >"$out"
sim=$!
for _ in $(seq 100); do
    grep -q "listening on" "$out" && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.05
done
grep -q "listening on" "$out" || { echo "demo: the simulated printer did not start" >&2; exit 1; }
cat "$out"
device="socket://127.0.0.1:$port"
cli=$bin/tarnwell-cli

if [ -x "$bin/tarnwell" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo
    echo "== Opening Tarnwell Manager for it: press \"Check Communication\", then \"Run Manager\"."
    shown "$(quote "$bin/tarnwell" "$device")"
    exit 0
fi

echo
echo "== No display here, so this is the command-line walkthrough. Each line after a \$ can be"
echo "   pasted into a shell in this folder; start the simulated printer first, as above."
echo "   (To see the windows, run 'make demo' in a desktop session; scripts/screenshots.sh takes"
echo "   pictures of them on a virtual X server, installing what it needs.)"
shown "$(quote "$cli" --device "$device" check)"
shown "$(quote "$cli" --device "$device" get)"
shown "$(quote "$cli" --device "$device" set --setting "printSpeed=220 mm/s" --pin 5.1=off)"
shown "$(quote "$cli" --device "$device" get --json)"
echo
echo "== A status file keeps switches 1, 2, 11 and 12 (and with them the code page, print speed"
echo "   and density), not switches 3 to 6:"
shown "$(quote "$cli" --device "$device" get --sts "$files/saved.sts")"
shown "$(quote "$cli" show "$files/saved.sts")"
echo
echo "== Raw printer commands, typed in hexadecimal, and a .bin file, whose bytes go out as they are:"
shown "$(quote "$cli" --device "$device" send "1b 61 01 0a")"
shown "$(quote printf '\x1b\x40Hello from a .bin file\n') > $(quote "$files/hello.bin")"
shown "$(quote "$cli" --device "$device" send --file "$files/hello.bin")"
echo
echo "== What the simulated printer received last, in hexadecimal:"
shown "$(quote tail -n 3 "$files/received.log")"
