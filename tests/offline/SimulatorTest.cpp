// The simulator's two ways of playing a match, on the model alone and through the board scene,
// must play the same matches from the same seed: same rolls, same choices, same moves, same
// winner. Any rule or turn-flow difference between the model and its presenter shows here.

#include <gtest/gtest.h>

#include "offline/Simulator.h"

namespace tolvani {
namespace {

TEST(Simulator, TheModelAndThePresenterPlayTheSameMatchesFromOneSeed) {
    struct Case {
        const char* what;
        int players;
        int computers;
        long matches;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {"four players, three computers", 4, -1, 100, 1},
        {"four players, all choosing at random", 4, 0, 100, 2},
        {"two players against the computer", 2, -1, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulationOptions options;
        options.players = c.players;
        options.computers = c.computers;
        options.matches = c.matches;
        options.seed = c.seed;
        options.record = true;
        const SimulationResult model = Simulate(options);
        options.presenter = true;
        const SimulationResult presented = Simulate(options);
        ASSERT_EQ(model.records.size(), static_cast<std::size_t>(c.matches));
        ASSERT_EQ(presented.records.size(), model.records.size());
        EXPECT_EQ(model.finished, c.matches);
        EXPECT_EQ(presented.finished, c.matches);
        for (std::size_t i = 0; i < model.records.size(); ++i) {
            ASSERT_GT(model.records[i].moves.size(), 20u) << "match " << i;
            ASSERT_EQ(presented.records[i].winner, model.records[i].winner) << "match " << i;
            ASSERT_EQ(presented.records[i].moves, model.records[i].moves) << "match " << i;
        }
        EXPECT_EQ(presented.wins, model.wins);
    }
}

}  // namespace
}  // namespace tolvani
