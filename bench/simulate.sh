#!/bin/sh
# Measures the offline simulator: matches per second and the computer's win rate, on the match
# model and through the board scene (the game's --simulate and --simulate-presenter). Usage: bench/simulate.sh [build folder] (default build/default).
set -eu
build=${1:-build/default}
game="$build/tolvani"
for players in 4 2; do
  echo "== $players players, every seat but seat 0 played by the computer, on the match model"
  taskset -c 0 "$game" --simulate 10000 --players "$players" --seed 1
  echo "== the same matches through the board scene"
  taskset -c 0 "$game" --simulate 10000 --players "$players" --seed 1 --simulate-presenter
done
