#!/usr/bin/env bash
# The Windows tarnwell-cli.exe under Wine against the Linux build's simulated printer: over Winsock,
# over a COM port that Wine maps onto the simulator's pseudo-terminal, preselected from the registry,
# and holding and giving back a printer of a private print scheduler that Wine's spooler shows.
# The Windows simulated printer, qtx-printer-sim.exe, under Wine, served to both builds' tools and to
# raw clients, its options; the release archive, and the setup program installed and uninstalled.
# Usage: wine_test.sh TEST WINDOWS_BIN LINUX_BIN FAKE_DSR_LIBRARY STUB_BACKEND
#   TEST is socket_json, serial_get_set, status, registry_preselects, spooler_hold, sim_serves_cli,
#   sim_jobs_in_turn, sim_prints_its_settings, sim_console_status, sim_options, release_zip or setup.
# WINEPREFIX names the test prefix (started by scripts/wine-prefix.sh).
set -uo pipefail
test_name=$1
win_bin=$2
linux_bin=$3
fake_dsr=$4
stub_backend=$5
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)

: "${WINEPREFIX:?the Wine prefix of the tests}"
export WINEDEBUG=-all
for program in "$win_bin/tarnwell-cli.exe" "$win_bin/qtx-printer-sim.exe" "$linux_bin/qtx-printer-sim" "$linux_bin/tarnwell-cli" "$fake_dsr"; do
    if [ ! -e "$program" ]; then
        echo "FAIL: $program is missing (the Linux build comes first: cmake --build --preset default)"
        exit 1
    fi
done

work=$(mktemp -d)
pids=()
private_prefix=
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    [ -n "$private_prefix" ] && timeout 60 "$scripts/wine-prefix.sh" stop "$private_prefix"
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "FAIL: $test_name: $*"
    failed=1
}
expect_eq() { [ "$1" == "$2" ] || fail "expected [$2], got [$1]"; }
expect_contains() { grep -qF -- "$2" <<<"$1" || fail "expected to find [$2] in [$1]"; }
expect_lacks() { grep -qF -- "$2" <<<"$1" && fail "did not expect [$2] in [$1]"; }

# Waits until a file holds a text; false after five seconds.
await() {
    for _ in $(seq 100); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# A simulated printer on a free loopback port and a pseudo-terminal at $work/pty; sets $port.
start_sim() {
    "$linux_bin/qtx-printer-sim" --tcp 0 --pty-link "$work/pty" --state "$work/sim.state" "$@" >"$work/sim.out" 2>&1 &
    pids+=($!)
    await "$work/sim.out" "pseudo-terminal" || fail "the simulated printer did not start"
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
}

# Maps a COM port of the prefix onto the simulator's pseudo-terminal. The tests run side by side in
# one prefix, so each has COM ports of its own: serial_get_set com7 and com13, registry_preselects
# com8, spooler_hold com9, status com11.
map_com() { ln -sfn "$work/pty" "$WINEPREFIX/dosdevices/$1"; }

# tarnwell-cli.exe: sets $rc, $out and $err; line ends as a Windows console program writes them are
# compared as plain ones.
win_cli() {
    wine "$win_bin/tarnwell-cli.exe" "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}
# The same, with the modem lines answered (DSR on) for a COM port on a pseudo-terminal.
win_cli_dsr() {
    LD_PRELOAD="$fake_dsr" wine "$win_bin/tarnwell-cli.exe" "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}
linux_cli() { "$linux_bin/tarnwell-cli" "$@" 2>"$work/linux.err"; }

test_socket_json() {
    start_sim
    local expected
    expected=$(linux_cli --device "socket://127.0.0.1:$port" get --json)
    [ -n "$expected" ] || fail "the Linux build read nothing"
    win_cli --device "socket://127.0.0.1:$port" get --json
    expect_eq "$rc" 0
    expect_eq "$out" "$expected"
    expect_eq "$err" "$(cat "$work/linux.err")"
    win_cli --device "socket://127.0.0.1:1" check
    expect_eq "$rc" 1
    expect_contains "$err" "Error: Error : Failed to connected"
    expect_contains "$err" "Warning: Can't open port and Printer is disconnected"
    # Every line ends once, in CR LF as a console program's do, never in CR CR LF.
    if grep -q $'\r\r' "$work/err"; then fail "a line of the error ends in CR CR LF: $(od -c "$work/err" | head -5)"; fi
    expect_eq "$(grep -c $'\r$' "$work/err")" "$(wc -l <"$work/err")"
}

test_serial_get_set() {
    start_sim
    map_com com7
    # A pseudo-terminal has no modem lines: without an answer for DSR the port is refused.
    win_cli --device COM7 check
    expect_eq "$rc" 1
    expect_contains "$err" "Warning: Can't open port and Printer is disconnected"
    expect_contains "$err" "COM7: the modem lines cannot be read"
    # COM10 and up are opened in the device namespace; the messages name the port as it was typed.
    map_com com13
    win_cli --device COM13 check
    expect_eq "$rc" 1
    expect_contains "$err" "COM13: the modem lines cannot be read"
    expect_lacks "$err" '\\.\COM13'

    local expected
    expected=$(linux_cli --device "socket://127.0.0.1:$port" get --json)
    win_cli_dsr --device COM7 get --json
    expect_eq "$rc" 0
    expect_eq "$out" "$expected"
    expect_contains "$err" "Information: Success to get status of printer."

    win_cli_dsr --device '\\.\COM7' set --pin 5.1=off --setting "printSpeed=260 mm/s"
    expect_eq "$rc" 0
    expect_contains "$err" "Information: Success to set status of printer"
    local after
    after=$(linux_cli --device "socket://127.0.0.1:$port" get --json)
    expect_contains "$after" '"5": [2,'
    expect_contains "$after" '"text": "260 mm/s"'
    expect_eq "$(linux_cli --device "socket://127.0.0.1:$port" get --json)" "$after"
    # The line's own settings are given back when the port is closed.
    local before
    before=$(stty -F "$work/pty" -g)
    win_cli_dsr --device 'serial:COM7?baud=19200+bits=7+parity=even+flow=soft' check
    expect_eq "$rc" 0
    expect_eq "$(stty -F "$work/pty" -g)" "$before"
}

# The live status from tarnwell-cli.exe: the same as from the Linux build, over Winsock and over a
# COM port on the simulator's serial line.
test_status() {
    start_sim --paper-near-end
    map_com com11
    local expected
    expected=$(linux_cli --device "socket://127.0.0.1:$port" status --check)
    win_cli --device "socket://127.0.0.1:$port" status --check
    expect_eq "$rc" 1
    expect_eq "${out%% | *}" "${expected%% | *}"
    expect_contains "$out" " | time="
    win_cli_dsr --device COM11 status
    expect_eq "$rc" 0
    expect_eq "$out" "$(linux_cli --device "socket://127.0.0.1:$port" status | sed 's|^Printer: .*|Printer: COM11|')"
    expect_eq "$err" ""
}

registry() { wine reg add "$1" /v "$2" /t "$3" /d "$4" /f </dev/null >/dev/null 2>&1 || fail "reg add $1 $2"; }

test_registry_preselects() {
    start_sim
    map_com com8
    local printers='HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers'
    registry "$printers\\Bench test" Port REG_SZ COM8:
    registry 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports' COM8: REG_SZ 9600,n,8,1
    local expected
    expected=$(linux_cli --device "socket://127.0.0.1:$port" get --json)
    win_cli_dsr --device "Bench test" get --json
    expect_eq "$rc" 0
    expect_eq "$out" "$expected"

    registry "$printers\\Counter test" Port REG_SZ IP_127.0.0.1
    registry "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.1" \
        PortNumber REG_DWORD "$port"
    win_cli --device "Counter test" check
    expect_eq "$rc" 0
    expect_eq "$err" "Information: Printer is connected."

    registry "$printers\\Paper test" Port REG_SZ FILE:
    win_cli --device "Paper test" check
    expect_eq "$rc" 2
    expect_contains "$err" "The printer \"Paper test\" prints to \"FILE:\""
    win_cli --device "Nobody test" check
    expect_eq "$rc" 2
    expect_contains "$err" "There is no printer \"Nobody test\" on this system."
    for key in "Bench test" "Counter test" "Paper test"; do
        wine reg delete "$printers\\$key" /f </dev/null >/dev/null 2>&1
    done
}

# A private print scheduler with a serial queue and a network queue, both on stub backends.
start_cups() {
    local root="$work/cups"
    mkdir -p "$root"/{run,spool,tmp,cache,state,log,serverbin/backend,sink}
    chmod 1777 "$root/sink"
    for d in filter notifier cgi-bin driver monitor daemon; do
        [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$root/serverbin/$d"
    done
    for scheme in serial parallel usb socket; do
        install -m 755 "$stub_backend" "$root/serverbin/backend/$scheme"
    done
    cat >"$root/cupsd.conf" <<CONF
Listen $root/run/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$root/cups-files.conf" <<CONF
ServerRoot $root
RequestRoot $root/spool
TempDir $root/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
DataDir /usr/share/cups
SystemGroup root
ServerBin $root/serverbin
FileDevice Yes
CONF
    /usr/sbin/cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" </dev/null >"$root/cupsd.out" 2>&1 &
    pids+=($!)
    export CUPS_SERVER="$root/run/cups.sock"
    for _ in $(seq 100); do
        [ -S "$CUPS_SERVER" ] && break
        sleep 0.05
    done
    lpadmin -h "$CUPS_SERVER" -p WineReceipt -E -v serial:/dev/ttyS9 || fail "lpadmin WineReceipt"
    lpadmin -h "$CUPS_SERVER" -p WineKitchen -E -v socket://127.0.0.1:9 || fail "lpadmin WineKitchen"
}

helper() { wine "$win_bin/spooler_helper.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# Starts the helper holding a port's printers; sets $held_pid once it holds them.
start_holding() {
    wine "$win_bin/spooler_helper.exe" hold "$1" </dev/null >"$work/hold.out" 2>&1 &
    held_pid=$!
    pids+=($held_pid)
    await "$work/hold.out" "^held" || fail "the helper did not hold the printers"
}

records() { ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/Tarnwell/held-queues.* 2>/dev/null; }

# Forgets Wine's copies of the scheduler's printers: the next program start makes them afresh.
forget_printers() {
    for name in WineReceipt WineKitchen; do
        wine reg delete "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\$name" /f </dev/null >/dev/null 2>&1
    done
}

test_spooler_hold() {
    forget_printers
    start_cups
    start_sim
    map_com com9
    rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Local/Tarnwell/held-queues.*
    # Wine's spooler shows the private scheduler's queues, on ports of its own.
    local list
    list=$(helper list)
    expect_contains "$list" $'WineReceipt\tCUPS:WineReceipt'
    expect_contains "$list" $'WineKitchen\tCUPS:WineKitchen'
    # Installed on a COM port, as a receipt printer would be.
    helper port WineReceipt COM9: || fail "the printer could not be moved to COM9:"
    expect_contains "$(helper list)" $'WineReceipt\tCOM9:\t0'

    # Held while the program uses the port, given back when it ends.
    win_cli_dsr --device COM9 check
    expect_eq "$rc" 0
    expect_contains "$err" "Information: print queues held off COM9 while this program uses it: WineReceipt."
    expect_eq "$(helper attributes WineReceipt)" 0
    expect_eq "$(helper attributes WineKitchen)" 0

    # Ctrl+C: the console control handler gives the printer back.
    start_holding COM9
    expect_eq "$(helper attributes WineReceipt)" 1024 # off line: its jobs wait
    [ -n "$(records)" ] || fail "no record while the printer is held"
    kill -INT "$held_pid"
    wait "$held_pid" 2>/dev/null
    expect_eq "$(helper attributes WineReceipt)" 0
    expect_eq "$(records)" ""

    # Killed outright: the next start gives it back and says so.
    start_holding COM9
    kill -KILL "$held_pid"
    wait "$held_pid" 2>/dev/null
    expect_eq "$(helper attributes WineReceipt)" 1024
    [ -n "$(records)" ] || fail "the killed program left no record"
    win_cli --device socket://127.0.0.1:"$port" check
    expect_eq "$rc" 0
    expect_contains "$err" "Information: printer queues held by an earlier run were given back: WineReceipt."
    expect_eq "$(helper attributes WineReceipt)" 0
    expect_eq "$(records)" ""

    # A printer that was off line before stays so, and is not named as given back.
    helper set-attributes WineReceipt 1024 || fail "set-attributes"
    start_holding COM9
    kill -KILL "$held_pid"
    wait "$held_pid" 2>/dev/null
    win_cli --device socket://127.0.0.1:"$port" check
    expect_lacks "$err" "given back"
    expect_eq "$(helper attributes WineReceipt)" 1024

    # Wine keeps the printer's state in its own registry: the scheduler's queue never changed.
    expect_contains "$(lpstat -h "$CUPS_SERVER" -p WineReceipt)" "enabled"
    forget_printers
}

# The Windows simulated printer on a free loopback port; sets $port and $sim_pid. Its standard input
# is $sim_input when set.
start_win_sim() {
    wine "$win_bin/qtx-printer-sim.exe" --tcp 0 "$@" <"${sim_input:-/dev/null}" >"$work/winsim.out" 2>"$work/winsim.err" &
    sim_pid=$!
    pids+=("$sim_pid")
    port=
    await "$work/winsim.out" "^listening on" || fail "qtx-printer-sim.exe did not start: $(cat "$work/winsim.err")"
    port=$(tr -d '\r' <"$work/winsim.out" | sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p')
    [ -n "$port" ] || fail "no port in [$(cat "$work/winsim.out")]"
}

# Whether a process runs; a child that ended stays a zombie until waited for.
running() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [[ $state != Z* ]]
}

# Ends the Windows simulated printer as Ctrl+C does; sets $sim_rc. One that is still running after ten
# seconds fails the test and is killed.
interrupt_win_sim() {
    kill -INT "$sim_pid"
    for _ in $(seq 200); do
        running "$sim_pid" || break
        sleep 0.05
    done
    if running "$sim_pid"; then
        fail "qtx-printer-sim.exe did not end on Ctrl+C"
        kill -KILL "$sim_pid"
    fi
    wait "$sim_pid"
    sim_rc=$?
}

# Lines of hexadecimal bytes as one line.
hex_lines() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

# One byte from the client on descriptor $1 within $2 seconds, as hexadecimal; nothing when none came.
receive() { timeout "$2" dd bs=1 count=1 status=none <&"$1" | od -An -tx1 | tr -d ' \n'; }

test_sim_serves_cli() {
    start_sim
    local linux_port=$port expected
    expected=$(linux_cli --device "socket://127.0.0.1:$linux_port" get --json)
    [ -n "$expected" ] || fail "the Linux build read nothing from the Linux simulator"
    start_win_sim --state "$work/win.state"
    # Both builds' tools read it as they read the Linux simulator.
    expect_eq "$(linux_cli --device "socket://127.0.0.1:$port" get --json)" "$expected"
    win_cli --device "socket://127.0.0.1:$port" get --json
    expect_eq "$rc" 0
    expect_eq "$out" "$expected"
    expect_contains "$err" "Information: Success to get status of printer."

    # The same change on both simulators leaves both with the same switches, in the same state file.
    win_cli --device "socket://127.0.0.1:$port" set --pin 5.1=off --setting "printSpeed=260 mm/s"
    expect_eq "$rc" 0
    expect_contains "$err" "Information: Success to set status of printer"
    linux_cli --device "socket://127.0.0.1:$linux_port" set --pin 5.1=off --setting "printSpeed=260 mm/s" >/dev/null ||
        fail "the Linux simulator was not set"
    local after
    after=$(linux_cli --device "socket://127.0.0.1:$port" get --json)
    expect_contains "$after" '"5": [2,'
    expect_contains "$after" '"text": "260 mm/s"'
    expect_eq "$(linux_cli --device "socket://127.0.0.1:$linux_port" get --json)" "$after"

    # Ctrl+C ends it cleanly and keeps the switches (written again at the end, though removed
    # meanwhile); the next start serves them.
    rm "$work/win.state"
    interrupt_win_sim
    expect_eq "$sim_rc" 0
    expect_eq "$(tr -d '\r' <"$work/winsim.err")" ""
    expect_eq "$(cat "$work/win.state")" "$(cat "$work/sim.state")"
    [ ! -e "$work/win.state.tmp" ] || fail "the state's temporary file was left behind"
    start_win_sim --state "$work/win.state"
    win_cli --device "socket://127.0.0.1:$port" get --json
    expect_eq "$out" "$after"
    interrupt_win_sim
    expect_eq "$sim_rc" 0
}

test_sim_jobs_in_turn() {
    mkdir "$work/receipts"
    echo "an earlier receipt" >"$work/receipts/job-0001.txt" # kept: the next name is taken
    start_win_sim --receipts "$work/receipts" --log "$work/win.log" --paper-near-end
    local first_one='first job, part one\n\x10\x04\x04' first_two='first job, part two\n\x1dV\x00\x1dI\x03'
    local second='second job\n\x1dI\x03'
    exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection"
    printf "$first_one" >&3
    expect_eq "$(receive 3 2)" 1e # live status during the job: paper near its end
    # A second connection waits its turn: no answer while the first is served.
    exec 4<>"/dev/tcp/127.0.0.1/$port" || fail "no second connection"
    printf "$second" >&4
    expect_eq "$(receive 4 0.3)" ""
    printf "$first_two" >&3
    expect_eq "$(receive 3 2)" 63
    exec 3>&-
    expect_eq "$(receive 4 2)" 63 # served once the first closed
    exec 4>&-
    await "$work/receipts/job-0003.txt" "second job" || fail "no receipt of the second job"
    expect_eq "$(cat "$work/receipts/job-0001.txt")" "an earlier receipt"
    # Each receipt's first line names the settings in force: the switches' as they leave the factory.
    local header='[code page: PC437 (USA: Standard Europe), font: Font A (12x24), double-byte font: none, emulation: Emulation 1, cutter: Full Cutting]'
    expect_eq "$(cat "$work/receipts/job-0002.txt")" "$header"$'\nfirst job, part one\nfirst job, part two\n-------- cut --------'
    expect_eq "$(tr -cd '\r' <"$work/receipts/job-0002.txt" | wc -c)" 0 # line ends as the printer got them
    expect_eq "$(cat "$work/receipts/job-0003.txt")" "$header"$'\nsecond job'
    # The log has every byte each way, in order.
    expect_eq "$(tr -d '\r' <"$work/win.log" | sed -n 's/^<< //p' | hex_lines)" \
        "$(printf "$first_one$first_two$second" | od -An -tx1 | hex_lines)"
    expect_eq "$(tr -d '\r' <"$work/win.log" | sed -n 's/^>> //p' | hex_lines)" "1e 63 63"
    interrupt_win_sim
    expect_eq "$sim_rc" 0
    # Dropped on the model request, as a printer that loses power would: no answer, the connection
    # ends, and the next client is served.
    start_win_sim --fault 'model:drop*1'
    exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection"
    printf '\x1dI\x43' >&3
    # cat fails on the reset; 124 would be a connection left open.
    expect_eq "$(
        timeout 2 cat <&3 2>/dev/null | od -An -tx1
        echo "${PIPESTATUS[0]}"
    )" 1
    exec 3>&-
    win_cli --device "socket://127.0.0.1:$port" check
    expect_eq "$rc" 0
    expect_eq "$err" "Information: Printer is connected."
    interrupt_win_sim

    # --reject-busy: a second connection is closed at once, and the first is still served.
    start_win_sim --reject-busy
    exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection"
    printf '\x1dI\x03' >&3
    expect_eq "$(receive 3 2)" 63
    exec 4<>"/dev/tcp/127.0.0.1/$port" || fail "no second connection"
    expect_eq "$(
        timeout 2 cat <&4 2>/dev/null | od -An -tx1
        echo "${PIPESTATUS[0]}"
    )" 0
    printf '\x1dI\x03' >&3
    expect_eq "$(receive 3 2)" 63
    exec 3>&- 4>&-
    interrupt_win_sim
    expect_eq "$sim_rc" 0
}

# The Windows simulated printer prints as its switches say, its pages and fonts through Windows'
# own code pages: the code page and the double-byte font set, then text without ESC t.
test_sim_prints_its_settings() {
    mkdir "$work/receipts"
    start_win_sim --receipts "$work/receipts"
    linux_cli --device "socket://127.0.0.1:$port" set --setting "codePage=PC858 (Euro)" \
        --setting "doubleByteFont=GB2312" >/dev/null || fail "not set: $(cat "$work/linux.err")"
    exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection"
    printf 'Total 5,00 \x1c.\xd5\n\x1c&\xd6\xd0\xce\xc4\n\x1dV\x00' >&3
    exec 3>&-
    await "$work/receipts/job-0001.txt" "cut --------" || fail "no receipt"
    expect_eq "$(cat "$work/receipts/job-0001.txt")" "[code page: PC858 (Euro), font: Font A (12x24), double-byte font: GB2312, emulation: Emulation 1, cutter: Full Cutting]
Total 5,00 €
中文
-------- cut --------"
    interrupt_win_sim
    expect_eq "$sim_rc" 0
}

test_sim_console_status() {
    mkfifo "$work/console"
    sim_input="$work/console"
    # Opened both ways, so that neither side waits for the other.
    exec 5<>"$work/console"
    start_win_sim --console
    exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection"
    printf '\x1da\x0f' >&3
    local status=""
    for _ in 1 2 3 4; do status+=$(receive 3 2); done
    expect_eq "$status" 10000000
    echo "cover-open on" >&5
    status=""
    for _ in 1 2 3 4; do status+=$(receive 3 2); done
    expect_eq "$status" 38000000
    printf 'paper-near-end on\r\n' >&5 # a line as Windows ends it
    status=""
    for _ in 1 2 3 4; do status+=$(receive 3 2); done
    expect_eq "$status" 38000300
    echo "frobnicate on" >&5
    await "$work/winsim.err" "not 'frobnicate on'" || fail "no complaint about [frobnicate on]: $(cat "$work/winsim.err")"
    expect_contains "$(tr -d '\r' <"$work/winsim.out")" "conditions: paper-near-end cover-open"
    exec 3>&-
    interrupt_win_sim
    expect_eq "$sim_rc" 0
    exec 5>&-
}

# qtx-printer-sim.exe with OPTIONS...; sets $rc, $out and $err.
win_sim_once() {
    timeout 30 wine "$win_bin/qtx-printer-sim.exe" "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}

test_sim_options() {
    win_sim_once --version
    expect_eq "$rc" 0
    expect_eq "$out" "$("$linux_bin/qtx-printer-sim" --version)"
    win_sim_once --help
    expect_eq "$rc" 0
    expect_contains "$out" "--state FILE"
    expect_contains "$out" "--bind ADDR"
    expect_lacks "$out" "--pty"
    expect_lacks "$out" "--no-tcp"

    mkdir "$work/folder"
    echo x >"$work/plain"
    printf 'these are not switches\n' >"$work/bad.state"
    # A port that is taken: the Linux simulator holds it.
    start_sim
    local taken=$port
    # Each case: the exit code, what standard error says, and the options.
    local cases=(
        "2|--pty: Windows has no pseudo-terminals; the simulated printer serves TCP only there|--pty"
        "2|--pty-link: Windows has no pseudo-terminals|--pty-link x"
        "2|--tcp needs a number from 0 to 65535, not 'abc'|--tcp abc"
        "2|--bind needs an IPv4 address, not 'localhost'|--bind localhost"
        "2|unknown option '--frobnicate'|--frobnicate"
        "2|--no-tcp: Windows has no pseudo-terminals|--no-tcp"
        "1|folder: not a regular file|--tcp 0 --state $work/folder"
        "1|NUL: not a regular file|--tcp 0 --state NUL"
        "1|NUL: not a regular file|--tcp 0 --log NUL"
        "1|folder: not a regular file|--tcp 0 --log $work/folder"
        "1|not a state file of the simulated printer|--tcp 0 --state $work/bad.state"
        "1|missing: |--tcp 0 --receipts $work/missing"
        "1|plain: not a directory|--tcp 0 --receipts $work/plain"
        "1|127.0.0.1:$taken: the address and port are in use|--tcp $taken"
        "1|192.0.2.1:0: the address is not one of this machine's|--tcp 0 --bind 192.0.2.1"
        "1|nodir/state.tmp: |--tcp 0 --state $work/nodir/state"
    )
    local entry code says options
    for entry in "${cases[@]}"; do
        IFS='|' read -r code says options <<<"$entry"
        # shellcheck disable=SC2086 # the options are words
        win_sim_once $options
        [ "$rc" == "$code" ] || fail "$options: exit code $rc, not $code ($err)"
        expect_contains "$err" "$says"
        expect_lacks "$out" "listening"
    done
    expect_eq "$(cat "$work/bad.state")" "these are not switches"
    expect_eq "$(ls "$work/folder")" ""
}

# The release archive unpacked into the test's folder: the seven files, the programs stripped (their
# debugging information is beside them in the build folder, tied by a debug link), the texts with
# Windows line ends, the profile schema as the command line's help names it, and each program
# started as it comes out of it, with no DLL beside it: tarnwell.exe opens on the simulated printer,
# connects and ends with Exit.
test_release_zip() {
    local zip objdump=${TARNWELL_OBJDUMP:-}
    zip=$(ls "$win_bin"/../tarnwell-*-windows-x86_64.zip 2>/dev/null | head -n 1)
    [ -n "$zip" ] || fail "no release archive beside $win_bin"
    [ -x "$objdump" ] || fail "TARNWELL_OBJDUMP names no objdump: [$objdump]"
    mkdir "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "the archive cannot be unpacked"
    local name
    name=$(basename "$zip" .zip)
    local dir="$work/unpacked/$name"
    expect_eq "$(cd "$dir" && ls | sort | tr '\n' ' ')" \
        "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt profile.schema.json qtx-printer-sim.exe tarnwell-cli.exe tarnwell.exe "
    local program sections debug word
    for program in tarnwell tarnwell-cli qtx-printer-sim; do
        sections=$("$objdump" -h "$dir/$program.exe" | awk '$2 ~ /^\./ {print $2}')
        expect_contains "$sections" ".text"
        expect_lacks "$sections" ".debug_"
        expect_contains "$sections" ".gnu_debuglink"
        debug="$win_bin/../release/debug/$program.exe.debug"
        expect_contains "$("$objdump" -h "$debug" 2>&1)" ".debug_info"
        [ "$(stat -c %s "$dir/$program.exe")" -lt "$(stat -c %s "$win_bin/$program.exe")" ] ||
            fail "$program.exe is not smaller than the build's"
    done

    local readme="$dir/README.txt" lines text_file
    lines=$(tr -cd '\n' <"$readme" | wc -c)
    [ "$lines" -gt 50 ] || fail "README.txt has $lines lines"
    for text_file in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        lines=$(tr -cd '\n' <"$dir/$text_file" | wc -c)
        expect_eq "$(grep -c $'\r$' "$dir/$text_file")" "$lines"
        expect_eq "$(tr -cd '\r' <"$dir/$text_file" | wc -c)" "$lines"
        expect_eq "$(tail -c 2 "$dir/$text_file" | od -An -tx1 | tr -d ' ')" 0d0a
    done
    expect_eq "$(tr -d '\r' <"$dir/LICENSE.txt" | md5sum)" "$(md5sum <"$scripts/../LICENSE")"
    expect_contains "$(tr -d '\r' <"$dir/THIRD-PARTY-NOTICES.txt")" "==== /usr/share/doc/mingw-w64-x86-64-dev/copyright ===="
    cmp -s "$dir/profile.schema.json" "$scripts/../docs/profile.schema.json" || fail "profile.schema.json is not the schema"
    local text
    text=$(tr -d '\r' <"$readme")
    for program in tarnwell.exe tarnwell-cli.exe qtx-printer-sim.exe "${name}-setup.exe /S" uninstall.exe; do
        expect_contains "$text" "$program"
    done
    expect_lacks "$text" "@PROJECT_VERSION@"
    expect_lacks "$text" "](docs/"
    # Every command and device form that the command line's help names, and its exit codes.
    local help words
    help=$(wine "$dir/tarnwell-cli.exe" --help </dev/null | tr -d '\r')
    words=$(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u)
    [ "$(wc -l <<<"$words")" -ge 10 ] || fail "no commands read from the help: [$words]"
    for word in $words 'COM3, \\.\COM12' LPT1 parallel:LPT1 'serial:COM1?baud=9600+bits=8+parity=none+stop=1+flow=hard' \
        usb:K512:PATH socket://HOST:PORT; do
        expect_contains "$text" "$word"
    done
    expect_contains "$help" "Exit status: 0 success, 1 the printer conversation failed, 2 bad usage or input"$'\n'"(status --check: 0 to 3 as above)."
    # What the help points at is there for a Windows user: no manual pages, no checkout.
    expect_contains "$help" "its JSON Schema is"$'\n'"profile.schema.json, beside tarnwell-cli.exe."
    expect_contains "$help" "See also README.txt, beside tarnwell-cli.exe."
    expect_lacks "$help" "docs/"
    expect_lacks "$help" "(1)"
    expect_contains "$text" "profile.schema.json"
    expect_contains "$text" "    0   success"
    expect_contains "$text" "    1   the printer conversation failed"
    expect_contains "$text" "    2   bad usage or input"

    local version
    version=$("$linux_bin/qtx-printer-sim" --version)
    expect_eq "$(wine "$dir/qtx-printer-sim.exe" --version </dev/null | tr -d '\r')" "$version"
    expect_eq "$(wine "$dir/tarnwell-cli.exe" --version </dev/null | tr -d '\r')" "tarnwell-cli ${version##* }"
    start_sim
    cp "$win_bin/release_start_test.exe" "$dir/" || fail "no release_start_test.exe"
    TARNWELL_SIM_PORT=$port wine "$dir/release_start_test.exe" </dev/null >"$work/start.out" 2>&1 ||
        fail "tarnwell.exe from the archive: $(tr -d '\r' <"$work/start.out")"
    expect_contains "$(tr -d '\r' <"$work/start.out")" "[  PASSED  ] 1 test"
}

# The setup program, in a Wine prefix of its own in the test's folder (a machine-wide install must
# not reach the other tests' prefix), made as the other tests' prefix is, with the test's folder as
# home: Wine links the prefix's documents to the home's. No prompts for components nobody uses, no
# debugger, and no copies of the Start-menu shortcuts in the Linux desktop's menus.
start_setup_prefix() {
    mkdir -p "$work/home"
    export HOME="$work/home" WINEPREFIX="$work/prefix"
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
    private_prefix=$WINEPREFIX
    timeout 180 "$scripts/wine-prefix.sh" start "$WINEPREFIX" && return 0
    fail "the prefix was not made: $(cat "$WINEPREFIX.log" 2>/dev/null)"
    return 1
}

# A Windows program, waited for with every process it starts, as a deployment tool waits for it
# (an NSIS uninstaller goes on in a copy of itself after the one started has returned); sets $rc
# and $out.
run_and_wait() {
    timeout 120 wine "$win_bin/run_and_wait.exe" "$@" </dev/null >"$work/out" 2>&1
    rc=$?
    out=$(tr -d '\r' <"$work/out")
}

setup_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwell Manager'
setup_files=(LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt profile.schema.json qtx-printer-sim.exe tarnwell-cli.exe
    tarnwell.exe uninstall.exe)

# What the install may touch, as a list of files: Program Files, the Start menu, the documents; and
# the list of installed programs.
setup_snapshot() {
    (cd "$drive" && find -H "Program Files" "ProgramData/Microsoft/Windows/Start Menu" "${documents#"$drive"/}" \
        -printf '%y %p\n' | sort)
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null | tr -d '\r'
}

# The entry in the list of installed programs, as `reg query` shows it; one value of it: "TYPE DATA".
read_setup_entry() { entry=$(wine reg query "$setup_key" </dev/null 2>/dev/null | tr -d '\r'); }
entry_value() { sed -n "s/^ *$1 \{4\}\(REG_[A-Z_]*\) \{4\}\(.*\)$/\1 \2/p" <<<"$entry"; }

install_and_check() {
    run_and_wait "$(winepath -w "$setup")" /S
    expect_eq "$rc" 0
    expect_eq "$(cd "$folder" 2>/dev/null && ls | sort | tr '\n' ' ')" "${setup_files[*]} "
    local file
    for file in "${setup_files[@]}"; do
        [ "$file" == uninstall.exe ] && continue
        cmp -s "$release_dir/$file" "$folder/$file" || fail "$file is not the release's"
    done

    expect_eq "$(cd "$menu" 2>/dev/null && ls | sort | tr '\n' '|')" "Simulated printer.lnk|Tarnwell Manager.lnk|"
    # A shortcut names its target by its whole path.
    grep -qaF 'C:\Program Files\Tarnwell Manager\tarnwell.exe' "$menu/Tarnwell Manager.lnk" ||
        fail "the shortcut Tarnwell Manager does not start tarnwell.exe"
    grep -qaF 'C:\Program Files\Tarnwell Manager\qtx-printer-sim.exe' "$menu/Simulated printer.lnk" ||
        fail "the shortcut Simulated printer does not start qtx-printer-sim.exe"

    local location='C:\Program Files\Tarnwell Manager'
    read_setup_entry
    expect_eq "$(grep -c 'REG_' <<<"$entry")" 10
    expect_eq "$(entry_value DisplayName)" "REG_SZ Tarnwell Manager"
    expect_eq "$(entry_value DisplayIcon)" "REG_SZ $location\\tarnwell.exe"
    expect_eq "$(entry_value DisplayVersion)" "REG_SZ $version"
    expect_eq "$(entry_value Publisher)" "REG_SZ Tarnwell Manager developers"
    expect_eq "$(entry_value InstallLocation)" "REG_SZ $location"
    expect_eq "$(entry_value UninstallString)" "REG_SZ \"$location\\uninstall.exe\""
    expect_eq "$(entry_value QuietUninstallString)" "REG_SZ \"$location\\uninstall.exe\" /S"
    expect_eq "$(entry_value NoModify)" "REG_DWORD 0x1"
    expect_eq "$(entry_value NoRepair)" "REG_DWORD 0x1"
    # The size in KiB of what the setup program put there, the uninstaller aside.
    local kib=0
    for file in "${setup_files[@]}"; do
        [ "$file" == uninstall.exe ] || kib=$((kib + ($(stat -c %s "$folder/$file") + 1023) / 1024))
    done
    expect_eq "$(entry_value EstimatedSize)" "REG_DWORD $(printf '0x%x' "$kib")"

    # The installed program runs where it was put.
    run_and_wait "$location\\tarnwell-cli.exe" --version
    expect_eq "$rc" 0
    expect_eq "$out" "tarnwell-cli $version"
}

# The window titles of the pages a user goes through with setup_pages.exe PROGRAM STEP...; sets $rc
# and $pages (one title a line, in brackets).
walk_pages() {
    timeout 120 wine "$win_bin/setup_pages.exe" "$@" </dev/null >"$work/pages" 2>&1
    rc=$?
    pages=$(tr -d '\r' <"$work/pages")
}

# After the system's next start, which removes what was left to it (the uninstaller's copy of
# itself), the temporary folder holds what it held before the setup program came.
expect_temp_as_before() {
    timeout 60 wine wineboot -r </dev/null >/dev/null 2>&1 || fail "the prefix did not restart"
    expect_eq "$(ls -A "$temp")" "$temp_before"
}

# Uninstalls as the list of installed programs says to, without questions.
uninstall_as_listed() {
    local quiet program
    quiet=$(entry_value QuietUninstallString)
    program=${quiet#REG_SZ \"}
    program=${program%%\"*}
    [ -n "$program" ] || {
        fail "no QuietUninstallString"
        return
    }
    expect_eq "${quiet##*\" }" /S
    run_and_wait "$program" /S
    expect_eq "$rc" 0
}

# Installed with /S: the programs in Program Files, the Start-menu shortcuts and the entry in the
# list of installed programs; the installed tarnwell-cli.exe runs; the uninstaller, run as that
# entry says, takes away exactly that, and the user's files stay, in the install folder and in the
# documents. The pages a user goes through are titled as the window's program is, and once the
# system has started again nothing is left in the temporary folder.
test_setup() {
    setup=$(ls "$win_bin"/../tarnwell-*-windows-x86_64-setup.exe 2>/dev/null | head -n 1)
    [ -n "$setup" ] || {
        fail "no setup program beside $win_bin"
        return
    }
    release_dir="$win_bin/../release/$(basename "$setup" -setup.exe)"
    version=$("$linux_bin/qtx-printer-sim" --version)
    version=${version##* }
    start_setup_prefix || return
    drive="$WINEPREFIX/drive_c"
    folder="$drive/Program Files/Tarnwell Manager"
    menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnwell Manager"
    documents=$(ls -d "$drive"/users/*/Documents | grep -v '/Public/' | head -n 1)
    [ -d "$documents" ] || fail "the prefix has no documents folder"
    printf 'a status file of the user\n' >"$documents/counter.sts"
    printf '\x1b\x40' >"$documents/commands.bin"
    temp=$(ls -d "$drive"/users/*/Temp | grep -v '/Public/' | head -n 1)
    [ -d "$temp" ] || fail "the prefix has no temporary folder"
    local before
    before=$(setup_snapshot)
    temp_before=$(ls -A "$temp")

    # The setup program's pages up to the folder, then Cancel: nothing is installed.
    walk_pages "$(winepath -w "$setup")" next cancel
    expect_eq "$pages" "[Tarnwell Manager $version Setup]"$'\n'"[Tarnwell Manager $version Setup]"
    expect_eq "$(setup_snapshot)" "$before"

    # Installed and uninstalled again: everything as it was before.
    install_and_check
    uninstall_as_listed
    [ -e "$folder" ] && fail "the install folder is left: $(ls -A "$folder")"
    expect_eq "$(setup_snapshot)" "$before"
    expect_temp_as_before

    # Once more, with files of the user in the install folder: they stay, with the folder, and
    # nothing else does.
    install_and_check
    printf 'saved into the program folder\n' >"$folder/till-01.sts"
    mkdir "$folder/receipts" && printf 'a receipt\n' >"$folder/receipts/job-0001.txt"
    uninstall_as_listed
    expect_eq "$(cd "$folder" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')" \
        "./receipts ./receipts/job-0001.txt ./till-01.sts "
    expect_eq "$(cat "$folder/till-01.sts" 2>/dev/null)" "saved into the program folder"
    rm -rf "$folder"
    expect_eq "$(setup_snapshot)" "$before"
    expect_eq "$(cat "$documents/counter.sts")" "a status file of the user"
    expect_eq "$(od -An -tx1 "$documents/commands.bin" | tr -d ' ')" 1b40

    # And once more, uninstalled through its pages as the list's entry starts it.
    install_and_check
    local listed
    listed=$(entry_value UninstallString)
    listed=${listed#REG_SZ \"}
    walk_pages "${listed%\"}" next next
    expect_eq "$rc" 0
    expect_eq "$pages" "[Tarnwell Manager $version Uninstall]"$'\n'"[Tarnwell Manager $version Uninstall: Completed]"
    expect_eq "$(setup_snapshot)" "$before"
    expect_temp_as_before
}

case "$test_name" in
socket_json | serial_get_set | status | registry_preselects | spooler_hold | sim_serves_cli | sim_jobs_in_turn | \
    sim_prints_its_settings | sim_console_status | sim_options | release_zip | setup) "test_$test_name" ;;
*)
    echo "unknown test $test_name" >&2
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] && echo "PASS: $test_name"
exit "$failed"
