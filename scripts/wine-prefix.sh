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
# No prompts for components the tests do not use, and a program that crashes ends at once
# instead of waiting in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
log="$WINEPREFIX.log"

quiet() { "$@" </dev/null >>"$log" 2>&1; }

case "$what" in
start)
    mkdir -p "$WINEPREFIX"
    # A server that already runs for the prefix (an earlier run's) is used as it is.
    quiet wineserver -p || true
    quiet wine wineboot -i
    # No display here: the null display driver lets the desktop start at once, instead of each
    # program waiting ten seconds for one that cannot start. COM1 to COM20 and LPT1 to LPT9 are
    # set aside, so that Wine gives none of them to a device of this machine (/dev/ttyS0 is the
    # kernel console): a test maps the ports it uses onto pseudo-terminals of its own.
    settings="$WINEPREFIX.reg"
    {
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Graphics"="null"\n\n'
        printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
        for n in $(seq 1 20); do printf '"COM%d"=""\n' "$n"; done
        for n in $(seq 1 9); do printf '"LPT%d"=""\n' "$n"; done
    } >"$settings"
    quiet wine regedit /S "$settings"
    # Ports take their places when the prefix's services start: start them again.
    find "$WINEPREFIX/dosdevices" -maxdepth 1 \( -name 'com*' -o -name 'lpt*' \) -lname '/dev/*' -delete
    quiet wineserver -k || true
    quiet wineserver -w || true
    quiet wineserver -p
    quiet wine wineboot
    ;;
stop)
    [ -d "$WINEPREFIX" ] || exit 0
    quiet wineserver -k || true
    quiet wineserver -w || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
