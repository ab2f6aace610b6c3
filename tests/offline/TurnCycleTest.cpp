// The turn cycle: order of seats, the turn timer's texts and cues, lives, drop-out, skip, and
// the exit question.

#include "OfflineMatchFixture.h"

#include "engine/PictureStore.h"
#include "net/FakeHttpClient.h"
#include "services/GameDefaults.h"

namespace tolvani::testing {
namespace {

TEST_F(OfflineMatchTest, TheFirstTurnBeginsThreePointTwoSecondsAfterTheBoardLoads) {
    // The app has been running for a while when the board loads, as it always has after the
    // title screen.
    app.Advance(5);
    // With false as the last argument Open returns before the first turn has begun, which lets the
    // test measure the wait from here.
    Open(2, GAMEMODE::LOCAL, 0, false);
    const double loaded = Now();
    ASSERT_TRUE(RunUntil([&] { return gm->TurnStarted(); }, 5));
    // A delay counted from the app's start would have run out during the 5 s above, and the
    // difference would come out near 0 instead of 3.2. The tolerance is one frame, because the
    // clock moves in frames.
    EXPECT_NEAR(Now() - loaded, 3.2, engine::HeadlessApp::kFrameStep);
}

TEST_F(OfflineMatchTest, FourPlayersStartWithSeatThreeAndGoRound) {
    Open(4, GAMEMODE::LOCAL);
    // The opening seat is recorded before any roll, so four passed turns give five entries; the
    // last one proves that the round closes from seat 2 back to seat 3.
    std::vector<int> order{gm->CurrentTurn};
    for (int turn = 0; turn < 4; ++turn) {
        const int seat = gm->CurrentTurn;
        // A five with every token at home moves nothing; the turn passes after 1.5 s.
        Roll(seat, 5);
        // NextTurn returns the seat that plays next. Its argument has to cover the wait: 3 s is
        // enough for a pass after 1.5 s, while a turn left to time out needs more than 31 s.
        order.push_back(NextTurn(3));
    }
    EXPECT_EQ(order, (std::vector<int>{3, 0, 1, 2, 3}));
}

TEST_F(OfflineMatchTest, TwoPlayersAlternateSeatsZeroAndTwo) {
    Open(2, GAMEMODE::LOCAL);
    std::vector<int> order{gm->CurrentTurn};
    for (int turn = 0; turn < 3; ++turn) {
        // A two opens no move while the whole side is at home, so the turn passes without a tap
        // and the loop sees only the order of seats.
        Roll(gm->CurrentTurn, 2);
        order.push_back(NextTurn(3));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 2, 0, 2}));
    // With two players, seats 1 and 3 are left out of the round and also hidden, both their panels
    // and their tokens. Seat 2's token is checked as well, so that hiding everything would not
    // pass.
    EXPECT_FALSE(gm->UIPlayer[1].Parent->Active());
    EXPECT_FALSE(gm->UIPlayer[3].Parent->Active());
    EXPECT_FALSE(Token(1, 0).Active());
    EXPECT_FALSE(Token(3, 3).Active());
    EXPECT_TRUE(Token(2, 0).Active());
}

TEST_F(OfflineMatchTest, PassAndPlayEnablesEveryDiceButOnlyTheUserHearsTheTurnAndFeelsIt) {
    GameDefaults::VIBRATION(true);
    Open(4, GAMEMODE::LOCAL, 0, false);
    // Set once more after Open, so that the setting is on when the first turn starts, whatever
    // Open does with stored settings.
    GameDefaults::VIBRATION(true);
    ASSERT_TRUE(RunUntil([&] { return gm->TurnStarted(); }, 5));
    for (int turn = 0; turn < 4; ++turn) {
        const int seat = gm->CurrentTurn;
        // Pass and play hands the same screen round: the dice of the seat in play is shown and can
        // be tapped, whichever seat it is, and the other three are hidden.
        for (int other = 0; other < 4; ++other) {
            EXPECT_EQ(gm->Game[other].Dice->Active(), other == seat) << seat;
            EXPECT_EQ(gm->Game[other].Dice->interactable, other == seat) << seat;
        }
        Roll(seat, 4);
        NextTurn(3);
    }
    // Turns were 3, 0, 1, 2: one of them was the user's.
    EXPECT_EQ(CountSound("PlayYourTurn"), 1);
    // One vibration for the four turns, matching the one turn sound: both belong to seat 0's turn,
    // and the turns of seats 1, 2 and 3 are silent in this mode.
    EXPECT_EQ(CountEvents("vibrate"), 1);
    EXPECT_EQ(CountSound("PlayOtherTurn"), 0);
    GameDefaults::VIBRATION(false);
}

TEST_F(OfflineMatchTest, TimerCountsDownWithItsCuesAndTimesOutAtThirtyOneSeconds) {
    Open(2, GAMEMODE::LOCAL);
    const double start = Now();
    // Moves the clock to a time counted from the turn's start, not by a step, so small overshoots
    // do not add up over the rows. From 0.5 to 1.5 it advances about 1 s. The times must rise, as
    // the clock cannot go back.
    auto at = [&](double seconds) { app.Advance(start + seconds - Now()); };
    struct Check {
        double seconds;
        const char* text;
        int beQuick;
        int ticking;
    };
    // The text holds 30 through the first two seconds and then reads 31 less the whole seconds
    // gone: 31 - 2 = 29 at 2.5 s, 31 - 21 = 10 at 21.5 s, 31 - 30 = 1 at 30.5 s. The first cue
    // comes with "10", the ticking with "06".
    const Check checks[] = {{0.5, "30", 0, 0}, {1.5, "30", 0, 0}, {2.5, "29", 0, 0}, {20.5, "11", 0, 0},
                            {21.5, "10", 1, 0}, {24.5, "07", 1, 0}, {25.5, "06", 1, 1}, {30.5, "01", 1, 1}};
    for (const Check& check : checks) {
        at(check.seconds);
        EXPECT_EQ(gm->UIPlayer[0].Timertext->text, check.text) << check.seconds;
        // The counts run on from row to row, so a 1 that stays 1 means the cue was started once
        // and not repeated each second.
        EXPECT_EQ(CountSound("PlayBeQuick"), check.beQuick) << check.seconds;
        EXPECT_EQ(CountSound("TimerSoundOn"), check.ticking) << check.seconds;
        EXPECT_EQ(gm->CurrentTurn, 0) << check.seconds;
    }
    // Just past 31 s three things have happened together: the old seat's text stands at 00, it has
    // lost one of its three lives, and seat 2 begins with a full 30.
    at(31.1);
    EXPECT_EQ(gm->UIPlayer[0].Timertext->text, "00");
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_EQ(gm->Game[0].Life, 2);
    EXPECT_EQ(gm->UIPlayer[2].Timertext->text, "30");
}

TEST_F(OfflineMatchTest, OnlyThePillOfTheSeatInPlayReadsAsRunningAndItWarnsForTheLastTenSeconds) {
    Open(2, GAMEMODE::LOCAL);
    const double start = Now();
    auto pill = [&](int seat) { return gm->UIPlayer[seat].Scorebg->sprite; };
    struct Check {
        double seconds;
        const char* seat0;
        const char* seat2;
    };
    // The change to the hurry pill lies between 20.5 s and 21.5 s, where the text goes from 11 to
    // 10. At 31.5 s the turn has passed, so the two seats have swapped pills and seat 0's warning
    // is gone.
    const Check checks[] = {{0.5, "board/timer_pill", "board/timer_pill_idle"},
                            {20.5, "board/timer_pill", "board/timer_pill_idle"},
                            {21.5, "board/timer_pill_hurry", "board/timer_pill_idle"},
                            {31.5, "board/timer_pill_idle", "board/timer_pill"}};
    for (const Check& check : checks) {
        app.Advance(start + check.seconds - Now());
        EXPECT_EQ(pill(0), check.seat0) << check.seconds;
        EXPECT_EQ(pill(2), check.seat2) << check.seconds;
    }
}

TEST_F(OfflineMatchTest, TheDiceGlowsWhileItIsTheSeatsRollAndKeepsItsFaceBrightAfterwards) {
    Open(2, GAMEMODE::LOCAL);
    app.Advance(0.1);
    engine::Element* glow0 = app.Locate("Panel0/DiceGlow");
    engine::Element* glow2 = app.Locate("Panel2/DiceGlow");
    ASSERT_TRUE(glow0 && glow2);
    EXPECT_TRUE(glow0->Active());
    EXPECT_FALSE(glow2->Active());
    Roll(0, 4);
    EXPECT_FALSE(glow0->Active());
    // DiceVal counts from 0, so a roll of 4 shows entry 3.
    EXPECT_EQ(gm->Game[0].Dice->sprite, gm->UIPlayer[0].DiceVal[3]);
    // A dice that cannot be tapped is drawn in its colour times disabledTint. The product keeps
    // the colour's alpha only when the tint does not fade it.
    const engine::Color drawn = gm->Game[0].Dice->color * gm->Game[0].Dice->disabledTint;
    EXPECT_FLOAT_EQ(drawn.a, gm->Game[0].Dice->color.a) << "not dimmed while it cannot be tapped";
    NextTurn(3);
    app.Advance(0.1);
    EXPECT_TRUE(glow2->Active());
    EXPECT_FALSE(glow0->Active());
}

TEST_F(OfflineMatchTest, ASixRestartsTheTimerForTheSameSeat) {
    Open(2, GAMEMODE::LOCAL);
    app.Advance(10);
    // After 10 s the text is 31 - 10 = 21; the six then puts it back to 30.
    EXPECT_EQ(gm->UIPlayer[0].Timertext->text, "21");
    Roll(0, 6);
    EXPECT_EQ(gm->CurrentTurn, 0);
    EXPECT_EQ(gm->DiceArray, std::vector<int>{6});
    EXPECT_EQ(gm->UIPlayer[0].Timertext->text, "30");
    EXPECT_TRUE(gm->Game[0].Dice->interactable);
    // About 35 s have now passed since the turn began, more than the 31 s limit, but only 25 s
    // since the six. If the six had not restarted the timer, the turn would be seat 2's by now.
    app.Advance(25);
    EXPECT_EQ(gm->CurrentTurn, 0);
}

// Both seats time out in turn, so they lose lives at the same pace. Seat 0 started and therefore
// reaches its fourth timeout first, which leaves seat 2 as the only one in play and the winner.
TEST_F(OfflineMatchTest, FourTimeoutsCostThreeLivesAndThenTheSeat) {
    Open(2, GAMEMODE::LOCAL);
    std::vector<int> lives;
    for (int timeout = 0; timeout < 3; ++timeout) {
        ASSERT_EQ(gm->CurrentTurn, 0);
        NextTurn(32);  // seat 0 times out
        lives.push_back(gm->Game[0].Life);
        NextTurn(32);  // and so does seat 2
    }
    // The fourth timeout ends the match instead of starting a turn.
    ASSERT_TRUE(RunUntil([&] { return gm->MatchOver(); }, 32));
    // The life count stays at 0 here: the timeout that finds no life left takes the seat and does
    // not count below zero.
    lives.push_back(gm->Game[0].Life);
    EXPECT_EQ(lives, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_FALSE(gm->Game[0].ISAvailable);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Token(0, k).Active());
    EXPECT_TRUE(gm->UIPlayer[0].LeftImage->Active());
    EXPECT_TRUE(gm->MatchOver());
    EXPECT_EQ(gm->Winner, std::vector<int>{2});
    EXPECT_TRUE(gm->winLossScreen->LossShowing());
    EXPECT_FALSE(gm->winLossScreen->WinShowing());
    // No further turn begins once the match is over.
    const int serial = gm->TurnSerial();
    // 40 s is longer than a whole turn, so a timer still running would have timed out and raised
    // the serial.
    app.Advance(40);
    EXPECT_EQ(gm->TurnSerial(), serial);
}

TEST_F(OfflineMatchTest, ADroppedOutTokenLeavesItsCell) {
    Open(2, GAMEMODE::LOCAL);
    Place(0, 0, 20);
    // With no life left a single skip drops the seat, which saves playing through four timeouts.
    gm->SetLives(0, 0);
    GridElement& cell = *gm->Game[0].Way[20];
    ASSERT_EQ(cell.Players.size(), 1u);
    ASSERT_EQ(app.Tap("TopBar/btnSkip"), "");
    // The token has to come off the cell's own list as well as off the screen; otherwise the cell
    // would go on counting a token that is out of the match.
    EXPECT_TRUE(cell.Players.empty());
    EXPECT_EQ(Token(0, 0).Element::Parent(), gm->TopUI);
    EXPECT_FALSE(Token(0, 0).Active());
    EXPECT_EQ(gm->Winner, std::vector<int>{2});
}

TEST_F(OfflineMatchTest, SkipCostsALifeAndPassesTheTurnButNotWhileATokenWalks) {
    Open(2, GAMEMODE::LOCAL);
    ASSERT_EQ(app.Tap("TopBar/btnSkip"), "");
    EXPECT_EQ(gm->Game[0].Life, 2);
    EXPECT_EQ(gm->CurrentTurn, 2);
    // Health counts from 0, so going from three lives to two switches off entry 2, the last one.
    EXPECT_EQ(gm->UIPlayer[0].Health[2]->sprite, gm->UIPlayer[0].HealthOff);

    Place(2, 0, 10);
    Roll(2, 5);  // the only movable token walks by itself
    ASSERT_TRUE(gm->MoveInProgress);
    ClearEvents();
    ASSERT_EQ(app.Tap("TopBar/btnSkip"), "");
    // The tap is heard but has no other effect: seat 2 keeps its three lives and its turn, and the
    // walk goes on to 10 + 5 = 15.
    EXPECT_EQ(Sounds(), std::vector<std::string>{"PlayTapSound"});
    EXPECT_EQ(gm->Game[2].Life, 3);
    EXPECT_EQ(gm->CurrentTurn, 2);
    ASSERT_TRUE(RunUntil([&] { return !gm->MoveInProgress; }, 3));
    EXPECT_EQ(Token(2, 0).Index, 15);
}

TEST_F(OfflineMatchTest, SkipDuringAnEntrySendsTheTokenBackHomeCleanly) {
    Open(2, GAMEMODE::LOCAL);
    Roll(0, 6);
    Roll(0, 3);  // all at home with 6, 3: token 0 enters by itself
    app.Advance(0.3);
    // The start cell already lists the token while it is still sliding, about 0.3 s into a
    // one-second slide, so a skip at this moment has an entry to take back.
    ASSERT_EQ(gm->Game[0].Way[0]->Players.size(), 1u);
    ASSERT_EQ(app.Tap("TopBar/btnSkip"), "");
    app.Advance(0.5);
    EXPECT_TRUE(gm->Game[0].Way[0]->Players.empty());
    EXPECT_FALSE(Token(0, 0).IsActive);
    // Element::Parent() is where the token hangs now and the Parent member is its place in the
    // yard. The two are equal again once the token is home.
    EXPECT_EQ(Token(0, 0).Element::Parent(), Token(0, 0).Parent);
    EXPECT_EQ(gm->CurrentTurn, 2);
}

TEST_F(OfflineMatchTest, TimeoutDuringAWalkPassesTheTurnExactlyOnce) {
    Open(2, GAMEMODE::LOCAL);
    Place(0, 0, 10);
    const double start = Now();
    const int serial = gm->TurnSerial();
    app.Advance(30.2);
    Roll(0, 5);
    // The roll ended about 30.8 s into the turn; the timeout at 31 s comes during the walk.
    ASSERT_TRUE(gm->MoveInProgress);
    ASSERT_TRUE(RunUntil([&] { return Now() - start > 31.05; }, 2));
    EXPECT_EQ(gm->TurnSerial(), serial + 1);
    EXPECT_EQ(gm->CurrentTurn, 2);
    ASSERT_TRUE(RunUntil([&] { return !gm->MoveInProgress; }, 3));
    // Longer than the 1.5 s after which a finished move passes the turn, so a second pass caused
    // by the landing would show up in the serial.
    app.Advance(2);
    // The walk landed, earned nothing, and did not pass the turn again.
    EXPECT_EQ(Token(0, 0).Index, 15);
    EXPECT_EQ(gm->Game[0].Way[15]->Players.size(), 1u);
    EXPECT_EQ(gm->TurnSerial(), serial + 1);
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_EQ(gm->SpecialMove, 0);
    EXPECT_TRUE(gm->Game[2].Dice->interactable);
    EXPECT_EQ(gm->Game[0].Life, 2);
}

TEST_F(OfflineMatchTest, BackKeyAsksBeforeLeavingAndYesGoesToTheTitle) {
    Open(2, GAMEMODE::AIMODE);
    app.Application().QueueInput({engine::InputEvent::Type::Back});
    app.Advance(0.1);
    ASSERT_TRUE(gm->ExitUI->Active());
    EXPECT_EQ(gm->infoTxt->text, "Your Opponent \nWill win if you quit");
    EXPECT_TRUE(gm->textHeader->Active());
    ASSERT_EQ(app.Tap("ExitUI/Card/btnNo"), "");
    EXPECT_FALSE(gm->ExitUI->Active());
    // The bar's exit button leads to the same question as the back key, and No left the match
    // open, so it can be asked again.
    ASSERT_EQ(app.Tap("TopBar/btnExit"), "");
    ASSERT_EQ(app.Tap("ExitUI/Card/btnYes"), "");
    app.Advance(0.1);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 1);
}

TEST_F(OfflineMatchTest, AfterAWinTheExitQuestionOnlyAsksToQuit) {
    Open(2, GAMEMODE::LOCAL);
    // Seat 2 has no life left, so its first skip ends the match in favour of seat 0, the user.
    gm->SetLives(2, 0);
    Roll(0, 2);
    NextTurn(3);
    ASSERT_EQ(app.Tap("TopBar/btnSkip"), "");  // seat 2 has no life left and drops out
    ASSERT_TRUE(gm->MatchOver());
    EXPECT_EQ(gm->Winner, std::vector<int>{0});
    ASSERT_TRUE(gm->winLossScreen->WinShowing());
    EXPECT_EQ(Text("WinLossScreen/WinUI/Card/txtwinuserrank"), "You are Winner");
    app.Application().QueueInput({engine::InputEvent::Type::Back});
    app.Advance(0.1);
    EXPECT_EQ(gm->infoTxt->text, "Are you sure you \nwant to quit?");
    EXPECT_FALSE(gm->textHeader->Active());
}

}  // namespace
}  // namespace tolvani::testing

namespace tolvani::testing {

// The signed-in user's picture comes from the web through the app's HTTP client; a failed
// download, or bytes that are not a picture, leave the seat's default picture.
TEST_F(OfflineMatchTest, TheUsersPictureIsDownloadedAndAFailureKeepsTheDefault) {
    // A PNG's signature and header of a 1 x 1 picture: enough for the picture check.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
    struct Case {
        const char* what;
        net::HttpReply reply;
        bool shown;
    };
    // A download can fail in two ways: with no reply at all, status 0 and an error text, or with a
    // reply whose body is no picture. Both keep the default sprite.
    const Case cases[] = {
        {"a picture", {png, "", 200}, true},
        {"a failed download", {"", "connection refused", 0}, false},
        {"not a picture", {"<html>404</html>", "", 404}, false},
    };
    auto http = std::make_shared<net::FakeHttpClient>();
    app.Application().Keep<net::HttpClient>(http);
    app.Application().AddPoller([raw = http.get()] { raw->Poll(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecurePrefs::Attach(&app.Store(), [] { return std::string("offline-test-device"); });
        // The address is made from the case's name, so the picture shown in the first case cannot
        // be mistaken for one of the later cases. It is stored before Open, because the board asks
        // for the picture as it loads.
        const std::string url = std::string("http://pictures.test/") + c.what + ".png";
        GameDefaults::PROFILEPIC(url);
        Open(2, GAMEMODE::AIMODE, 0, false);
        app.RunFrame();
        ASSERT_FALSE(http->Requests().empty());
        EXPECT_EQ(http->Requests().back().url, url);
        http->Complete(http->Requests().size() - 1, c.reply);
        // The picture is decoded on a worker and handed back at a frame.
        for (int frame = 0; frame < 3; ++frame) app.RunFrame();
        EXPECT_EQ(gm->UIPlayer[0].ProfilePic->sprite, c.shown ? engine::PictureStore::NameForUrl(url) : "board/avatar");
    }
    GameDefaults::PROFILEPIC("");
}

}  // namespace tolvani::testing
