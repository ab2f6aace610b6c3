#pragma once
// The headless match simulator. By default it plays offline matches on the match model alone:
// the computer's choices for the computer seats and, for seat 0 (and any seat the computer does
// not play), a chooser that picks uniformly at random among the taps a player could make. With
// `presenter` set it plays the same matches through the real board scene and controller on a
// virtual clock that jumps from one wait to the next, tapping the real buttons; both ways draw
// the dice from one generator, so the same seed gives the same matches.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace tolvani {

struct SimulationOptions {
    long matches = 1000;
    int players = 4;  // 2 or 4
    std::optional<std::uint64_t> seed;
    // How many seats after seat 0 the computer plays; the rest play at random like seat 0.
    // Negative: every seat but seat 0, as in a match against the computer.
    int computers = -1;
    // Through the board scene and controller instead of the model alone.
    bool presenter = false;
    // Keep each match's winner and moves (comparing the two ways).
    bool record = false;
    // A presenter match still running after this much play time is counted as unfinished.
    double maximumMatchSeconds = 6 * 3600;
};

// One match as recorded: the winner (-1 when unfinished) and every entry and walk, each as
// seat, token, from and to packed into one number.
struct MatchRecord {
    int winner = -1;
    std::vector<std::int32_t> moves;
};

struct SimulationResult {
    long matches = 0;
    long finished = 0;
    long moves = 0;
    std::array<long, 4> wins{};
    std::array<bool, 4> computer{};
    double computerWinRate = 0;  // share of finished matches won by a computer seat
    double virtualSeconds = 0;   // presenter only
    double wallSeconds = 0;
    std::vector<MatchRecord> records;
    double MatchesPerSecond() const { return wallSeconds > 0 ? matches / wallSeconds : 0; }
};

SimulationResult Simulate(const SimulationOptions& options);
// Runs the simulation and prints its summary; returns the process exit code (2 for bad options).
int RunSimulation(const SimulationOptions& options, std::ostream& out);
// Seeds the dice of the offline matches (--seed).
void SetDiceSeed(std::uint64_t seed);

}  // namespace tolvani
