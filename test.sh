#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the address and
# undefined-behaviour sanitizers (line tables only, -g1: enough for the sanitizers' stack traces and
# a third faster to build than full debug information), then runs every test, a short fuzzing of
# every reader and orvik-cli on mutated examples.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DORVIK_BUILD_TESTS=ON \
  -DORVIK_BUILD_BENCH=ON \
  -DORVIK_BUILD_GUI=ON \
  -DORVIK_WERROR=ON \
  -DORVIK_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The readers' fuzz harnesses: each seed corpus replayed, then a few seconds of fuzzing each.
ORVIK_JOBS="$(nproc)" scripts/fuzz.sh 4
scripts/mutate_examples.py "$build/src/cli/orvik-cli" 300
