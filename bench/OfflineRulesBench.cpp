// The rule core (movability, the move phase's plan, the capture choice, the computer's choice)
// and whole offline matches through the controller on the virtual clock.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/BoardRules.h"
#include "offline/Simulator.h"

namespace {

using namespace tolvani;

// A pool of realistic positions: random token indices and queues of the three legal shapes.
struct Position {
    rules::SeatTokens seat;
    std::vector<int> queue;
    std::vector<int> cellSeats;  // tokens on a landing cell
};

// The fixed seed gives the same pool on every run, so timings compare like with like. The size is
// a power of two, which lets the benchmarks wrap their index with & 1023.
std::vector<Position> Positions() {
    std::mt19937 random(1234);
    std::vector<Position> pool(1024);
    for (Position& p : pool) {
        for (int k = 0; k < 4; ++k) {
            // The roll runs from -2 to 57: -2 and -1 both become -1, and 57 is cut to 56, so the
            // two end values come up twice as often as any other index.
            const int roll = static_cast<int>(random() % 60) - 2;
            p.seat.index[k] = roll < 0 ? -1 : std::min(roll, 56);
            // The flag is derived from the index, so the two never disagree.
            p.seat.finished[k] = p.seat.index[k] == 56;
        }
        // Zero, one or two sixes come before a last value of 1 to 5, for example [3], [6,3] or
        // [6,6,3].
        const int shape = static_cast<int>(random() % 3);
        for (int i = 0; i < shape; ++i) p.queue.push_back(6);
        p.queue.push_back(1 + static_cast<int>(random() % 5));
        // Zero to three tokens, so the empty cell is measured too.
        const int onCell = static_cast<int>(random() % 4);
        for (int i = 0; i < onCell; ++i) p.cellSeats.push_back(static_cast<int>(random() % 4));
    }
    return pool;
}

// One item is one whole position: four tokens against one to three queued values, 4 to 12 CanUse
// calls.
void BM_Movability(benchmark::State& state) {
    const auto pool = Positions();
    std::size_t i = 0;
    for (auto _ : state) {
        const Position& p = pool[i++ & 1023];
        int movable = 0;
        for (int k = 0; k < 4; ++k)
            for (int v : p.queue) movable += p.seat.CanUse(k, v);
        // Keeps the compiler from dropping the loop as unused work.
        benchmark::DoNotOptimize(movable);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Movability);

void BM_MovePhasePlan(benchmark::State& state) {
    const auto pool = Positions();
    std::size_t i = 0;
    for (auto _ : state) {
        const Position& p = pool[i++ & 1023];
        benchmark::DoNotOptimize(rules::PlanMovePhase(p.seat, p.queue));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovePhasePlan);

// Both questions are asked of the same cell and timed together as one item.
void BM_CaptureChoice(benchmark::State& state) {
    const auto pool = Positions();
    std::size_t i = 0;
    for (auto _ : state) {
        const Position& p = pool[i++ & 1023];
        benchmark::DoNotOptimize(rules::VictimPosition(p.cellSeats, 0));
        benchmark::DoNotOptimize(rules::KillPossible(false, p.cellSeats, 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureChoice);

void BM_ComputerChoice(benchmark::State& state) {
    const auto pool = Positions();
    std::size_t i = 0;
    for (auto _ : state) {
        const Position& p = pool[i++ & 1023];
        // The same cellSeats stand in for whichever cell is asked about; only the checkpoint test
        // depends on the landing index.
        const auto move = rules::ChooseAIMove(p.seat, p.queue, [&](int landing) {
            return rules::KillPossible(rules::ISAtCheckPoint(landing), p.cellSeats, 0);
        });
        benchmark::DoNotOptimize(move);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputerChoice);

// Whole matches through the board scene, controller and computer: items are matches.
void BM_OfflineMatches(benchmark::State& state) {
    SimulationOptions options;
    options.players = static_cast<int>(state.range(0));
    options.matches = 50;
    // With a fixed seed every iteration is given the same options.
    options.seed = 99;
    long matches = 0;
    for (auto _ : state) {
        const SimulationResult result = Simulate(options);
        // Counts the matches the simulator reports, not the number asked for.
        matches += result.matches;
        benchmark::DoNotOptimize(result.wins);
    }
    state.SetItemsProcessed(matches);
}
// The argument is the number of players.
BENCHMARK(BM_OfflineMatches)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
