#!/usr/bin/env bash
# The frame thread under a flooding match server: FloodFrameBench against tests/net/fixture/
# hostile-server.js in each of its flooding modes (small events, events just under 1 MB, and
# acknowledgements for unknown ids), SECONDS each (default 10).
#   bash bench/flood_frames.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
binary=build/default/bench/FloodFrameBench
[ -x "$binary" ] || { echo "build it first: cmake --build --preset default --target FloodFrameBench" >&2; exit 1; }
for mode in small large acks; do
  coproc SERVER { exec node tests/net/fixture/hostile-server.js --mode "$mode"; }
  read -r ready <&"${SERVER[0]}"
  port=$(node -e "console.log(JSON.parse(process.argv[1]).port)" "$ready")
  printf '%-6s ' "$mode"
  "$binary" --url "ws://127.0.0.1:$port/socket.io/?EIO=4&transport=websocket" --seconds "$seconds"
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
done
