#!/usr/bin/env bash
# The rooms of the core depend only downwards: a file includes headers of its own room and of the
# rooms below it, never of a room beside or above it. Beyond the core: the two window sets never
# include each other's headers, and the simulated printer includes nothing of the core (it stands
# for the printer, and must not share the program's mistakes).
# Usage: rooms_check.sh CORE_DIR
set -uo pipefail
core=$1
declare -A rank=([util]=0 [link]=1 [settings]=1 [protocol]=2 [editor]=3 [status]=3 [system]=3 [fleet]=4 [session]=5)
failed=0
for room in "${!rank[@]}"; do
    for file in "$core/$room"/*; do
        while IFS= read -r included; do
            [ "$included" = "$room" ] && continue
            if [ -z "${rank[$included]+set}" ] || [ "${rank[$included]}" -ge "${rank[$room]}" ]; then
                echo "rooms_check: ${file#"$core"/} includes a header of $included/" >&2
                failed=1
            fi
        done < <(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$file" | sort -u)
    done
done
for dir in "$core"/*/; do
    room=$(basename "$dir")
    [ -n "${rank[$room]+set}" ] || { echo "rooms_check: $room/ is no known room" >&2; failed=1; }
done
# A link is described once, where it is named: the readers of a port's name, of a device out of a
# name, of a host and of a device URI are called only by the URI reader, by what turns a queue, a
# registry entry or a port into a link (system/) and by the front ends. Nothing below them (the
# transports, the link, the conversations, the sessions) reads a name again.
# only_in READERS FILES WHAT: READERS (a pattern of function names) are called in no file of the core
# but FILES (a case pattern of paths below it).
shopt -s extglob
only_in() {
    local file line
    while IFS= read -r file; do
        case "${file#"$core"/}" in
        @($2)) continue ;;
        esac
        while IFS= read -r line; do
            echo "rooms_check: ${file#"$core"/}:$line $3" >&2
            failed=1
        done < <(grep -nE "(^|[^A-Za-z_])($1)\(" "$file" | grep -vE '^[0-9]+:[[:space:]]*//')
    done < <(find "$core" -type f \( -name '*.cpp' -o -name '*.h' \))
}
only_in 'SerialDeviceFor|ParallelDeviceFor|PortNumber|HostFromText|LooksLikeIpv4|ParseUsbDeviceName|ParseDeviceUri' \
    'system/*|link/DeviceUri.*|link/PortNames*|link/HostAddress.*|link/UsbDeviceName.*' "reads a link's name again"
# The dotted IPv4 reader also serves the reader of a network range (--network), which the front end
# calls; nothing else reads an address from text.
only_in 'ReadDottedQuad' 'link/HostAddress.*|fleet/NetworkDiscovery.cpp' 'reads an address from text'
src=$(dirname "$core")
# The quoted includes of every file below a folder, as "FILE<TAB>HEADER".
includes() {
    find "$1" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 -r awk -F'"' '/^#include "/ { print FILENAME "\t" $2 }'
}
# Whether a header is found where an include in FILE looks for it within ROOT: beside the file, at
# ROOT, or in one of ROOT's folders.
found_in() {
    local header=$1 file=$2 root=$3
    [ -e "$(dirname "$file")/$header" ] && [[ "$(dirname "$file")" == "$root"* ]] && return 0
    [ -e "$root/$header" ] && return 0
    for dir in "$root"/*/; do [ -e "$dir$header" ] && return 0; done
    return 1
}
# FRONT's files include no header that only the OTHER front end has.
check_front() {
    local front=$1 other=$2 name=$3
    while IFS=$'\t' read -r file header; do
        found_in "$header" "$file" "$src/$front" && continue
        [ -e "$core/$header" ] && continue
        if found_in "$header" "$src/$other/x" "$src/$other"; then
            echo "rooms_check: ${file#"$src"/} includes the $name window set's $header" >&2
            failed=1
        fi
    done < <(includes "$src/$front")
}
check_front gui win Win32
check_front win gui Qt
while IFS=$'\t' read -r file header; do
    if [ -e "$core/$header" ] && [ ! -e "$src/sim/$header" ]; then
        echo "rooms_check: ${file#"$src"/} includes the core's $header" >&2
        failed=1
    fi
done < <(includes "$src/sim")
if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
