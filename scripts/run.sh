#!/usr/bin/env bash
# Builds the game and starts it, with the stand-in servers on loopback when they are present.
# Extra arguments go to the game (for example --headless or --screenshot FILE --after 3).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tolvani
# --players 2|4 first (and no --simulate): one window per signed-in test player against stand-in
# servers of their own (test mode, free ports, nothing kept), to try an online match on one machine.
if [ "${1:-}" = --players ] && [[ " $* " != *" --simulate "* ]]; then
  players=${2:-}
  shift $(($# < 2 ? $# : 2))
  exec python3 scripts/online_players.py --players "$players" -- "$@"
fi
server_pid=
if [ -f server/package.json ] && [ "${TOLVANI_NO_SERVER:-0}" != 1 ]; then
  (cd server && exec node src/main.js) &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null' EXIT
  # Give the servers a moment to listen, so the game's first connection finds them.
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/4200) 2>/dev/null && break
    sleep 0.1
  done
fi
./build/default/tolvani "$@"
