#pragma once
// The headless match simulator: plays offline matches through the real board scene, controller
// and computer opponent on a virtual clock that jumps from one wait to the next, with seat 0
// played by a chooser that taps uniformly at random among its legal taps.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

namespace tolvani {

struct SimulationOptions {
    long matches = 1000;
    int players = 4;  // 2 or 4
    std::optional<std::uint64_t> seed;
    // How many seats after seat 0 the computer plays; the rest play at random like seat 0.
    // Negative: every seat but seat 0, as in a match against the computer.
    int computers = -1;
    // A match still running after this much play time is counted as unfinished.
    double maximumMatchSeconds = 6 * 3600;
};

struct SimulationResult {
    long matches = 0;
    long finished = 0;
    long moves = 0;
    std::array<long, 4> wins{};
    std::array<bool, 4> computer{};
    double computerWinRate = 0;  // share of finished matches won by a computer seat
    double virtualSeconds = 0;
    double wallSeconds = 0;
    double MatchesPerSecond() const { return wallSeconds > 0 ? matches / wallSeconds : 0; }
};

SimulationResult Simulate(const SimulationOptions& options);
// Runs the simulation and prints its summary; returns the process exit code (2 for bad options).
int RunSimulation(const SimulationOptions& options, std::ostream& out);
// Seeds the dice of the offline matches (--seed).
void SetDiceSeed(std::uint64_t seed);

}  // namespace tolvani
