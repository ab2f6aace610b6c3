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
run_preset() {
  local preset=$1
  echo "=== preset $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== preset $preset: tests"
  ctest --preset "$preset" -j "$jobs" || status=1
}

run_preset default
if [ "${TOLVANI_SKIP_ASAN:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 run_preset asan
fi

if [ -f server/package.json ]; then
  echo "=== stand-in servers: node tests"
  (cd server && npm test) || status=1
fi

if [ -x scripts/fuzz.sh ] && [ "${TOLVANI_SKIP_FUZZ:-0}" != 1 ]; then
  echo "=== fuzzing: short run"
  bash scripts/fuzz.sh 30 || status=1
fi

if ((status == 0)); then echo "all test suites passed"; else echo "some test suites failed"; fi
exit $status
