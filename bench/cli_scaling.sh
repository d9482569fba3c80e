#!/usr/bin/env bash
# Time and peak memory of orvik-cli on generated strip networks of growing size, as the README's
# table shows them: plane strips through the window's adjustment ("run X.in2 adjust") and the
# engine ("adjust plane"), levelling strips through "adjust level". Builds a Release orvik-cli
# first. Usage: bench/cli_scaling.sh [SIZES…]   (default 1000 3000 5000 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 3000 5000 10000)
generator=../shared/reference-networks/gen_network.py
[ -f "$generator" ] || { echo "no strip generator at $generator" >&2; exit 2; }

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target orvik-cli >/dev/null
cli="$build/src/cli/orvik-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs orvik-cli under /usr/bin/time -v and prints "seconds MB" (wall clock, peak resident set).
measure() {
  /usr/bin/time -v "$cli" "$@" >"$work/out.txt" 2>"$work/time.txt" || {
    echo "failed: orvik-cli $*" >&2
    tail -5 "$work/out.txt" "$work/time.txt" >&2
    return 1
  }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = t[n] + (n > 1 ? 60 * t[n-1] : 0) }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.2f s %.0f MB", s, kb / 1024 }' "$work/time.txt"
}

printf '| points | plane window path | plane engine path | levelling |\n|---:|---|---|---|\n'
for n in "${sizes[@]}"; do
  python3 "$generator" --points "$n" --seed 1 -o "$work/strip-$n" >/dev/null
  python3 scripts/gen_level_network.py --points "$n" --seed 1 >"$work/level-$n.in1"
  window=$(measure run "$work/strip-$n.IN2" adjust --yes)
  engine=$(measure adjust plane "$work/strip-$n.IN2" --yes)
  level=$(measure adjust level "$work/level-$n.in1")
  printf '| %s | %s | %s | %s |\n' "$n" "$window" "$engine" "$level"
done
