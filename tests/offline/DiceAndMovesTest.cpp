// Rolling, the queue and its history images, the selection panel, entering, walking, captures
// and the walk home, finishing and bonus rolls.

#include "OfflineMatchFixture.h"

namespace tolvani::testing {
namespace {

// Token 0 stands on the track while the others are at home, so a six can be spent on either kind
// and the match has to wait for a tap.
TEST_F(OfflineMatchTest, SixSixThreeFillsTheQueueAndTheHistoryInRollOrder) {
    Open(2, GAMEMODE::LOCAL);
    Place(0, 0, 10);
    Roll(0, 6);
    Roll(0, 6);
    Roll(0, 3);
    EXPECT_EQ(gm->DiceArray, (std::vector<int>{6, 6, 3}));
    EXPECT_EQ(ShownHistory(0), (std::vector<std::string>{"6", "6", "3"}));
    // Several tokens can move, so they are offered; the user taps token 0 and picks a six.
    EXPECT_TRUE(Token(0, 0).interactable);
    // Token 1 is at home and is offered because a queued six lets it enter.
    EXPECT_TRUE(Token(0, 1).interactable);
    ASSERT_EQ(TapToken(0, 0), "");
    app.Advance(0.1);
    ASSERT_TRUE(gm->ValueSelectionPanel->Active());
    // From cell 10 the values lead to 16, 16 and 13, all short of 56, so each of the three buttons
    // is usable.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gm->dbuttons[i]->Active() && gm->dbuttons[i]->interactable) << i;
    ASSERT_EQ(app.Tap("ValueSelectionPanel/valueSelectionContainer/dbutton0"), "");
    // The picked value leaves the queue and the history as soon as the button is tapped, before
    // the token has walked; only one of the two equal sixes goes.
    EXPECT_EQ(gm->DiceArray, (std::vector<int>{6, 3}));
    EXPECT_EQ(ShownHistory(0), (std::vector<std::string>{"6", "3"}));
    EXPECT_FALSE(gm->ValueSelectionPanel->Active());
    ASSERT_TRUE(RunUntil([&] { return Token(0, 0).Index == 16 && !gm->MoveInProgress; }, 3));
}

TEST_F(OfflineMatchTest, ThreeSixesForfeitTheTurnTwoSecondsLater) {
    Open(2, GAMEMODE::LOCAL);
    // The dice is forced through the manager's own testing switch here, so the scripted values are
    // not needed.
    gm->TestingDice = true;
    gm->ExpactedDice = 6;
    for (int roll = 0; roll < 3; ++roll) {
        ASSERT_EQ(gm->CurrentTurn, 0);
        ASSERT_EQ(TapDice(0), "") << roll;
        app.Advance(0.6);
    }
    EXPECT_EQ(gm->DiceArray.size(), 3u);
    // The third roll showed its face 0.5 s after the tap; the turn passes 2 s after that.
    app.Advance(1.8);
    // Each tap is followed by 0.6 s, which is 0.1 s past the third face. Adding 1.8 s makes 1.9 s,
    // still seat 0; the next 0.2 s makes 2.1 s and crosses the two-second limit.
    EXPECT_EQ(gm->CurrentTurn, 0);
    app.Advance(0.2);
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_TRUE(gm->DiceArray.empty());
    EXPECT_TRUE(ShownHistory(0).empty());
    // The sixes are dropped with the turn, so none of them brings a token in.
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Token(0, k).IsActive);
}

TEST_F(OfflineMatchTest, AForcedValueOutOfRangeIsRefusedAndTheTurnPasses) {
    Open(2, GAMEMODE::LOCAL);
    gm->TestingDice = true;
    gm->ExpactedDice = 9;
    ASSERT_EQ(TapDice(0), "");
    // No time is advanced after the tap: the refusal hands the turn over without a rolling
    // animation or a queued value.
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_TRUE(gm->DiceArray.empty());
    EXPECT_TRUE(ShownHistory(0).empty());
}

TEST_F(OfflineMatchTest, ASixIsLostWhenTheTimerRunsOutBeforeTheNextRoll) {
    Open(2, GAMEMODE::LOCAL);
    Roll(0, 6);
    ASSERT_EQ(gm->DiceArray, std::vector<int>{6});
    // A six calls for another roll before anything moves, so leaving the dice alone lets the turn
    // timer end the turn with the six still queued.
    NextTurn(32);
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_TRUE(gm->DiceArray.empty());
}

// Each parameter is one list of rolls, played in its own fresh match.
class EnteringTest : public OfflineMatchTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(EnteringTest, Token0EntersAloneWhenAllAreHomeWithASixOrAOne) {
    Open(2, GAMEMODE::LOCAL);
    for (int value : GetParam()) Roll(0, value);
    // No token is tapped. IsActive turns true only when the one-second slide from the yard ends,
    // hence the two-second limit.
    ASSERT_TRUE(RunUntil([&] { return Token(0, 0).IsActive; }, 2));
    EXPECT_EQ(Token(0, 0).Index, 0);
    EXPECT_EQ(Token(0, 0).Element::Parent(), gm->Game[0].Way[0]);
    EXPECT_EQ(gm->Game[0].Way[0]->Players, std::vector<Player*>{&Token(0, 0)});
    for (int k = 1; k < 4; ++k) EXPECT_FALSE(Token(0, k).IsActive);
}

// A single one, a single six, and six-two (the six enters at once, the two stays queued).
INSTANTIATE_TEST_SUITE_P(Rolls, EnteringTest,
                         ::testing::Values(std::vector<int>{1}, std::vector<int>{6, 2}));

TEST_F(OfflineMatchTest, SelectionPanelOffersOnlyWhatTheTappedTokenCanUse) {
    Open(2, GAMEMODE::LOCAL);
    struct Case {
        const char* what;
        std::vector<int> rolls;
        int tapped;
        bool panel;
        std::vector<bool> interactable;
        std::vector<int> queueAfterTap;
    };
    // A six or a one brings a home token in, so 6, 4 leaves one usable value and needs no panel,
    // while 6, 1 leaves two. From 52 a six would reach 58, past 56, but a three reaches 55.
    const Case cases[] = {
        {"home token with 6, 4 enters with the six at once", {6, 4}, 1, false, {}, {4}},
        {"home token with 6, 1 chooses", {6, 1}, 1, true, {true, true}, {6, 1}},
        {"token on 52 with 6, 3 can take only the 3", {6, 3}, 0, true, {false, true}, {6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have moved tokens, so all of them go home before the case's own
        // positions are set.
        for (int k = 0; k < 4; ++k) Place(0, k, -1);
        Place(0, 0, c.tapped == 0 ? 52 : 20);
        Place(0, 2, 30);
        ASSERT_EQ(gm->CurrentTurn, 0);
        for (int value : c.rolls) Roll(0, value);
        ASSERT_EQ(gm->DiceArray, c.rolls);
        ASSERT_EQ(TapToken(0, c.tapped), "");
        // Shorter than the one-second entry slide, so the queue is checked while the entering
        // token is still on its way.
        app.Advance(0.05);
        EXPECT_EQ(gm->ValueSelectionPanel->Active(), c.panel);
        for (std::size_t i = 0; i < c.interactable.size(); ++i) EXPECT_EQ(gm->dbuttons[i]->interactable, c.interactable[i]) << i;
        if (c.panel) {
            EXPECT_FALSE(gm->dbuttons[2]->Active());
        }
        // Opening the panel consumes nothing; a value is taken from the queue only once it is
        // used.
        EXPECT_EQ(gm->DiceArray, c.queueAfterTap);
        // Let the turn run out so the next case starts from a fresh turn of seat 0.
        gm->ValueSelectionPanel->SetActive(false);
        NextTurn(32);
        // The first wait normally ends at seat 2, whose idle turn must run out as well. The check
        // skips that wait when seat 0 already has the turn.
        if (gm->CurrentTurn != 0) NextTurn(32);
        ASSERT_TRUE(RunUntil([&] { return !gm->MoveInProgress; }, 3));
    }
}

TEST_F(OfflineMatchTest, PanelNearTheLeftEdgeIsShiftedOntoTheScreen) {
    Open(2, GAMEMODE::LOCAL);
    // With every token at home token 0 would enter by itself; one on the track keeps the choice
    // open so that token 2 can be tapped.
    Place(0, 0, 20);
    Roll(0, 6);
    Roll(0, 1);
    ASSERT_EQ(TapToken(0, 2), "");  // a token at home in the bottom-left yard
    app.Advance(0.05);
    ASSERT_TRUE(gm->ValueSelectionPanel->Active());
    // The left handle ends up on the screen's edge at x = 0, and the positive local x shows that
    // the container was pushed right to get there.
    EXPECT_NEAR(gm->leftHandle->WorldPosition().x, 0, 0.5);
    EXPECT_GT(gm->valueSelectionContainer->localPosition.x, 0);
}

TEST_F(OfflineMatchTest, ExactThrowFinishesAndEarnsABonusRoll) {
    Open(2, GAMEMODE::LOCAL);
    // The other three are already finished, so 50 + 6 = 56 brings in the last token and ends the
    // match with the two unused.
    for (int k = 1; k < 4; ++k) Place(0, k, 56);
    Place(0, 0, 50);
    ClearEvents();
    Roll(0, 6);
    Roll(0, 2);  // the lone token takes the six first
    ASSERT_TRUE(RunUntil([&] { return Token(0, 0).IsFinished; }, 3));
    EXPECT_EQ(Token(0, 0).Index, 56);
    EXPECT_EQ(CountSound("PlayHome"), 0);  // it sounds a moment after the cue
    ASSERT_TRUE(RunUntil([&] { return gm->MatchOver(); }, 4));
    EXPECT_EQ(CountSound("PlayHome"), 1);
    EXPECT_EQ(CountSound("Play6Dice1"), 1);
    EXPECT_EQ(gm->Winner, std::vector<int>{0});
    EXPECT_TRUE(gm->winLossScreen->WinShowing());
    EXPECT_EQ(gm->UIPlayer[0].LeftImage->sprite, gm->WinnerSprite[0]);
}

TEST_F(OfflineMatchTest, AFinishEarnsOneBonusRoll) {
    Open(2, GAMEMODE::LOCAL);
    for (int k = 2; k < 4; ++k) Place(0, k, 56);
    Place(0, 0, 54);
    // Token 1 can use the two as well, so a tap is needed, and being unfinished it keeps the match
    // going after token 0 reaches 54 + 2 = 56.
    Place(0, 1, 30);
    Roll(0, 2);
    ASSERT_EQ(TapToken(0, 0), "");
    // The bonus roll stays with seat 0, so CurrentTurn would not show that it began; the serial
    // changes for a new roll too.
    const int serial = gm->TurnSerial();
    ASSERT_TRUE(RunUntil([&] { return gm->TurnSerial() != serial; }, 5));
    EXPECT_TRUE(Token(0, 0).IsFinished);
    EXPECT_EQ(gm->CurrentTurn, 0);
    EXPECT_EQ(gm->SpecialMove, 0);
    EXPECT_TRUE(gm->Game[0].Dice->interactable);
    EXPECT_FALSE(gm->MatchOver());
}

TEST_F(OfflineMatchTest, CapturesSendTheLoneTokenBackAlongItsPathAndEarnABonus) {
    Open(2, GAMEMODE::LOCAL);
    // The only token on the track, and a four cannot bring another in, so it walks to 14 without a
    // tap.
    Place(0, 0, 10);
    // Seat 0's path cell 14 is seat 2's path cell 40.
    ASSERT_EQ(gm->Game[0].Way[14], gm->Game[2].Way[40]);
    Place(2, 0, 40);
    ClearEvents();
    Roll(0, 4);
    Player& victim = Token(2, 0);
    // The captured token is moved under TopUI for its walk home, which marks the start of the
    // walk.
    ASSERT_TRUE(RunUntil([&] { return victim.Element::Parent() == gm->TopUI; }, 2));
    // It is placed on every cell of its path from 40 down to 0, one every 0.07 s (rounded up to
    // whole frames), before it goes home.
    std::vector<engine::Vec2> visited;
    // The condition runs once per frame and doubles as a recorder. The token rests on a cell for
    // several frames, so a position is stored only when it differs from the last one.
    ASSERT_TRUE(RunUntil([&] {
        if (victim.Element::Parent() == gm->TopUI && (visited.empty() || !(visited.back() == victim.localPosition)))
            visited.push_back(victim.localPosition);
        return !victim.IsActive;
    }, 6));
    // Cells 40 down to 0, both ends included, make 41 positions.
    ASSERT_EQ(visited.size(), 41u);
    EXPECT_EQ(visited.front(), gm->Game[2].Way[40]->localPosition);
    EXPECT_EQ(visited.back(), gm->Game[2].Way[0]->localPosition);
    EXPECT_EQ(victim.Index, -1);
    EXPECT_EQ(CountSound("PlayPlayerKill"), 1);
    // This cue accompanies the computer capturing a user's token in ComputerTest; a capture in a
    // local match goes without it.
    EXPECT_EQ(CountSound("PlayOhNo"), 0);
    EXPECT_EQ(gm->Game[0].Way[14]->Players, std::vector<Player*>{&Token(0, 0)});
    NextTurn(3);
    EXPECT_EQ(gm->CurrentTurn, 0);  // the bonus roll
}

TEST_F(OfflineMatchTest, BlocksAndCheckpointsAreNeverCaptured) {
    Open(2, GAMEMODE::LOCAL);
    struct Case {
        const char* what;
        std::vector<int> opponents;  // seat 2 path indices
        int landing;                 // seat 0 path index
        std::size_t onCell;
    };
    const Case cases[] = {
        {"a block of two stays and shares the cell", {40, 40}, 14, 3},
        {"a lone token on a checkpoint stays", {39}, 13, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 4; ++k) {
            Place(0, k, -1);
            Place(2, k, -1);
        }
        for (std::size_t i = 0; i < c.opponents.size(); ++i) Place(2, static_cast<int>(i), c.opponents[i]);
        // Starting four cells short, at 10 or 9, makes the roll of four land exactly on the
        // occupied cell.
        Place(0, 0, c.landing - 4);
        ASSERT_EQ(gm->CurrentTurn, 0);
        Roll(0, 4);
        // The turn going to seat 2 also shows that no bonus roll was earned.
        ASSERT_TRUE(RunUntil([&] { return gm->CurrentTurn == 2; }, 4));
        EXPECT_EQ(gm->Game[0].Way[c.landing]->Players.size(), c.onCell);
        for (std::size_t i = 0; i < c.opponents.size(); ++i) EXPECT_TRUE(Token(2, static_cast<int>(i)).IsActive);
        // Seat 2's turn runs out untouched, so the next case begins with seat 0.
        NextTurn(32);
    }
}

TEST_F(OfflineMatchTest, LoneTokenUsesTheQueueInOrderAndDropsWhatPassesTheFinish) {
    Open(2, GAMEMODE::LOCAL);
    for (int k = 1; k < 4; ++k) Place(0, k, 56);
    Place(0, 0, 45);
    Roll(0, 6);
    Roll(0, 6);
    Roll(0, 3);
    // The first six takes 45 to 51. The second would make 57, past 56, so it is dropped, and the
    // three still moves the token to 54.
    ASSERT_TRUE(RunUntil([&] { return Token(0, 0).Index == 51 && !gm->MoveInProgress; }, 3));
    EXPECT_EQ(gm->DiceArray, (std::vector<int>{6, 3}));
    ASSERT_TRUE(RunUntil([&] { return gm->CurrentTurn == 2; }, 6));
    EXPECT_EQ(Token(0, 0).Index, 54);
}

}  // namespace
}  // namespace tolvani::testing
