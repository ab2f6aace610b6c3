#!/usr/bin/env bash
# What a clean build of the default preset costs: the wall time of the whole build, and the
# compiles that need the most memory and time (each compile runs under /usr/bin/time through a
# compiler launcher). It builds in its own folder, build/measure, and leaves build/default alone.
#
#   bash bench/build_cost.sh [JOBS] [extra cmake arguments...]     (JOBS defaults to 4)
#
# For comparison, -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without the tests' precompiled
# headers and -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" with full debug information.
set -euo pipefail

jobs=${1:-4}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/measure
costs=$dir/compile-costs.txt

rm -rf "$dir"
mkdir -p "$dir"
cmake --preset default -S "$root" -B "$dir" \
  "-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/time;-a;-o;$costs;-f;%M %e %U %S %C" "$@" >/dev/null
start=$(date +%s.%N)
cmake --build "$dir" -j "$jobs" >/dev/null
end=$(date +%s.%N)

printf 'clean build with -j%s: %.1f s\n' "$jobs" "$(echo "$end - $start" | bc)"
binary=$dir/tolvani
[ -f "$binary" ] && printf 'game binary: %s MB\n' "$(( $(stat -c %s "$binary") / 1024 / 1024 ))"
echo "largest compiles (peak resident memory, seconds, source):"
# Each line is "KB wall user system compiler ... -c SOURCE ..."; the source is the word after -c.
sort -rn "$costs" | awk 'NR <= 5 {
  source = "?"
  for (i = 5; i < NF; ++i) if ($i == "-c") source = $(i + 1)
  sub(".*/" "'"$(basename "$root")"'" "/", "", source)
  printf "  %6.0f MB %6.1f s  %s\n", $1 / 1024, $2, source
}'
# The compilers' processor time, summed, depends far less on what else the machine runs than
# the wall time does.
awk '{
  source = ""
  for (i = 5; i < NF; ++i) if ($i == "-c") source = $(i + 1)
  total += $3 + $4
  if (source ~ /\/tests\//) tests += $3 + $4
} END { printf "compiler CPU time: %.0f s in all, %.0f s for the test programs (their precompiled header included)\n", total, tests }' "$costs"
