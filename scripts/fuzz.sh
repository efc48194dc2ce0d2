#!/usr/bin/env bash
# Runs every fuzz target. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET | runs=N]
#   scripts/fuzz.sh 60          about a minute each (the check run)
#   scripts/fuzz.sh runs=10000000   ten million executions each (the long run)
# Builds with clang's libFuzzer first; new inputs go to build-fuzz/corpus, crashes to build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${1:-60}
scripts/install-deps.sh fuzz
scripts/cmake-checked.sh configure fuzz >/dev/null
scripts/cmake-checked.sh build fuzz >/dev/null
mkdir -p build-fuzz/crashes
status=0
for target in fuzz_conversations fuzz_command_text fuzz_status_file fuzz_device_uri fuzz_registry_settings \
    fuzz_sim_parser fuzz_sim_framer fuzz_profile; do
    mkdir -p "build-fuzz/corpus/$target"
    if [[ $limit == runs=* ]]; then bound="-runs=${limit#runs=}"; else bound="-max_total_time=$limit"; fi
    if build-fuzz/bin/$target "$bound" -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
        "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log")
        echo "$target: $runs executions, no crash"
    else
        echo "$target: FAILED, see build-fuzz/$target.log and build-fuzz/crashes/"
        tail -n 30 "build-fuzz/$target.log"
        status=1
    fi
done
exit $status
