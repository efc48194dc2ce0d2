#!/usr/bin/env bash
# The README's command-line examples pasted into shells as a reader pastes them: the simulated
# printer of "Try it without a printer" started as its terminal 1 line says and left running, then
# the block of "The command line" in a second shell, from an empty folder. Every line succeeds,
# the first simulated printer is still the one serving (nothing else was started on its port, and
# whatever the block starts in the background is still running at the end), and the folder the
# block ran in is still empty. The README's port 9100 and its /tmp/ are the test's own.
# Usage: readme_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1 bin=$2
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    [ -f "$work/background.pids" ] && xargs -r kill <"$work/background.pids" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/support/shell_test.sh"

# The lines of the first sh block after the line that begins with HEADING.
block_after() {
    awk -v heading="$1" 'index($0, heading) == 1 { found = 1; next }
        found && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' "$source_dir/README.md"
}

port=$(free_port)
# As pasted here: the programs of this build, this port, this test's /tmp. Each replacement
# runs on the README's own words only, before the paths put in (which may hold /tmp/ or 9100).
adapt() { sed -e "s|9100|$port|g; s|/tmp/|$work/tmp/|g; s|build/bin/|$bin/|g"; }
mkdir -p "$work/tmp" "$work/here"

terminal1=$(block_after '**Over TCP**' | grep '# terminal 1' | adapt)
cli_block=$(block_after '## The command line' | adapt)
if [[ $terminal1 != *qtx-printer-sim*--tcp* ]]; then
    fail "no terminal 1 line starts the simulated printer over TCP: '$terminal1'"
elif [ -z "$cli_block" ]; then
    fail "the README has no command-line block"
else
    passed=$((passed + 1))
fi

# Terminal 1.
(cd "$work/here" && exec bash -c "exec ${terminal1%%#*}") >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do in_use "$port" && break; sleep 0.05; done
in_use "$port" || fail "the simulated printer of terminal 1 does not listen: $(cat "$work/sim.out")"

# Terminal 2: each line as pasted; a line ending in & leaves its program running in the background.
{
    echo 'trap '\''echo "this line failed (status $?): $BASH_COMMAND" >&2; exit 1'\'' ERR'
    while IFS= read -r line; do
        printf '%s\n' "$line"
        [[ $line =~ \&[[:space:]]*(#.*)?$ ]] && printf 'echo $! >>%q; sleep 0.5\n' "$work/background.pids"
    done <<<"$cli_block"
} >"$work/terminal2.sh"
if (cd "$work/here" && TMPDIR="$work/tmp" bash "$work/terminal2.sh") >"$work/terminal2.out" 2>&1; then
    passed=$((passed + 1))
else
    fail "a line of the command-line block failed"
    cat "$work/terminal2.sh" "$work/terminal2.out"
fi

if [ -f "$work/background.pids" ]; then
    while read -r pid; do
        kill -0 "$pid" 2>/dev/null || fail "a program the block started in the background ended at once"
    done <"$work/background.pids"
fi
if kill -0 "$sim_pid" 2>/dev/null && in_use "$port"; then
    passed=$((passed + 1))
else
    fail "the simulated printer of terminal 1 is gone: $(cat "$work/sim.out")"
fi
left=$(ls -A "$work/here")
[ -z "$left" ] && passed=$((passed + 1)) || fail "the block left files in the folder it ran in: $left"

finish
