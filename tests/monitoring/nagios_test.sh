#!/usr/bin/env bash
# tarnwell-cli status --check under a real monitoring engine: Debian's Nagios Core, started from a
# configuration of this test's own, every file it writes in one temporary folder, runs the check
# as a service per till against simulated printers in each state, and records OK, WARNING,
# CRITICAL and UNKNOWN with the check's own line. Nothing of the system's Nagios is read or
# touched; every process it starts is stopped when it ends, also when it fails.
# Usage: nagios_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
nagios=$(command -v nagios4 || echo /usr/sbin/nagios4)
[ -x "$nagios" ] || { echo "nagios4 is not installed (scripts/install-deps.sh test installs it)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
source "$(dirname "$0")/../support/shell_test.sh"

# A simulated printer on a free port of its own: sets sim_port.
start_sim() { # name, options...
    local name=$1
    shift
    "$bin/qtx-printer-sim" --tcp 0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    sim_port=""
    for _ in $(seq 200); do
        sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.out")
        [ -n "$sim_port" ] && break
        sleep 0.05
    done
    [ -n "$sim_port" ] || { echo "the simulated printer $name did not start" >&2; cat "$work/$name.err" >&2; exit 1; }
}

# Each service: its name, the check's arguments, the state (0 OK, 1 WARNING, 2 CRITICAL, 3
# UNKNOWN) and the start of the line it must show.
services=()
declare -A arguments wanted_state wanted_output
service() { # name, arguments, state, output
    services+=("$1")
    arguments[$1]=$2
    wanted_state[$1]=$3
    wanted_output[$1]=$4
}
start_sim ready
service till-ready "--device socket://127.0.0.1:$sim_port" 0 \
    "PRINTER OK - ready (socket://127.0.0.1:$sim_port, QTX-K512) | time="
start_sim near-end --paper-near-end
near=$sim_port
service till-paper-low "--device socket://127.0.0.1:$near" 1 \
    "PRINTER WARNING - paper near its end (socket://127.0.0.1:$near, QTX-K512) | time="
service till-paper-low-strict "--device socket://127.0.0.1:$near --near-end critical" 2 \
    "PRINTER CRITICAL - paper near its end (socket://127.0.0.1:$near, QTX-K512) | time="
start_sim cover --cover-open
service till-cover-open "--device socket://127.0.0.1:$sim_port" 2 \
    "PRINTER CRITICAL - off line, cover open (socket://127.0.0.1:$sim_port) | time="
start_sim paper-out --paper-end
service till-paper-out "--device socket://127.0.0.1:$sim_port" 2 \
    "PRINTER CRITICAL - off line, paper out (socket://127.0.0.1:$sim_port) | time="
start_sim silent --silent
service till-silent "--device socket://127.0.0.1:$sim_port" 3 \
    "PRINTER UNKNOWN - no answer within 1 s (socket://127.0.0.1:$sim_port) | time="
# A printer that was there and is gone: the port it had, now with nothing behind it.
start_sim gone
gone_port=$sim_port
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
service till-gone "--device socket://127.0.0.1:$gone_port" 3 \
    "PRINTER UNKNOWN - not reached: 127.0.0.1:$gone_port: Connection refused"
service store-two-tills "--device socket://127.0.0.1:$near --devices $work/store.txt" 1 \
    "PRINTER WARNING - 2 of 2 printers ready: socket://127.0.0.1:$near: paper near its end | time="
echo "socket://127.0.0.1:$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/ready.out")" >"$work/store.txt"
service check-set-up-wrong "--device socket://127.0.0.1:$near --near-end sometimes" 3 \
    "PRINTER UNKNOWN - --near-end is warning or critical, not 'sometimes'"

# --- Nagios in the work folder: checks at once, results reaped every second ----------------------
mkdir -p "$work/nagios/checkresults" "$work/nagios/spool"
cat >"$work/nagios.cfg" <<EOF
log_file=$work/nagios/nagios.log
cfg_file=$work/objects.cfg
object_cache_file=$work/nagios/objects.cache
precached_object_file=$work/nagios/objects.precache
status_file=$work/nagios/status.dat
status_update_interval=1
check_result_path=$work/nagios/checkresults
lock_file=$work/nagios/nagios.lock
temp_file=$work/nagios/nagios.tmp
temp_path=$work/nagios
command_file=$work/nagios/nagios.cmd
state_retention_file=$work/nagios/retention.dat
retain_state_information=0
use_retained_program_state=0
use_retained_scheduling_info=0
nagios_user=root
nagios_group=root
interval_length=1
use_syslog=0
log_rotation_method=n
check_external_commands=0
enable_notifications=0
enable_flap_detection=0
execute_service_checks=1
accept_passive_service_checks=0
service_inter_check_delay_method=n
host_inter_check_delay_method=n
max_service_check_spread=1
max_host_check_spread=1
check_result_reaper_frequency=1
service_check_timeout=60
illegal_macro_output_chars=\`~\$&|'"<>
EOF
{
    cat <<EOF
define timeperiod {
    timeperiod_name always
    alias always
    sunday 00:00-24:00
    monday 00:00-24:00
    tuesday 00:00-24:00
    wednesday 00:00-24:00
    thursday 00:00-24:00
    friday 00:00-24:00
    saturday 00:00-24:00
}
define contact {
    contact_name nobody
    host_notifications_enabled 0
    service_notifications_enabled 0
    host_notification_period always
    service_notification_period always
    host_notification_options n
    service_notification_options n
    host_notification_commands no-notification
    service_notification_commands no-notification
}
define command {
    command_name no-notification
    command_line /bin/true
}
define command {
    command_name host-is-up
    command_line /bin/true
}
define command {
    command_name tarnwell-printer
    command_line $bin/tarnwell-cli status --check \$ARG1\$
}
define host {
    host_name store
    address 127.0.0.1
    check_command host-is-up
    max_check_attempts 1
    check_period always
    contacts nobody
    notification_period always
}
EOF
    for name in "${services[@]}"; do
        cat <<EOF
define service {
    host_name store
    service_description $name
    check_command tarnwell-printer!${arguments[$name]}
    max_check_attempts 1
    check_interval 3600
    retry_interval 3600
    notification_interval 0
    check_period always
    contacts nobody
    notification_period always
}
EOF
    done
} >"$work/objects.cfg"

if ! "$nagios" -v "$work/nagios.cfg" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log" >&2
    echo "FAILED: nagios4 -v refused the configuration" >&2
    exit 1
fi
"$nagios" "$work/nagios.cfg" >"$work/nagios.out" 2>&1 &
pids+=($!)

# Each service's state and output once it has been checked, from the status file Nagios writes.
service_results() {
    awk '/^servicestatus \{/ { s = 1; name = ""; checked = ""; state = ""; output = "" }
         s && /^\tservice_description=/ { name = substr($0, index($0, "=") + 1) }
         s && /^\thas_been_checked=/ { checked = substr($0, index($0, "=") + 1) }
         s && /^\tcurrent_state=/ { state = substr($0, index($0, "=") + 1) }
         s && /^\tplugin_output=/ { output = substr($0, index($0, "=") + 1) }
         s && /^\tperformance_data=/ { perf = substr($0, index($0, "=") + 1) }
         s && /^\t\}/ { if (checked == "1") print name "\t" state "\t" output (perf == "" ? "" : " | " perf); s = 0 }' \
        "$work/nagios/status.dat" 2>/dev/null || true
}
for _ in $(seq 120); do
    [ "$(service_results | wc -l)" -ge "${#services[@]}" ] && break
    sleep 0.5
done

results=$(service_results)
for name in "${services[@]}"; do
    line=$(printf '%s\n' "$results" | awk -F'\t' -v n="$name" '$1 == n { print $2 "\t" $3 }')
    state=${line%%$'\t'*}
    output=${line#*$'\t'}
    if [ -n "$line" ] && [ "$state" = "${wanted_state[$name]}" ] && [[ "$output" == "${wanted_output[$name]}"* ]]; then
        passed=$((passed + 1))
        echo "ok: $name: state $state: $output"
    else
        fail "$name: wanted state ${wanted_state[$name]}, '${wanted_output[$name]}...'; got '${line:-no result}'"
    fi
done
[ "$failed" -eq 0 ] || cat "$work/nagios/nagios.log" >&2
finish
