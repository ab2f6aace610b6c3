#!/usr/bin/env bash
# Acknowledgement round trip: our Socket.IO client against socket.io-client 4 on node, both
# against the same local socket.io server, alternating for ROUNDS rounds (default 5) of COUNT
# (default 1000) sequential acknowledged emits; then CPU time per 10,000 acknowledged emits.
#   bash bench/ack_roundtrip.sh [ROUNDS] [COUNT]
# Needs the default preset built (AckRoundTripBench) and the fixture's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
count=${2:-1000}
binary=build/default/bench/AckRoundTripBench
[ -x "$binary" ] || { echo "build it first: cmake --build --preset default --target AckRoundTripBench" >&2; exit 1; }
[ -d tests/net/fixture/node_modules ] || (cd tests/net/fixture && npm ci --no-audit --no-fund)

work=$(mktemp -d)
coproc SERVER { exec node tests/net/fixture/server.js; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r ready <&"${SERVER[0]}"
port=$(node -e "console.log(JSON.parse(process.argv[1]).port)" "$ready")
url="ws://127.0.0.1:$port/socket.io/?EIO=4&transport=websocket"

for ((round = 1; round <= rounds; round++)); do
  "$binary" --url "$url" --count "$count" --cpu-count 10000 >>"$work/ours.jsonl"
  node bench/ack_roundtrip_client.js "$url" "$count" 10000 >>"$work/js.jsonl"
done

node - "$work/ours.jsonl" "$work/js.jsonl" <<'JS'
const fs = require('fs');
const read = (file) => fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const summary = (runs) => {
  const all = runs.flatMap((run) => run.latencies_us).sort((a, b) => a - b);
  const at = (q) => all[Math.min(all.length - 1, Math.floor(q * all.length))];
  const cpu = runs.map((run) => (run.cpu_s / run.cpu_count) * 10000).sort((a, b) => a - b);
  return { samples: all.length, median: at(0.5), p99: at(0.99), cpu10k: cpu[Math.floor(cpu.length / 2)] };
};
const ours = summary(read(process.argv[2]));
const js = summary(read(process.argv[3]));
const row = (name, s) => `${name.padEnd(18)} ${String(s.samples).padStart(7)} ${s.median.toFixed(1).padStart(10)} ${s.p99.toFixed(1).padStart(10)} ${(s.cpu10k * 1000).toFixed(0).padStart(12)}`;
console.log(`${'client'.padEnd(18)} ${'samples'.padStart(7)} ${'median us'.padStart(10)} ${'p99 us'.padStart(10)} ${'cpu ms/10k'.padStart(12)}`);
console.log(row('ours (C++)', ours));
console.log(row('socket.io-client', js));
console.log(`ratio (js / ours): median ${(js.median / ours.median).toFixed(2)}x, p99 ${(js.p99 / ours.p99).toFixed(2)}x, cpu ${(js.cpu10k / ours.cpu10k).toFixed(2)}x`);
JS
