#!/usr/bin/env bash
# The rooms of the core depend only downwards: a file includes headers of its own room and of the
# rooms below it, never of a room beside or above it.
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
if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$failed"
