#!/usr/bin/env bash
# Installs the Debian packages Orvik needs to build, test and run. Safe to run again:
# only packages that are missing are installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # core libraries
  nlohmann-json3-dev libxlsxwriter-dev libzip-dev libfmt-dev libpugixml-dev libcli11-dev libeigen3-dev
  # desktop program
  qt6-base-dev qt6-charts-dev qt6-svg-dev fonts-noto-cjk qt6-translations-l10n
  # tests and tools
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3-ezdxf libgeographiclib-dev
  # fuzzing the readers (scripts/fuzz.sh): clang with libFuzzer
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
