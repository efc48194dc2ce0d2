#!/usr/bin/env bash
# The window program started where no display can be opened: a reason, a pointer to the command
# line, and exit status 1, not an abort.
set -uo pipefail
tarnwell=$1
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tarnwell" 2>&1)
rc=$?
fail=0
[ "$rc" -eq 1 ] || { echo "exit status $rc, not 1"; fail=1; }
grep -q "^tarnwell: no display could be opened" <<<"$err" || { echo "no reason given"; fail=1; }
grep -q "tarnwell-cli does the same work without one" <<<"$err" || { echo "no word of tarnwell-cli"; fail=1; }
[ "$fail" -eq 0 ] || printf 'what it said:\n%s\n' "$err"
exit "$fail"
