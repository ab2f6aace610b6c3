#!/usr/bin/env bash
# What a flooding voice relay costs the frame thread: runs the hostile relay fixture of the tests
# (402 members, audio from 8 of them far faster than speech, ROUNDS rounds of 8 frames) and
# VoiceFloodBench polling one engine at 60 frames a second for SECONDS; prints Poll's wall time.
#   bash bench/voice_flood.sh [SECONDS] [ROUNDS]
source "$(dirname "$0")/bench_setup.sh"
seconds=${1:-10}
rounds=${2:-400000}
need_bench VoiceFloodBench
packet=$("$bench" --packet)
coproc RELAY { exec node tests/app/hostile_voice_relay.js "$packet" "$rounds"; }
relay_in=${RELAY[1]}
relay_pid=$RELAY_PID
trap 'exec {relay_in}>&- ; wait "$relay_pid" 2>/dev/null || true' EXIT
read -r ready <&"${RELAY[0]}"
url=$(node -e "console.log(JSON.parse(process.argv[1]).url)" "$ready")
"$bench" "$url" "$seconds"
