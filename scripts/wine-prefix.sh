#!/usr/bin/env bash
# Starts or stops the private Wine prefix of the Windows tests.
# Usage: scripts/wine-prefix.sh start|stop PREFIX
# "start" creates the prefix if needed and leaves a persistent wine server running for it, so that
# no test waits for the prefix to be made; "stop" ends that server and every Wine process of the
# prefix. Output goes to PREFIX.log: a process left running must not hold the caller's pipes.
set -euo pipefail
what=$1
export WINEPREFIX=$(realpath -m "$2")
export WINEDEBUG=-all
# No prompts for components the tests do not use.
export WINEDLLOVERRIDES="mscoree,mshtml="
log="$WINEPREFIX.log"
case "$what" in
start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >>"$log" 2>&1
    wine wineboot -i </dev/null >>"$log" 2>&1
    # No display here: the null display driver lets the desktop start at once, instead of each
    # program waiting ten seconds for one that cannot start.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$log" 2>&1
    ;;
stop)
    [ -d "$WINEPREFIX" ] || exit 0
    wineserver -k </dev/null >>"$log" 2>&1 || true
    wineserver -w </dev/null >>"$log" 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
