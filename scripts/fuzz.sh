#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each on its corpus for a share of
# SECONDS (default 60). New inputs go to a scratch folder, so the kept corpus under tests/ stays
# small; a crash or sanitizer report fails the run and leaves its input in tests/net/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_socketio_frames fuzz_online_json fuzz_online_handlers)
folders=(tests/net/fuzz tests/net/fuzz tests/online/fuzz)
corpora=(tests/net/corpus/socketio_frames tests/net/corpus/online_json tests/online/fuzz/corpus)
# The handler fuzzer builds a whole app per input, whose first-use caches make libFuzzer run a
# full leak scan after nearly every input (six times slower, and the scans found nothing); its
# memory is still checked by AddressSanitizer on every input.
extra_flags=("" "" "-detect_leaks=0")

jobs=${TOLVANI_JOBS:-2}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

per_target=$((seconds / ${#targets[@]}))
((per_target < 1)) && per_target=1
artifacts=tests/net/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  mkdir -p "$scratch/$target"
  echo "=== $target: ${per_target}s"
  # shellcheck disable=SC2086  # an empty or one-word list of flags
  if ! "build/fuzz/${folders[$i]}/$target" ${extra_flags[$i]} -max_total_time="$per_target" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" -max_len=65536 "$scratch/$target" "${corpora[$i]}" \
      >"$scratch/$target.log" 2>&1; then
    status=1
    echo "$target FAILED:"
    tail -n 60 "$scratch/$target.log"
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$scratch/$target.log" || true
  fi
done
if ((status == 0)); then echo "fuzzing: no crash"; fi
exit $status
