#!/usr/bin/env bash
# Package size: the game's program and its video module stripped of their symbols, plus
# everything under assets/, and the how-to clip on its own. Our own files only; the Debian libraries it links are not counted.
# Usage: bash bench/package_size.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
program="$build/tolvani"
[ -x "$program" ] || { echo "no $program: build first (cmake --build --preset default)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/tolvani" "$program"
# The program exports its symbols for the video module, so strip keeps those it must.
strip -o "$work/libtolvani_video.so" "$build/libtolvani_video.so"

binary=$(stat -c %s "$work/tolvani")
module=$(stat -c %s "$work/libtolvani_video.so")
assets=$(find assets -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
clip=$(stat -c %s assets/video/howto.mp4)
sounds=$(find assets/sounds -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
sprites=$(find assets/sprites -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
total=$((binary + module + assets))

mb() { awk -v b="$1" 'BEGIN {printf "%.2f MB", b / 1048576}'; }
printf 'program, stripped   %10d bytes  %s\n' "$binary" "$(mb "$binary")"
printf 'video module, stripped %7d bytes  %s\n' "$module" "$(mb "$module")"
printf 'assets, all         %10d bytes  %s\n' "$assets" "$(mb "$assets")"
printf '  sprites           %10d bytes\n' "$sprites"
printf '  sounds            %10d bytes\n' "$sounds"
printf '  how-to clip       %10d bytes  %s\n' "$clip" "$(mb "$clip")"
printf 'total               %10d bytes  %s (aim: under 15 MB)\n' "$total" "$(mb "$total")"
