#!/usr/bin/env bash
# End-to-end: tarnwell-cli against qtx-printer-sim over loopback TCP.
# Usage: cli_test.sh BIN_DIR
set -uo pipefail
bin=$1
work=$(mktemp -d)
sims=()
cleanup() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
fail() {
    echo "FAIL: $current: $*"
    failed=$((failed + 1))
    ok=0
}
expect_eq() { [ "$1" == "$2" ] || fail "expected [$2], got [$1]"; }
expect_contains() { grep -qF -- "$2" <<<"$1" || fail "expected to find [$2] in [$1]"; }

# Starts a simulated printer with the given options; sets $device, $log and $state.
start_sim() {
    local name=$1
    shift
    log="$work/$name.log"
    state="$work/$name.state"
    "$bin/qtx-printer-sim" --tcp 0 --log "$log" --state "$state" "$@" >"$work/$name.out" 2>&1 &
    sims+=($!)
    for _ in $(seq 100); do
        grep -q "listening on" "$work/$name.out" 2>/dev/null && break
        sleep 0.05
    done
    device="socket://127.0.0.1:$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.out")"
}

cli() {
    out=$("$bin/tarnwell-cli" "$@" 2>"$work/stderr")
    rc=$?
    err=$(cat "$work/stderr")
}

run() {
    current=$1
    ok=1
    "$1"
    [ $ok -eq 1 ] && passed=$((passed + 1))
}

test_check() {
    start_sim check
    cli --device "$device" check
    expect_eq "$rc" 0
    expect_eq "$err" "Information: Printer is connected."
    expect_contains "$(cat "$log")" "<< 1b 40"
}

test_get_json() {
    start_sim getjson
    cli --device "$device" get --json
    expect_eq "$rc" 0
    expect_contains "$out" '"identity": {"firmware": "V1.02 Rev.A", "model": "QTX-K512", "language": "ENGLISH"}'
    expect_contains "$out" '"5": [1, 2, 2, 2, 2, 2, 2, 2]'
    expect_contains "$out" '"printSpeed": {"index": 1, "text": "300 mm/s [Default]"}'
    expect_contains "$out" '"doubleByteFont": {"index": 6, "text": "[Single Byte Font]"}'
    expect_contains "$err" "Success to get status of printer."
}

test_set_pin_then_get() {
    start_sim setpin
    cli --device "$device" set --pin 5.1=off --pin 11.8=on --setting "printSpeed=260 mm/s"
    expect_eq "$rc" 0
    expect_contains "$err" "Success to set status of printer"
    cli --device "$device" get --json
    expect_contains "$out" '"5": [2, 2, 2, 2, 2, 2, 2, 2]'
    expect_contains "$out" '"11": [2, 2, 2, 2, 2, 2, 2, 1]'
    expect_contains "$out" '"printSpeed": {"index": 2, "text": "260 mm/s"}'
    expect_contains "$(cat "$state")" "11=10000000"
}

test_set_from_status_file() {
    start_sim stsa
    "$bin/tarnwell-cli" --device "$device" set --pin 2.1=on --pin 12.3=on 2>/dev/null
    cli --device "$device" get --sts "$work/saved.sts"
    expect_eq "$rc" 0
    expect_eq "$(stat -c %s "$work/saved.sts")" 292
    start_sim stsb
    cli --device "$device" set --sts "$work/saved.sts"
    expect_eq "$rc" 0
    cli --device "$device" get --json
    expect_contains "$out" '"2": [1, 2, 2, 2, 2, 2, 2, 2]'
    expect_contains "$out" '"12": [2, 2, 1, 2, 2, 2, 2, 2]'
}

test_show() {
    cli show "$work/saved.sts"
    expect_eq "$rc" 0
    expect_contains "$out" "Memory switch 12: 1=off 2=off 3=on"
    cp "$work/saved.sts" "$work/saved.STS"
    cli show "$work/saved.STS"
    expect_eq "$rc" 2
    expect_eq "$err" "Warning: Wrong format files loaded."
}

test_printing() {
    start_sim printing
    cli --device "$device" selftest
    expect_eq "$rc" 0
    expect_contains "$(cat "$log")" "<< 1d 28 41 02 00 01 02"
    cli --device "$device" print-status
    expect_eq "$rc" 0
    expect_contains "$(cat "$log")" "<< 1b 39 06"
    cli --device "$device" print-codepage
    expect_eq "$rc" 0
    expect_contains "$(cat "$log")" "<< 1b 39 05"
}

test_send() {
    start_sim send
    cli --device "$device" send "1b 61 01 0a"
    expect_eq "$rc" 0
    printf '\x1b\x40\x0a' >"$work/cmd.bin"
    cli --device "$device" send --file "$work/cmd.bin"
    expect_eq "$rc" 0
    sleep 0.2
    expect_contains "$(cat "$log")" "<< 1b 61 01 0a"
    expect_contains "$(cat "$log")" "<< 1b 40 0a"
}

test_refused_printer() {
    start_sim refused --maker kestran
    cli --device "$device" get
    expect_eq "$rc" 1
    expect_eq "$err" "Warning: This printer don't match our company name."
    start_sim silent --silent
    cli --device "$device" check
    expect_eq "$rc" 1
    expect_contains "$err" "Warning: The printer did not answer. Another program may be using it"
}

test_bad_usage() {
    cli --device "socket://127.0.0.1:0" check
    expect_eq "$rc" 2
    cli --device "socket://127.0.0.1:9100" set --setting "printSpeed=999 mm/s"
    expect_eq "$rc" 2
    expect_contains "$err" "260 mm/s"
    cli --device "socket://127.0.0.1:9100" set --pin 7.1=on
    expect_eq "$rc" 2
    cli frobnicate
    expect_eq "$rc" 2
    cli --device "socket://127.0.0.1:9100" send --file "$work/missing.bin"
    expect_eq "$rc" 2
    cli --help
    expect_eq "$rc" 0
    expect_contains "$out" "download-font FILE"
}

test_nothing_listening() {
    cli --device "socket://127.0.0.1:1" check
    expect_eq "$rc" 1
    expect_contains "$err" "Error: Error : Failed to connected"
    expect_contains "$err" "Warning: Can't open port and Printer is disconnected"
}

for t in test_check test_get_json test_set_pin_then_get test_set_from_status_file test_show test_printing test_send \
    test_refused_printer test_bad_usage test_nothing_listening; do
    run "$t"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
