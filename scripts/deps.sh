#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian machine (skipped when present).
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      libinih-dev libcli11-dev libpng-dev zlib1g-dev python3 time
      libpoppler-private-dev libpoppler-cpp-dev libcups2-dev poppler-utils qpdf
      # the printer application, the classic filter and their tests
      libpappl-dev cups cups-client cups-daemon cups-ipp-utils cups-filters ghostscript)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
