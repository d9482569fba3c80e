#!/usr/bin/env bash
# Installs what is missing, builds Orvik and starts the desktop program (any arguments are passed
# on: "./run.sh net.htr" opens that project). A first argument that is a command of the batch
# program runs orvik-cli instead: "./run.sh adjust level net.in1".
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_GUI=ON
cmake --build "$build" -j "$(nproc)"

case "${1:-}" in
  adjust | geo | project | dxf | run) exec "$build/src/cli/orvik-cli" "$@" ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat <<MSG
There is no display here, so the desktop program cannot show its window. Either
  - start it on a virtual display:   xvfb-run -a $build/src/gui/orvik
  - take a picture of it:            scripts/screenshot.sh out.png
  - or use the batch program, e.g.:  $build/src/cli/orvik-cli adjust level examples/levelling/river-valley.in1
Here is that last one:
MSG
  exec "$build/src/cli/orvik-cli" adjust level examples/levelling/river-valley.in1
fi
exec "$build/src/gui/orvik" "$@"
