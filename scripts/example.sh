#!/usr/bin/env bash
# Sets up the machine, builds, and renders the bundled example job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -x build/bin/pelk4 ]; then
  mkdir -p out
  build/bin/pelk4 render examples/letter.job -o out/letter.prn
  echo "printer stream written to out/letter.prn"
else
  echo "built; the host is not part of this build yet"
fi
