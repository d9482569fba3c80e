#!/usr/bin/env bash
# Installs what is missing, builds Orvik and runs it. Until the desktop program is in place this
# adjusts the example levelling network with orvik-cli and prints its report.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

if [ $# -gt 0 ]; then
  exec "$build/src/cli/orvik-cli" "$@"
fi
exec "$build/src/cli/orvik-cli" adjust level examples/levelling/river-valley.in1
