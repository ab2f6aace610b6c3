#!/usr/bin/env bash
# Voice chat through the stand-in voice relay on loopback: mouth-to-ear latency (median, p99) and
# bytes per second per speaker. Starts the stand-in servers (test mode, free ports), takes two
# access tokens from them, and runs VoiceLatencyBench for SECONDS of talk at the game's frame pace.
#   bash bench/voice_latency.sh [SECONDS] [FRAME_MS]
# Needs the default preset built (VoiceLatencyBench) and the server's npm packages.
source "$(dirname "$0")/bench_setup.sh"
seconds=${1:-20}
frame_ms=${2:-16.667}
need_bench VoiceLatencyBench

coproc SERVERS { exec node tests/app/stand_in_servers.js; }
to_servers=${SERVERS[1]}
from_servers=${SERVERS[0]}
servers_pid=$SERVERS_PID
trap 'echo quit >&"$to_servers" 2>/dev/null || true; wait "$servers_pid" 2>/dev/null || true' EXIT
read -r ready <&"$from_servers"
url=$(node -e "console.log(JSON.parse(process.argv[1]).voice)" "$ready")
token() {
  echo "voice_token 8080 $1" >&"$to_servers"
  read -r reply <&"$from_servers"
  node -e "console.log(JSON.parse(process.argv[1]).token)" "$reply"
}
speaker=$(token 501)
listener=$(token 502)
"$bench" "$url" 8080 501 "$speaker" 502 "$listener" "$seconds" "$frame_ms"
