// How moves are seen on the online board, on the virtual clock: the model takes each move at once,
// the drawn token enters, walks cell by cell or walks home after a capture, and the drawn board
// ends where the model is. An "end_game" in the middle of it all still shows the results half a
// second later, over the board.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "board/TitleChoices.h"
#include "board/TokenWalker.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "board/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"
#include "tests/online/OnlineBoardFixture.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr const char* kRoom = "4711";
constexpr double kFrame = engine::HeadlessApp::kFrameStep;

json Table(int position) {
    json users = json::array();
    for (int s = 0; s < 4; ++s)
        users.push_back({{"name", "P" + std::to_string(s)}, {"id", "u" + std::to_string(s)}, {"numeric_id", "1"},
                         {"profile_pic", ""}, {"position", s}, {"is_active", true}, {"is_done", false},
                         {"is_left", false}, {"rank", 0}, {"tokens", {-1, -1, -1, -1}}, {"life", 3}});
    return {{"status", 1}, {"position", position},
            {"table", {{"room", kRoom}, {"room_fee", 10}, {"no_of_players", 4}, {"users", users}}}};
}

class OnlineTokenWalkTest : public online_test::OnlineBoardFixture {
protected:
    OnlineTokenWalkTest() : OnlineBoardFixture("walk-test-device") {}

    void SetUp() override {
        OnlineBoardFixture::SetUp();
        Open();
        ASSERT_TRUE(server->AnswerLast("joinTable", Table(0)));
        Step();
        Deliver("startGame", Table(1));
        ASSERT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Playing);
    }

    void Tokens(std::vector<std::vector<int>> tokens) {
        json list = json::array();
        for (std::size_t s = 0; s < tokens.size(); ++s) list.push_back({{"user_id", "u" + std::to_string(s)}, {"tokens", tokens[s]}});
        Deliver("tokenList", {{"tokens", list}});
    }
    void Relay(int seat, int token, int value) {
        Deliver("move_made", {{"room", kRoom}, {"player_index", seat}, {"token_index", token}, {"dice_value", value}});
    }
    // The local player's move, walked from the server's acknowledgement.
    void OwnMove(int token, int value) {
        const int sent = Sent("move_made");
        Deliver("make_move", {{"room", kRoom}, {"position", 0}, {"dices_rolled", {value}}});
        // A lone candidate moves by itself half a second later; otherwise the player taps.
        if (!RunUntil([&] { return Sent("move_made") > sent; }, 0.7)) gm->Action_MovePlayer(token);
        ASSERT_EQ(Sent("move_made"), sent + 1);
        ASSERT_EQ(server->LastSent("move_made")->data["token_index"], std::to_string(token));
        ASSERT_TRUE(server->AnswerLast("move_made", json::object()));
        Step();
    }
    Player& Drawn(int seat, int token) { return *gm->cornerTokens[gm->CornerOf(seat)][token]; }
    GridElement* Cell(int seat, int index) { return gm->cornerWays[gm->CornerOf(seat)][index]; }
    // Where the drawn token stands: the path index of the cell it is set down on, -1 in its yard
    // or anywhere else (walking).
    int DrawnIndex(int seat, int token) {
        const Player& shown = Drawn(seat, token);
        const auto& way = gm->cornerWays[gm->CornerOf(seat)];
        for (int i = 0; i < static_cast<int>(way.size()); ++i)
            if (shown.Element::Parent() == way[i]) return i;
        return -1;
    }
    // Every drawn token where the model has it.
    void ExpectDrawnBoardMatchesModel() {
        for (int seat = 0; seat < 4; ++seat)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(DrawnIndex(seat, k), gm->Model().Index(seat, k)) << seat << "/" << k;
    }
    bool RunUntil(const std::function<bool()>& condition, double seconds) {
        for (double waited = 0; waited <= seconds; waited += kFrame) {
            if (condition()) return true;
            Step();
        }
        return condition();
    }
};

// A walk of `value` cells from `from`: it starts in the frame that reads the move, goes over the
// cells in order without skipping one, and lands value + 1 steps later, with the other players'
// pace or the local player's.
TEST_F(OnlineTokenWalkTest, WalksGoCellByCellAtTheMoversPace) {
    struct Case {
        int seat;
        double stepWait;  // seconds per cell
    };
    const Case cases[] = {{1, 0.11}, {0, 0.09}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seat);
        Tokens({{10, -1, -1, -1}, {10, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
        if (c.seat == 0) OwnMove(0, 5);
        else Relay(1, 0, 5);
        EXPECT_EQ(gm->Model().Index(c.seat, 0), 15) << "the model has the move at once";
        EXPECT_EQ(Drawn(c.seat, 0).Element::Parent(), gm->TopUI) << "lifted in the frame that read the move";
        const double lifted = app.Time().Now();
        std::vector<int> nearest;
        const auto& way = gm->cornerWays[gm->CornerOf(c.seat)];
        ASSERT_TRUE(RunUntil([&] {
            if (Drawn(c.seat, 0).Element::Parent() != gm->TopUI) return true;
            int best = 10;
            for (int i = 10; i <= 15; ++i) {
                const engine::Vec2 at = way[i]->localPosition + engine::Vec2{0, TokenWalker::kStepRaise};
                const engine::Vec2 bestAt = way[best]->localPosition + engine::Vec2{0, TokenWalker::kStepRaise};
                const engine::Vec2 here = Drawn(c.seat, 0).localPosition;
                if (std::hypot(here.x - at.x, here.y - at.y) < std::hypot(here.x - bestAt.x, here.y - bestAt.y)) best = i;
            }
            if (nearest.empty() || nearest.back() != best) nearest.push_back(best);
            return false;
        }, 2));
        EXPECT_EQ(nearest, std::vector<int>({10, 11, 12, 13, 14, 15}));
        const double walked = app.Time().Now() - lifted;
        EXPECT_GE(walked, 6 * c.stepWait - kFrame);
        EXPECT_LE(walked, 6 * c.stepWait + 2 * kFrame);
        EXPECT_EQ(DrawnIndex(c.seat, 0), 15);
    }
}

TEST_F(OnlineTokenWalkTest, EntryFromTheYardSlidesOntoTheStartCell) {
    struct Case {
        int seat;
        double slide;
    };
    const Case cases[] = {{1, 0.2}, {0, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seat);
        Tokens({{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
        const engine::Vec2 yard = Drawn(c.seat, 0).WorldPosition();
        if (c.seat == 0) OwnMove(0, 6);
        else Relay(1, 0, 6);
        const double moved = app.Time().Now();
        EXPECT_EQ(gm->Model().Index(c.seat, 0), 0);
        Step();
        EXPECT_FALSE(Drawn(c.seat, 0).WorldPosition() == yard) << "the slide has begun";
        EXPECT_EQ(DrawnIndex(c.seat, 0), -1);
        ASSERT_TRUE(RunUntil([&] { return DrawnIndex(c.seat, 0) == 0; }, 1));
        EXPECT_NEAR(app.Time().Now() - moved, c.slide, 2 * kFrame);
        EXPECT_TRUE(Drawn(c.seat, 0).IsActive);
        EXPECT_EQ(Cell(c.seat, 0)->Players, std::vector<Player*>{&Drawn(c.seat, 0)});
    }
}

// The victim leaves its cell at once and is carried back over its path, never forwards, and is
// home (from + 1) steps of 0.03 s and a pause of 0.1 s later.
TEST_F(OnlineTokenWalkTest, ACapturedTokenWalksBackToItsYard) {
    Tokens({{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {30, -1, -1, -1}});
    Deliver("token_killed", {{"room", kRoom}, {"dead_tokens", {{{"user", 3}, {"token", 0}}}}});
    const double caught = app.Time().Now();
    EXPECT_EQ(gm->Model().Index(3, 0), -1);
    EXPECT_TRUE(Cell(3, 30)->Players.empty());
    Player& victim = Drawn(3, 0);
    const auto& way = gm->cornerWays[gm->CornerOf(3)];
    std::vector<int> visited;
    ASSERT_TRUE(RunUntil([&] {
        if (victim.Element::Parent() != gm->TopUI) return true;
        for (int i = 0; i <= 30; ++i)
            if (victim.localPosition == way[i]->localPosition && (visited.empty() || visited.back() != i)) visited.push_back(i);
        return false;
    }, 3));
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front(), 30);
    EXPECT_EQ(visited.back(), 0);
    EXPECT_TRUE(std::is_sorted(visited.rbegin(), visited.rend())) << "only backwards";
    EXPECT_NEAR(app.Time().Now() - caught, 31 * 0.03 + 0.1, 2 * kFrame);
    EXPECT_FALSE(victim.IsActive);
    EXPECT_EQ(victim.Index, -1);
}

// Moves that overlap: a second move of a token still walking, a capture while the capturer
// walks, and the server's token list arriving in the middle. Once the walks end, every drawn
// token stands where the model (the record that Tree() reports) has it.
TEST_F(OnlineTokenWalkTest, OverlappingMovesEndWhereTheModelIs) {
    Tokens({{-1, -1, -1, -1}, {5, 20, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    Relay(1, 0, 6);
    app.Advance(0.2);
    Relay(1, 0, 4);  // the same token again, mid-walk
    Relay(1, 1, 3);
    EXPECT_TRUE(gm->TokenMoving(1, 0));
    Deliver("token_killed", {{"room", kRoom}, {"dead_tokens", {{{"user", 1}, {"token", 1}}}}});
    // A token list that agrees with the walks lets them finish; one that disagrees wins at once.
    Tokens({{-1, -1, -1, -1}, {15, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    EXPECT_TRUE(gm->TokenMoving(1, 0));
    EXPECT_EQ(gm->Tree(), "0: -1 -1 -1 -1\n1: 15 -1 -1 -1\n2: -1 -1 -1 -1\n3: -1 -1 -1 -1\n");
    ASSERT_TRUE(RunUntil([&] { return !gm->AnyTokenMoving(); }, 3));
    ExpectDrawnBoardMatchesModel();
    for (GridElement* cell : gm->cornerWays[gm->CornerOf(1)]) {
        const int held = static_cast<int>(std::count(cell->Players.begin(), cell->Players.end(), &Drawn(1, 0)));
        EXPECT_EQ(held, cell == Cell(1, 15) ? 1 : 0) << "listed on one cell only";
    }

    Relay(1, 0, 2);
    app.Advance(0.1);
    Tokens({{-1, -1, -1, -1}, {40, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    EXPECT_FALSE(gm->TokenMoving(1, 0)) << "the server's list overrides a walk it disagrees with";
    EXPECT_EQ(DrawnIndex(1, 0), 40);
    ExpectDrawnBoardMatchesModel();
}

json EndGame() {
    return {{"room", kRoom},
            {"game_data",
             {{{"player_index", 0}, {"rank", 0}, {"amount", 0}, {"name", "P0"}},
              {{"player_index", 1}, {"rank", 1}, {"amount", 60}, {"name", "P1"}},
              {{"player_index", 2}, {"rank", 2}, {"amount", 30}, {"name", "P2"}},
              {{"player_index", 3}, {"rank", 3}, {"amount", 10}, {"name", "P3"}}}}};
}

enum class During { Walk, Roll };

// "end_game" while a token walks or a dice rolls: the results come 0.5 s after it all the same,
// over the board, which stays as it was and finishes its walk behind the panel.
class EndGameDuringTest : public OnlineTokenWalkTest, public ::testing::WithParamInterface<During> {};

TEST_P(EndGameDuringTest, ResultsComeHalfASecondLaterOverTheBoard) {
    const During during = GetParam();
    Tokens({{-1, -1, -1, -1}, {10, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    if (during == During::Walk) {
        Relay(1, 0, 6);
        ASSERT_TRUE(gm->TokenMoving(1, 0));
    } else {
        Deliver("dice_rolled", {{"room", kRoom}, {"position", 1}, {"dice_value", 4}});
    }
    app.Advance(0.1);
    const double sent = app.Time().Now();
    Deliver("end_game", EndGame());
    EXPECT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Over);
    if (during == During::Walk) {
        EXPECT_TRUE(gm->TokenMoving(1, 0)) << "the walk is not cut short";
    }
    ASSERT_TRUE(RunUntil([&] { return gm->LossUI->Active(); }, 1));
    EXPECT_NEAR(app.Time().Now() - sent, 0.5 + kFrame, 2 * kFrame);
    EXPECT_FALSE(gm->WinUI->Active());
    EXPECT_TRUE(gm->GameBoard->ActiveInHierarchy()) << "the board stays behind the panel";
    EXPECT_EQ(gm->winLossScreen->lossers[0].txtName->text, "P1");
    ASSERT_TRUE(RunUntil([&] { return !gm->AnyTokenMoving(); }, 2));
    EXPECT_EQ(DrawnIndex(1, 0), during == During::Walk ? 16 : 10);
    EXPECT_TRUE(gm->LossUI->Active());
}

INSTANTIATE_TEST_SUITE_P(WalkOrRoll, EndGameDuringTest, ::testing::Values(During::Walk, During::Roll));

// Over the shared results screen the back key still asks before leaving, with the question for a
// player whose win panel is up; confirming goes back to the title screen.
TEST_F(OnlineTokenWalkTest, TheBackKeyOverTheResultsAsksToQuit) {
    json ranks = EndGame();
    ranks["game_data"][0]["rank"] = 1;
    ranks["game_data"][1]["rank"] = 0;
    Deliver("end_game", ranks);
    app.Advance(0.6);
    ASSERT_TRUE(gm->WinUI->Active());
    app.Application().QueueInput({engine::InputEvent::Type::Back});
    Step();
    ASSERT_TRUE(gm->ExitUI->Active());
    EXPECT_EQ(gm->infoTxt->text, gm->quitMessage);
    EXPECT_FALSE(gm->textHeader->Active());
    app.Advance(0.5);
    ASSERT_EQ(app.Tap("ExitUI/Card/btnYes"), "");
    app.Advance(0.1);
    EXPECT_NE(app.Locate("Title"), nullptr);
}

}  // namespace
}  // namespace tolvani
