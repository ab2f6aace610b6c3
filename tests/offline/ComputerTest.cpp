// The computer's rolls and choices through the real controller, and a whole match played to the
// results screen by tapping the dice and the tokens.

#include "OfflineMatchFixture.h"

#include <random>

namespace tolvani::testing {
namespace {

class ComputerTest : public OfflineMatchTest {
protected:
    // Opens a two-player match against the computer and hands the first turn to seat 2: the user
    // rolls a five with every token at home, which moves nothing.
    void OpenAtComputerTurn() {
        Open(2, GAMEMODE::AIMODE);
        Roll(0, 5);
        ASSERT_EQ(NextTurn(3), 2);
    }
    // Lets the computer's turn run until the turn changes.
    void PlayComputerTurn() { NextTurn(30); }
};

TEST_F(ComputerTest, EntersTheLastHomeTokenThenMovesTheMostAdvanced) {
    OpenAtComputerTurn();
    Place(2, 0, 10);
    Place(0, 0, 39);  // seat 2's path cell 13, a checkpoint: no capture there
    ASSERT_EQ(gm->Game[2].Way[13], gm->Game[0].Way[39]);
    ScriptedDice = {6, 3};
    PlayComputerTurn();
    EXPECT_EQ(Token(2, 3).Index, 0);
    EXPECT_EQ(Token(2, 0).Index, 13);
    EXPECT_TRUE(Token(0, 0).IsActive);
    EXPECT_EQ(gm->CurrentTurn, 0);
}

TEST_F(ComputerTest, CapturesWithTheLastCandidateAndRollsAgain) {
    OpenAtComputerTurn();
    Place(2, 1, 2);
    Place(2, 2, 15);
    Place(0, 0, 32);  // four ahead of token 1 (seat 2's cell 6)
    Place(0, 1, 45);  // four ahead of token 2 (seat 2's cell 19)
    ScriptedDice = {4, 5};
    ClearEvents();
    PlayComputerTurn();
    EXPECT_EQ(gm->CurrentTurn, 2);  // the bonus roll
    EXPECT_EQ(Token(2, 2).Index, 19);
    EXPECT_FALSE(Token(0, 1).IsActive);
    EXPECT_TRUE(Token(0, 0).IsActive);
    const auto sounds = Sounds();
    auto ohNo = std::find(sounds.begin(), sounds.end(), "PlayOhNo");
    ASSERT_NE(ohNo, sounds.end());
    EXPECT_EQ(*(ohNo + 1), "PlayPlayerKill");
}

TEST_F(ComputerTest, AdvancesTheFurthestTokenAndTheLowerNumberOnATie) {
    OpenAtComputerTurn();
    Place(2, 0, 12);
    Place(2, 1, 30);
    ScriptedDice = {5};
    PlayComputerTurn();
    EXPECT_EQ(Token(2, 1).Index, 35);
    EXPECT_EQ(Token(2, 0).Index, 12);
    Roll(0, 5);
    NextTurn(3);
    Place(2, 0, 20);
    Place(2, 1, 20);
    Place(2, 2, 56);
    Place(2, 3, 56);
    ScriptedDice = {6, 2};
    PlayComputerTurn();
    EXPECT_EQ(Token(2, 0).Index, 28);
    EXPECT_EQ(Token(2, 1).Index, 20);
}

TEST_F(ComputerTest, ABlockIsNoCaptureSoItEntersInstead) {
    OpenAtComputerTurn();
    Place(2, 0, 2);
    Place(0, 0, 32);
    Place(0, 1, 32);  // a block of seat 0 on seat 2's cell 6
    ScriptedDice = {6, 4};
    PlayComputerTurn();
    EXPECT_EQ(Token(0, 0).Index, 32);
    EXPECT_EQ(Token(0, 1).Index, 32);
    EXPECT_EQ(Token(2, 3).Index, 0);  // entered with the six
    EXPECT_EQ(Token(2, 0).Index, 6);  // then advanced with the four onto the block
    EXPECT_EQ(gm->Game[2].Way[6]->Players.size(), 3u);
}

TEST_F(ComputerTest, ThreeSixesMissTheTurnAndTheSecondSixCheers) {
    OpenAtComputerTurn();
    ScriptedDice = {6, 6, 6};
    ClearEvents();
    const double start = Now();
    PlayComputerTurn();
    const auto sounds = Sounds();
    const auto cheer = std::find(sounds.begin(), sounds.end(), "Play6Dice1");
    const auto missed = std::find(sounds.begin(), sounds.end(), "PlayYouMissIt");
    ASSERT_NE(cheer, sounds.end());
    ASSERT_NE(missed, sounds.end());
    EXPECT_LT(cheer, missed);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "PlayDiceSound"), 3);
    EXPECT_EQ(gm->CurrentTurn, 0);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Token(2, k).IsActive);
    // 2 + 0.5 s of waiting, three rolls of 0.5 s with 0.5 s between them, then 2 s.
    EXPECT_NEAR(Now() - start, 2.5 + 3 * 0.5 + 2 * 0.5 + 2, 0.3);
}

TEST_F(ComputerTest, AnUnusableValueIsDroppedAndTheRestStillTried) {
    OpenAtComputerTurn();
    for (int k = 1; k < 4; ++k) Place(2, k, 56);
    Place(2, 0, 53);
    ScriptedDice = {6, 2};
    PlayComputerTurn();
    EXPECT_EQ(Token(2, 0).Index, 55);
}

// A whole match: the user's dice and tokens are tapped through the automation until the results
// screen shows the panel the standings call for.
TEST_F(OfflineMatchTest, AMatchAgainstTheComputerIsPlayedToTheResultsScreen) {
    randomDice.seed(20240607);
    Open(2, GAMEMODE::AIMODE);
    std::mt19937 chooser(7);
    bool over = false;
    for (int step = 0; step < 400000 && !over; ++step) {
        app.Advance(engine::HeadlessApp::kFrameStep * 6);
        over = gm->MatchOver();
        if (over || gm->CurrentTurn != 0) continue;
        if (gm->Game[0].Dice->interactable && gm->Game[0].Dice->Active()) {
            ASSERT_EQ(TapDice(0), "");
            continue;
        }
        if (gm->ValueSelectionPanel->Active()) {
            std::vector<int> usable;
            for (int i = 0; i < 3; ++i)
                if (gm->dbuttons[i]->Active() && gm->dbuttons[i]->interactable) usable.push_back(i);
            if (!usable.empty()) {
                const int pick = usable[chooser() % usable.size()];
                ASSERT_EQ(app.Tap("ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(pick)), "");
            }
            continue;
        }
        std::vector<int> tappable;
        for (int k = 0; k < 4; ++k)
            if (Token(0, k).interactable) tappable.push_back(k);
        if (!tappable.empty()) {
            ASSERT_EQ(TapToken(0, tappable[chooser() % tappable.size()]), "");
        }
    }
    ASSERT_TRUE(over);
    ASSERT_EQ(gm->Winner.size(), 1u);
    const bool userWon = gm->Winner[0] == 0;
    EXPECT_EQ(gm->winLossScreen->WinShowing(), userWon);
    EXPECT_EQ(gm->winLossScreen->LossShowing(), !userWon);
    const int winner = gm->Winner[0];
    EXPECT_EQ(gm->Game[winner].Way[56]->Players.size(), 4u);
    if (!userWon) {
        EXPECT_EQ(Text("WinLossScreen/LossUI/Card/Row0/txtName"), gm->UIPlayer[winner].txtPlayerName->text);
        EXPECT_EQ(Text("WinLossScreen/LossUI/Card/Row3/txtName"), gm->UIPlayer[0].txtPlayerName->text);
        EXPECT_FALSE(app.Locate("WinLossScreen/LossUI/Card/Row1")->Active());
    }
    ASSERT_EQ(app.Tap("WinLossScreen/" + std::string(userWon ? "WinUI" : "LossUI") + "/Card/btnHome"), "");
    app.Advance(0.1);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 1);
}

}  // namespace
}  // namespace tolvani::testing
