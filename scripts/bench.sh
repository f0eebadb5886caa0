#!/usr/bin/env bash
# Builds, then prints the benchmark table (bench/bench_table.py): whole
# processes per emulation code beside foo2zjs and Ghostscript, peak memory
# from 1 to 2,000 pages, the band codes, and the performance goals.
#   scripts/bench.sh [--runs N] [--quick] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
exec python3 bench/bench_table.py --build "${BUILD_DIR:-build}" "$@"
