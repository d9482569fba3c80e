#!/usr/bin/env bash
# Starts orvik under a virtual X display, opens FILE (optional) and saves a picture of the screen.
#   scripts/screenshot.sh [FILE] OUT.png [--size WxH] [--settings] [--command CAPTION]… [--tab TITLE]
#                         [--maximize] [--delay MS]
# --size sets the virtual screen (default 1280x860; 1366x768 is a common laptop). ORVIK_BIN names
# the program to use instead of the release build.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: scripts/screenshot.sh [FILE] OUT.png [--size WxH] [--settings] [--delay MS]" >&2
  exit 2
fi
file=""
if [ $# -ge 2 ] && [[ "$2" == *.png ]]; then
  file="$1"
  shift
fi
out="$1"
shift
size=1280x860
rest=()
while [ $# -gt 0 ]; do
  if [ "$1" == "--size" ] && [ $# -ge 2 ]; then
    size="$2"
    shift 2
  else
    rest+=("$1")
    shift
  fi
done
set -- "${rest[@]+"${rest[@]}"}"

bin=${ORVIK_BIN:-build/release/src/gui/orvik}
[ -x "$bin" ] || bin=build/test/src/gui/orvik
if [ ! -x "$bin" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_GUI=ON
  cmake --build build/release -j "$(nproc)" --target orvik
  bin=build/release/src/gui/orvik
fi

# A private settings folder, so a picture never depends on (or changes) the user's own settings.
export XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_DATA_HOME="$XDG_CONFIG_HOME"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
unset QT_QPA_PLATFORM
args=(--screenshot "$(realpath -m "$out")" "$@")
[ -n "$file" ] && args=("$(realpath "$file")" "${args[@]}")
xvfb-run -a -s "-screen 0 ${size}x24" "$bin" "${args[@]}"
echo "saved $out"
