#!/usr/bin/env bash
# Sets up the machine, builds, prints the bundled example document
# (examples/report.pdf, made by examples/report_pdf.py) and writes a preview
# of every printed page; then renders the bundled example job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
mkdir -p out
build/bin/pelk4 print examples/report.pdf -o out/report.prn
build/bin/pelk4 decode out/report.prn --png out/report-preview
echo "printer stream written to out/report.prn, its pages to out/report-preview-*.png"
build/bin/pelk4 render examples/letter.job -o out/letter.prn
echo "printer stream of the example job written to out/letter.prn"
