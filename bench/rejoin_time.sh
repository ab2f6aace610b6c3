#!/usr/bin/env bash
# Rejoin time on the loopback: ROUNDS runs of COUNT rejoins each (defaults 3 and 50), with frames
# back to back and then with a 17 ms frame (a 60 Hz display). Each run prints one JSON line.
#   bash bench/rejoin_time.sh [ROUNDS] [COUNT]
# Needs the default preset built (RejoinTimeBench) and server/node_modules.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
count=${2:-50}
bench=build/default/bench/rejoin/RejoinTimeBench
[ -x "$bench" ] || { echo "build it first: cmake --build --preset default --target RejoinTimeBench" >&2; exit 1; }
for frame in 0 17; do
  for ((round = 0; round < rounds; round++)); do "$bench" --count "$count" --frame-ms "$frame"; done
done
