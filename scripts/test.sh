#!/usr/bin/env bash
# Builds and runs every test: the default preset, the sanitizer preset, the stand-in servers'
# own tests and a short fuzzing run. Sets up what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
jobs=${TOLVANI_JOBS:-$(nproc)}
((jobs > 4)) && jobs=4

status=0
passed=0
failed=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
# Adds the counts of a runner's closing lines to the totals printed at the end.
count_ctest() {
  local line total bad
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$summary" | tail -n 1) || return 0
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}
count_node() {
  local good bad
  good=$(grep -E '^# pass [0-9]+' "$summary" | tail -n 1 | awk '{print $3}')
  bad=$(grep -E '^# fail [0-9]+' "$summary" | tail -n 1 | awk '{print $3}')
  passed=$((passed + ${good:-0}))
  failed=$((failed + ${bad:-0}))
}

run_preset() {
  local preset=$1
  echo "=== preset $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== preset $preset: tests"
  set +e
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$summary"
  local result=${PIPESTATUS[0]}
  set -e
  ((result == 0)) || status=1
  count_ctest
}

run_preset default
if [ "${TOLVANI_SKIP_ASAN:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 run_preset asan
fi

if [ -f server/package.json ]; then
  echo "=== stand-in servers: node tests"
  set +e
  (cd server && npm test) 2>&1 | tee "$summary"
  result=${PIPESTATUS[0]}
  set -e
  ((result == 0)) || status=1
  count_node
fi

if [ -x scripts/fuzz.sh ] && [ "${TOLVANI_SKIP_FUZZ:-0}" != 1 ]; then
  echo "=== fuzzing: short run"
  bash scripts/fuzz.sh 30 || status=1
fi

if ((status == 0)); then echo "all test suites passed"; else echo "some test suites failed"; fi
echo "$passed passed, $failed failed"
exit $status
