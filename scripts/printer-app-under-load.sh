#!/usr/bin/env bash
# Runs the printer application's four-printer test (forty jobs at once)
# RUNS times on a loaded machine: the test and BUSY busy loops share the CPUs
# given (taskset), so PAPPL's job threads are preempted at every point.
# Prints one line per run (result, jobs started, devices PAPPL opened) and
# the totals; exits 1 when a run failed. Failed runs keep their folder.
#
#   scripts/printer-app-under-load.sh [BUILD_DIR] [RUNS] [CPUS] [BUSY]
#   scripts/printer-app-under-load.sh build-asan 20 2,3 6
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build} runs=${2:-20} cpus=${3:-0,1} busy=${4:-6}
work=$(mktemp -d)
busy_pids=()
stop() {
    for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq "$busy"); do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    busy_pids+=($!)
done
pass=0 fail=0
for i in $(seq "$runs"); do
    log=$work/run-$i.log
    start=$(date +%s)
    if PELK4_KEEP_TEST_DIR=1 taskset -c "$cpus" timeout 1200 python3 tests/printer_app/test_printer_app.py \
        --app "$build/bin/pelk4-printer-app" --pelk4 "$build/bin/pelk4" --data tests/printer_app/data \
        Concurrency >"$log" 2>&1; then
        pass=$((pass + 1)) result=passed
    else
        fail=$((fail + 1)) result=FAILED
    fi
    dir=$(sed -n 's/^kept //p' "$log" | tail -1)
    starts=$(cat "$dir"/app.log* 2>/dev/null | grep -c "Starting print job")
    opens=$(cat "$dir"/app.log* 2>/dev/null | grep -c "Opening device for job")
    echo "run $i: $result in $(($(date +%s) - start)) s, jobs started $starts, devices PAPPL opened $opens"
    if [ "$result" = passed ]; then
        rm -rf "$dir"
    else
        cp "$log" "$dir/test.log" 2>/dev/null
        echo "  kept $dir"
    fi
done
echo "passed $pass, failed $fail (of $runs, $busy busy loops on CPUs $cpus)"
[ "$fail" -eq 0 ]
