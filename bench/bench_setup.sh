# Sourced first by the benchmark scripts: strict mode, the repository root as the working folder,
# and need_bench, which sets $bench to a benchmark executable of the default preset or stops with
# how to build it.
#   source "$(dirname "$0")/bench_setup.sh"
#   need_bench VoiceFloodBench
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
need_bench() {
  bench=build/default/bench/$1
  [ -x "$bench" ] || { echo "build it first: cmake --build --preset default --target $1" >&2; exit 1; }
}
