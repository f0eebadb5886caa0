#!/usr/bin/env bash
# Builds every fuzz target (clang with libFuzzer, into BUILD_DIR, default
# build-clang) and runs each for FUZZ_SECONDS (default 5) on its seeds:
# fuzz/seeds/TARGET when there are any, else the example job. New inputs go
# to a scratch folder; a crash stops the script with the target's report.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-clang}
secs=${FUZZ_SECONDS:-5}
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$dir" -G Ninja -DPELK4_BENCH=OFF "$@" >/dev/null
targets=()
for src in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelk4-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  seeds=fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=examples
  mkdir -p "$work/$t"
  echo "fuzz: $t for ${secs}s on $seeds"
  (cd "$work" && "$OLDPWD/$dir/fuzz/$t" -max_total_time="$secs" -print_final_stats=1 \
     "$work/$t" "$OLDPWD/$seeds") >"$work/$t.log" 2>&1 || {
    tail -40 "$work/$t.log" >&2
    echo "fuzz: $t failed" >&2
    exit 1
  }
  grep -E "stat::number_of_executed_units" "$work/$t.log" || true
done
