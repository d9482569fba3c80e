#!/usr/bin/env bash
# Builds the readers' libFuzzer harnesses with clang (AddressSanitizer and UBSan on), replays
# each seed corpus (the examples and test files of that reader) and fuzzes each harness.
# Usage: scripts/fuzz.sh [SECONDS_PER_HARNESS [HARNESS…]]   (default: 5 seconds, every harness)
# A crash, hang or sanitizer report stops the script with status 1; the input is kept in
# build/fuzz/artifacts/ and belongs in tests/data/bad-input/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
[ $# -gt 0 ] && shift
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(fuzz_level_text fuzz_gps_text fuzz_plane_text fuzz_draw_commands
                                        fuzz_level_records fuzz_project_file fuzz_instrument_records fuzz_gps_reports)

# The seed files of each harness.
seeds() {
  case "$1" in
    fuzz_level_text) ls examples/levelling/*.in1 tests/data/levelling/*.in1 tests/data/bad-input/*.in1 ;;
    fuzz_gps_text) ls examples/gps/*.vct tests/data/gps/*.vct tests/data/bad-input/*.vct ;;
    fuzz_plane_text) ls examples/plane/*.in2 tests/data/plane/*.in2 ;;
    fuzz_draw_commands) ls examples/graphics/*.tm tests/data/graphics/*.tm tests/data/bad-input/*.tm ;;
    fuzz_level_records) ls examples/levelling/*.dat tests/data/levelling/*.dat ;;
    fuzz_project_file) ls examples/levelling/*.htr tests/data/bad-input/*.htr ;;
    fuzz_instrument_records) ls examples/plane/*.txt examples/plane/*.pg0 tests/data/plane/convert/* ;;
    fuzz_gps_reports) ls tests/data/gps/*.txt examples/gps/*.vct ;;
    *) echo "no such harness: $1" >&2; return 2 ;;
  esac
}

build=build/fuzz
# Unoptimised: the harnesses build in a fraction of the time, and a few seconds of fuzzing each do
# not depend on their speed.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" \
  -DORVIK_FUZZ=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${ORVIK_JOBS:-2}" --target "${harnesses[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/artifacts"
# One harness: replay its seeds, then fuzz it. Its output goes to its own log.
fuzz_one() {
  local h=$1 seed="$build/seeds/$1" corpus="$build/corpus/$1"
  rm -rf "$seed"
  mkdir -p "$seed" "$corpus"
  seeds "$h" | while read -r f; do cp "$f" "$seed/"; done
  "$build/tests/fuzz/$h" -runs=0 "$seed" 2>"$build/$h.log" || { tail -40 "$build/$h.log"; return 1; }
  "$build/tests/fuzz/$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -artifact_prefix="$build/artifacts/$h-" "$corpus" "$seed" 2>>"$build/$h.log" ||
    { tail -40 "$build/$h.log"; return 1; }
  echo "== $h: $(ls "$seed" | wc -l) seeds replayed, then fuzzed ${seconds}s: $(grep -E '^Done|^#[0-9]+ +DONE' "$build/$h.log" | tail -1)"
}

# As many harnesses at a time as there are jobs (each fuzzes on one core).
jobs=${ORVIK_JOBS:-2}
running=()
for h in "${harnesses[@]}"; do
  fuzz_one "$h" &
  running+=($!)
  if [ ${#running[@]} -ge "$jobs" ]; then
    wait "${running[0]}" || exit 1
    running=("${running[@]:1}")
  fi
done
for p in "${running[@]}"; do wait "$p" || exit 1; done
