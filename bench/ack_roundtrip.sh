#!/usr/bin/env bash
# Acknowledgement round trip: our Socket.IO client, socket.io-client 4 on node, and the floor (a
# minimal client that sends pre-encoded frames and reads the replies without parsing them), all
# against the same local socket.io server. Each round runs the three one after another, in an
# order that rotates from round to round; every client first warms up with WARMUP emits (default
# 5,000, long enough for node to have compiled its hot code), then measures COUNT sequential
# acknowledged emits. Then CPU time per 10,000 acknowledged emits.
#   bash bench/ack_roundtrip.sh [ROUNDS] [COUNT] [WARMUP]
# Needs the default preset built (AckRoundTripBench, AckFloorClient) and the fixture's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-6}
count=${2:-2000}
warmup=${3:-5000}
ours=build/default/bench/AckRoundTripBench
floor=build/default/bench/AckFloorClient
for binary in "$ours" "$floor"; do
  [ -x "$binary" ] || { echo "build it first: cmake --build --preset default --target $(basename "$binary")" >&2; exit 1; }
done
[ -d tests/net/fixture/node_modules ] || (cd tests/net/fixture && npm ci --no-audit --no-fund)

work=$(mktemp -d)
coproc SERVER { exec node tests/net/fixture/server.js; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r ready <&"${SERVER[0]}"
port=$(node -e "console.log(JSON.parse(process.argv[1]).port)" "$ready")
url="ws://127.0.0.1:$port/socket.io/?EIO=4&transport=websocket"

run() {
  case "$1" in
    ours) "$ours" --url "$url" --count "$count" --warmup "$warmup" --cpu-count 10000 >>"$work/ours.jsonl" ;;
    js) node bench/ack_roundtrip_client.js "$url" "$count" 10000 "$warmup" >>"$work/js.jsonl" ;;
    floor) "$floor" --url "$url" --count "$count" --warmup "$warmup" >>"$work/floor.jsonl" ;;
  esac
}
orders=("ours js floor" "js floor ours" "floor ours js")
for ((round = 0; round < rounds; round++)); do
  for client in ${orders[$((round % 3))]}; do run "$client"; done
done

node - "$work/ours.jsonl" "$work/js.jsonl" "$work/floor.jsonl" <<'JS'
const fs = require('fs');
const read = (file) => fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const summary = (runs) => {
  const all = runs.flatMap((run) => run.latencies_us).sort((a, b) => a - b);
  const at = (q) => all[Math.min(all.length - 1, Math.floor(q * all.length))];
  const cpus = runs.filter((run) => run.cpu_s !== undefined).map((run) => (run.cpu_s / run.cpu_count) * 10000).sort((a, b) => a - b);
  return { samples: all.length, median: at(0.5), p99: at(0.99), p999: at(0.999), cpu10k: cpus.length ? cpus[Math.floor(cpus.length / 2)] : NaN };
};
const [ours, js, floor] = process.argv.slice(2).map((file) => summary(read(file)));
const cell = (value, digits = 1) => (Number.isNaN(value) ? '-' : value.toFixed(digits)).padStart(11);
const row = (name, s) => `${name.padEnd(18)} ${String(s.samples).padStart(7)} ${cell(s.median)} ${cell(s.p99)} ${cell(s.p999)} ${cell(s.cpu10k * 1000, 0)}`;
console.log(`${'client'.padEnd(18)} ${'samples'.padStart(7)} ${'median us'.padStart(11)} ${'p99 us'.padStart(11)} ${'p99.9 us'.padStart(11)} ${'cpu ms/10k'.padStart(11)}`);
console.log(row('ours (C++)', ours));
console.log(row('socket.io-client', js));
console.log(row('floor', floor));
const ratio = (a, b) => (a / b).toFixed(2);
console.log(`ours / socket.io-client: median ${ratio(ours.median, js.median)}x, p99 ${ratio(ours.p99, js.p99)}x, p99.9 ${ratio(ours.p999, js.p999)}x`);
console.log(`ours / floor:            median ${ratio(ours.median, floor.median)}x, p99 ${ratio(ours.p99, floor.p99)}x, p99.9 ${ratio(ours.p999, floor.p999)}x`);
JS
