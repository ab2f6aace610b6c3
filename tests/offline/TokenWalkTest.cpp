// The offline board's walks and entries as the players see them, on the virtual clock: one cell
// every 0.12 s over v + 1 steps with a step sound for each but the last, and a one-second slide
// from the yard onto the start cell. (The walk home of a captured token is in DiceAndMovesTest.)

#include <cmath>

#include "OfflineMatchFixture.h"
#include "board/TokenWalker.h"

namespace tolvani::testing {
namespace {

constexpr double kFrame = engine::HeadlessApp::kFrameStep;

TEST_F(OfflineMatchTest, AWalkStepsOverEveryCellAtTheOfflinePace) {
    Open(2, GAMEMODE::LOCAL);
    Place(0, 0, 10);
    ClearEvents();
    ScriptedDice.push_back(5);
    ASSERT_EQ(TapDice(0), "");
    Player& token = Token(0, 0);
    ASSERT_TRUE(RunUntil([&] { return token.Element::Parent() == gm->TopUI; }, 2));
    const double lifted = Now();
    const std::vector<GridElement*>& way = gm->Game[0].Way;
    // The cell the walking token is nearest to, frame by frame: every cell in order, none skipped.
    std::vector<int> nearest;
    auto distance = [&](int i) {
        const engine::Vec2 at = way[i]->localPosition + engine::Vec2{0, TokenWalker::kStepRaise};
        return std::hypot(token.localPosition.x - at.x, token.localPosition.y - at.y);
    };
    ASSERT_TRUE(RunUntil([&] {
        if (token.Element::Parent() != gm->TopUI) return true;
        int best = 10;
        for (int i = 11; i <= 15; ++i)
            if (distance(i) < distance(best)) best = i;
        if (nearest.empty() || nearest.back() != best) nearest.push_back(best);
        return false;
    }, 2));
    EXPECT_EQ(nearest, std::vector<int>({10, 11, 12, 13, 14, 15}));
    EXPECT_NEAR(Now() - lifted, 6 * 0.12, 2 * kFrame);
    EXPECT_EQ(token.Element::Parent(), way[15]);
    EXPECT_EQ(way[15]->Players, std::vector<Player*>{&token});
    EXPECT_EQ(CountSound("PlayPlayerMove"), 5);
}

TEST_F(OfflineMatchTest, AnEntrySlidesFromTheYardForOneSecond) {
    Open(2, GAMEMODE::LOCAL);
    Player& token = Token(0, 0);
    const engine::Vec2 yard = token.WorldPosition();
    ScriptedDice.push_back(1);  // a six would roll again first
    ASSERT_EQ(TapDice(0), "");
    ASSERT_TRUE(RunUntil([&] { return !(token.WorldPosition() == yard); }, 2));
    const double sliding = Now();
    EXPECT_FALSE(token.IsActive) << "the model learns of the entry when the token arrives";
    ASSERT_TRUE(RunUntil([&] { return token.Element::Parent() == gm->Game[0].Way[0]; }, 2));
    EXPECT_NEAR(Now() - sliding, 1.0, 2 * kFrame);
    EXPECT_TRUE(token.IsActive);
    EXPECT_EQ(gm->Model().Index(0, 0), 0);
}

}  // namespace
}  // namespace tolvani::testing
