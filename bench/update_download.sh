#!/usr/bin/env bash
# The update download of a 50 MB package from the stand-in web API on the loopback, on the real
# HTTP client with the frame loop running: throughput and frame work meanwhile.
#   bash bench/update_download.sh [BYTES]
# Needs the default preset built (UpdateDownloadBench) and the server's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-50000000}
bench=build/default/bench/UpdateDownloadBench
[ -x "$bench" ] || { echo "build it first: cmake --build --preset default --target UpdateDownloadBench" >&2; exit 1; }
[ -d server/node_modules ] || (cd server && npm ci --no-audit --no-fund)

work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
socket_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
node server/src/main.js --host 127.0.0.1 --api-port "$port" --socket-port "$socket_port" --db "$work/db.sqlite" --test-mode \
  >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
base="http://127.0.0.1:$port/dev/update/quorvel.apk"
for _ in $(seq 100); do curl -sf "$base.sha256?bytes=1" >/dev/null 2>&1 && break; sleep 0.1; done
digest=$(curl -sf "$base.sha256?bytes=$bytes")
"$bench" --url "$base?bytes=$bytes" --sha256 "$digest" --data "$work/data"
