// The online board against a scripted match server (the fake socket), on the virtual clock.

#include "online/OnLineGameManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "board/DiceCue.h"
#include "board/TitleChoices.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "board/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"
#include "tests/online/OnlineBoardFixture.h"

namespace tolvani {
namespace {

using nlohmann::json;

// The room id travels as a string. BadPayloadsChangeNothing sends a move_made whose room is the
// number 4711 and expects it ignored, while a startGameAbort with the number is expected to work.
constexpr const char* kRoom = "4711";

// Only the local seat is active when the table answers the join.
json Users(int players, int localSeat) {
    // There is one flag for each of the four seats. The index is not checked, so localSeat must be
    // 0 to 3.
    std::vector<bool> active(4, false);
    active[localSeat] = true;
    return online_test::TableUsers(players, active);
}

// The position has two meanings. In a join answer it is the local player's own seat; in a
// startGame it is the seat whose turn comes first. Either way only that seat is marked active,
// which is why Start() rewrites the flags before it delivers the snapshot.
json Snapshot(int players, int position, int fee = 10, int timerStart = 0) {
    return {{"status", 1},
            {"position", position},
            {"timerStart", timerStart},
            {"table", {{"room", kRoom}, {"room_fee", fee}, {"no_of_players", players}, {"users", Users(players, position)}}}};
}

class OnlineBoardTest : public online_test::OnlineBoardFixture {
protected:
    OnlineBoardTest() : OnlineBoardFixture("online-test-device") {}

    // Opens the board and answers the private join with a table snapshot.
    void Seat(int players, int position, int colour = 0, int timerStart = 0) {
        // The colour has to be set before the board opens, because the join message sent while it
        // opens already carries it.
        TitleScreenChoices::LocalColor = colour;
        Open();
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_NE(server->LastSent("joinTable"), nullptr);
        ASSERT_TRUE(server->AnswerLast("joinTable", Snapshot(players, position, 10, timerStart)));
        // The scripted answer reaches the board in a frame, so one step runs before a test reads
        // any state.
        Step();
    }
    // Seats, then starts the game with every seat of the table active.
    void Start(int players, int position, int turn) {
        // The board must be waiting at a table before it takes a startGame; a second one during
        // the match is ignored, as BadPayloadsChangeNothing shows.
        Seat(players, position);
        json start = Snapshot(players, turn);
        // A seat without a name is not part of this table. With two players only seats 0 and 2
        // become active, whichever of them has the turn.
        for (auto& user : start["table"]["users"]) user["is_active"] = !user["name"].get<std::string>().empty();
        Deliver("startGame", start);
        // A start that was not accepted is reported here, rather than as a puzzling failure
        // further down the test.
        ASSERT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Playing);
    }
    // The outer index is the seat and an empty inner list leaves that seat out: {{10, -1, -1, -1},
    // {}, {20, -1, -1, -1}} gives entries for u0 and u2 only. An index of -1 is a token at home, 0
    // its first place on the path and 56 the finish.
    json TokenList(std::vector<std::vector<int>> tokens) {
        json list = json::array();
        for (std::size_t s = 0; s < tokens.size(); ++s)
            if (!tokens[s].empty()) list.push_back({{"user_id", "u" + std::to_string(s)}, {"tokens", tokens[s]}});
        return list;
    }
    // The board takes one occurrence of `dice` out of `queue`, so dice 6 with {6, 6} leaves {6}. A
    // dice of 0 matches no value and leaves the queue whole.
    void MakeRoll(int seat, int dice, json queue, json tokens) {
        Deliver("make_diceroll", {{"room", kRoom}, {"position", seat}, {"dice", dice}, {"dices_rolled", queue}, {"tokens", tokens}});
    }
    // A move phase carries no token positions. Tests that need certain positions deliver a
    // tokenList first, since the board decides what can move from the model it already has.
    void MakeMove(int seat, json queue) { Deliver("make_move", {{"room", kRoom}, {"position", seat}, {"dices_rolled", queue}}); }

};

// The three cases vary table size, seat and colour together, so a mix-up between seat number,
// screen corner and colour cannot pass unnoticed.
TEST_F(OnlineBoardTest, PrivateJoinSeatsTheLocalPlayerAtTheBottom) {
    struct Case {
        int players, position, colour;
        std::array<bool, 4> available;
    };
    const Case cases[] = {
        {2, 2, 0, {true, false, true, false}},
        {3, 1, 3, {true, true, true, false}},
        {4, 3, 1, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // The trace packs both numbers into one: four players with the local seat 3 shows as 43.
        SCOPED_TRACE(c.players * 10 + c.position);
        // Each case opens the board again, so the LastSent below reads this case's join and not
        // the one before.
        Seat(c.players, c.position, c.colour);
        const json& sent = server->LastSent("joinTable")->data;
        EXPECT_EQ(sent, json({{"token", "key-1"}, {"room", kRoom}, {"color", std::to_string(c.colour)}}));
        EXPECT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Waiting);
        EXPECT_EQ(gm->LOCALPLAYERID, c.position);
        // Corners are counted from the local player: seat 3 of the last case is at corner 0, just
        // as seat 2 is in the first.
        EXPECT_EQ(gm->CornerOf(c.position), 0) << "the local seat sits bottom-left";
        EXPECT_EQ(gm->ColorOf(c.position), c.colour);
        // The board turns a quarter for each colour step so that the chosen colour lies at the
        // local corner: colour 3 gives 270 degrees, colour 1 gives 90.
        EXPECT_FLOAT_EQ(gm->GameBoard->rotation, 90.0f * c.colour);
        // cornerTokens is indexed by screen corner, not by seat, so [0][0] is a token of the local
        // player in every case.
        EXPECT_EQ(gm->cornerTokens[0][0]->sprite.find(std::array{"green", "yellow", "blue", "red"}[c.colour]) != std::string::npos, true);
        for (int s = 0; s < 4; ++s) {
            // Two players sit opposite each other on seats 0 and 2, three take seats 0 to 2. An
            // unused seat must also hide its row in the waiting room.
            EXPECT_EQ(gm->Available(s), c.available[s]) << s;
            EXPECT_EQ(gm->joinProfiles[s].Parent->Active(), c.available[s]) << s;
            if (c.available[s]) {
                EXPECT_EQ(gm->joinProfiles[s].txtname->text, "P" + std::to_string(s));
            }
        }
        EXPECT_TRUE(gm->JoinWaitScreen->Active());
        EXPECT_EQ(gm->txtjoincode->text, "Room code : 4711");
        EXPECT_EQ(gm->txtjoinamount->text, "Entry Amount : 10");
        // The amount for the room is the fee times the table size, not times the players already
        // there: 10 for each of four seats gives 40.
        EXPECT_EQ(gm->txtRoomAmount->text, std::to_string(10 * c.players));
        EXPECT_EQ(TitleScreenChoices::GameMode, GAMEMODE::PRIVATE);
        EXPECT_EQ(TitleScreenChoices::NoOfPlayer, c.players);
    }
}

// A public join has no room code to send; the server picks the table from the size and the fee,
// both sent as strings.
TEST_F(OnlineBoardTest, PublicJoinSendsSizeAndFee) {
    TitleScreenChoices::ISRandomJoin = true;
    TitleScreenChoices::RandomJoinPlayer = 4;
    TitleScreenChoices::RandomJoinAmount = 25;
    Open();
    EXPECT_EQ(server->LastSent("joinPublicTabel"), nullptr) << "the public join waits one second more";
    // Open() is enough for a private join, but the public one is sent only within this further
    // second.
    app.Advance(1);
    ASSERT_NE(server->LastSent("joinPublicTabel"), nullptr);
    EXPECT_EQ(server->LastSent("joinPublicTabel")->data, json({{"token", "key-1"}, {"no_of_players", "4"}, {"room_fee", "25"}}));
    server->AnswerLast("joinPublicTabel", Snapshot(4, 1));
    Step();
    // The kind of join decides the mode: the same snapshot after a private join sets PRIVATE.
    EXPECT_EQ(TitleScreenChoices::GameMode, GAMEMODE::ONLINE);
}

// A refusal arrives as status 0 with a message, and that message is shown as it came.
TEST_F(OnlineBoardTest, RefusedOrUnansweredJoinShowsTheFailurePanel) {
    Open();
    server->AnswerLast("joinTable", {{"status", 0}, {"message", "Room is full"}});
    Step();
    EXPECT_TRUE(gm->JoinfaliedUI->Active());
    EXPECT_EQ(gm->txtJoinfaliedInfo->text, "Room is full");
    // The refusal does not cancel the join timeout, so after these 15 s its own text takes the
    // place of the server's.
    app.Advance(15);
    EXPECT_EQ(gm->txtJoinfaliedInfo->text, "Table join time out please try again");
    EXPECT_FALSE(gm->IsJoinSuccess);
}

// The times add up around the two-minute limit: 1 + 118 = 119 s is still inside it, and the next
// 1.5 s bring it to 120.5 s.
TEST_F(OnlineBoardTest, WaitingRoomCountsDownThenLeavesTheTable) {
    Seat(2, 0);
    app.Advance(1);
    EXPECT_EQ(gm->txtWaitJoinTime->text, "02:00");
    app.Advance(118);
    EXPECT_EQ(Sent("leaveTable"), 0);
    EXPECT_FALSE(OnTitle());
    app.Advance(1.5);
    ASSERT_EQ(Sent("leaveTable"), 1);
    EXPECT_EQ(server->LastSent("leaveTable")->data, json({{"token", "key-1"}, {"room", kRoom}}));
    EXPECT_TRUE(OnTitle());
}

TEST_F(OnlineBoardTest, PlayersJoinAndLeaveTheWaitingRoom) {
    Seat(4, 0);
    // The seat number is valid here, so only the room can be the reason to ignore this event.
    Deliver("playerJoin", {{"room", "999"}, {"position", 1}, {"name", "Other table"}});
    EXPECT_EQ(gm->joinProfiles[1].txtname->text, "P1") << "another table's join changes nothing";
    // A join updates two places, the row in the waiting room and the player's panel on the board.
    Deliver("playerJoin", {{"room", kRoom}, {"position", 1}, {"name", "Asha"}});
    EXPECT_EQ(gm->joinProfiles[1].txtname->text, "Asha");
    EXPECT_EQ(gm->UIPlayer[1].txtPlayerName->text, "Asha");
    EXPECT_EQ(gm->toasts.back(), "Asha Join the game");
    // The event brings no name, so the toast needs the one kept from the earlier join. The board
    // has to read it before it clears the row.
    Deliver("playerLeft", {{"room", kRoom}, {"position", 1}});
    EXPECT_FALSE(gm->Available(1));
    EXPECT_EQ(gm->joinProfiles[1].txtname->text, "");
    EXPECT_EQ(gm->toasts.back(), "Asha Left the game");
    EXPECT_FALSE(OnTitle());
    // The event is delivered and polled by hand, with no frame step between it and the check. The
    // local player's own departure leads to the title, and the toast has to be read while the
    // board still exists.
    server->Deliver("playerLeft", {{"room", kRoom}, {"position", 0}});
    connection->Poll();
    EXPECT_EQ(gm->toasts.back(), "You loss your all life");
    app.Advance(0.1);
    EXPECT_TRUE(OnTitle());
}

TEST_F(OnlineBoardTest, SeatPicturesComeFromTheWebAndAFailureKeepsTheOldOne) {
    auto& pictures = static_cast<net::FakeHttpClient&>(*http);
    // The picture's address answers 404, so the download is really tried and really fails.
    pictures.Script("/broken.png", {"", "", 404});
    Seat(4, 0);
    Deliver("playerJoin", {{"room", kRoom}, {"position", 1}, {"name", "Asha"}});
    EXPECT_TRUE(pictures.Requests().empty()) << "no profile, no download";
    Deliver("playerJoin", {{"room", kRoom}, {"position", 1}, {"name", "Asha"}, {"profile", "https://pics.test/broken.png"}});
    Step();
    ASSERT_NE(pictures.Last("/broken.png"), nullptr);
    // Both places that show the player's picture keep the default one after the failure.
    EXPECT_EQ(gm->UIPlayer[1].ProfilePic->sprite, "board/avatar");
    EXPECT_EQ(gm->joinProfiles[1].profilepic->sprite, "board/avatar");
    // The count stays at the one request for broken.png: a local path is neither fetched nor
    // passed on to the HTTP client.
    Deliver("playerJoin", {{"room", kRoom}, {"position", 2}, {"name", "Ravi"}, {"profile", "/etc/passwd"}});
    EXPECT_EQ(pictures.Requests().size(), 1u) << "only web addresses are fetched";
}

// In the waiting room the leave button acts at once; the question is asked only once a match is
// running.
TEST_F(OnlineBoardTest, LeavingTheWaitingRoomReturnsToTheTitle) {
    Seat(2, 0);
    app.Tap("JoinWaitScreen/Card/btnLeave");
    app.Advance(0.1);
    EXPECT_EQ(Sent("leaveTable"), 1);
    EXPECT_TRUE(OnTitle());
}

// The No answer comes first, to prove that opening and closing the question sends nothing. Only
// the Yes after the second tap gives up the table.
TEST_F(OnlineBoardTest, LeavingDuringTheMatchAsksFirstThenLeavesTheTable) {
    Start(2, 0, 2);
    ASSERT_EQ(app.Tap("TopBar/btnExit"), "");
    EXPECT_TRUE(gm->ExitUI->Active());
    EXPECT_EQ(gm->infoTxt->text, "Your Opponent \nWill win if you quit");
    app.Tap("ExitUI/Card/btnNo");
    EXPECT_FALSE(gm->ExitUI->Active());
    EXPECT_EQ(Sent("leaveTable"), 0);
    app.Tap("TopBar/btnExit");
    app.Tap("ExitUI/Card/btnYes");
    app.Advance(0.1);
    EXPECT_EQ(Sent("leaveTable"), 1);
    EXPECT_TRUE(OnTitle());
}

TEST_F(OnlineBoardTest, AbortForThisTableOnlyReturnsToTheTitle) {
    Seat(2, 0);
    // This event nests the room under the table and sends it as a number, unlike the match events.
    // Room 12 is another table, so the board stays open.
    Deliver("startGameAbort", {{"table", {{"room", 12}}}});
    EXPECT_FALSE(OnTitle());
    Deliver("startGameAbort", {{"table", {{"room", 4711}}}});
    app.Advance(0.1);
    EXPECT_TRUE(OnTitle());
}

TEST_F(OnlineBoardTest, StartPlacesTokensFromTheTable) {
    Seat(2, 0);
    json start = Snapshot(2, 2);
    start["table"]["users"][0]["is_active"] = true;
    // The four tokens cover different states: on the path, at home, finished, and close to the
    // finish. The start must take them over as they are, not put everyone back at home.
    start["table"]["users"][0]["tokens"] = {5, -1, 56, 51};
    start["table"]["users"][2]["is_active"] = true;
    start["table"]["users"][2]["tokens"] = {0, -1, -1, -1};
    start["table"]["users"][2]["life"] = 2;
    Deliver("startGame", start);
    EXPECT_FALSE(gm->JoinWaitScreen->Active());
    // The tree has one line for each seat, including seats 1 and 3, which nobody uses and which
    // stay at -1.
    EXPECT_EQ(gm->Tree(), "0: 5 -1 56 51\n1: -1 -1 -1 -1\n2: 0 -1 -1 -1\n3: -1 -1 -1 -1\n");
    // The life comes from the table too; a seat for which none is given starts with 3.
    EXPECT_EQ(gm->Life(2), 2);
    EXPECT_EQ(gm->CurrentTurn, 2);
    EXPECT_TRUE(gm->TimerRunning());
    EXPECT_EQ(gm->turnTimer->image, gm->UIPlayer[2].profileboard) << "the ring pulses on the seat in turn";
    EXPECT_FALSE(gm->DiceClickable()) << "seat 2 rolls, not the local seat";
    EXPECT_EQ(gm->toasts.back(), "Start the game");
}

TEST_F(OnlineBoardTest, RollPhaseQueueAndTheLocalRoll) {
    Start(2, 0, 0);
    // Two sixes with dice 6 show that one of them is removed and not both.
    MakeRoll(0, 6, {6, 6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    EXPECT_EQ(gm->DiceArray, std::vector<int>({6})) << "one occurrence of the announced dice removed";
    EXPECT_EQ(gm->lastMoveType, "DiceRoll");
    EXPECT_TRUE(gm->DiceClickable());
    // The first tap must close the dice at once, without waiting for the server, or the second
    // would go out as another roll.
    app.Tap("Panel0/Dice");
    app.Tap("Panel0/Dice");
    EXPECT_EQ(Sent("dice_rolled"), 1) << "a second tap cannot send a second roll";
    // The pending dices go out as text, not as a JSON array, and hold what is left of the queue
    // before the new roll.
    EXPECT_EQ(server->LastSent("dice_rolled")->data, json({{"room", kRoom}, {"pending_dices", "[6]"}}));
    EXPECT_FALSE(gm->TimerRunning());
    // The answer's list replaces the queue as a whole, {6} becoming {6, 4}, while its dice value
    // only tells which face to show.
    server->AnswerLast("dice_rolled", {{"dice", 4}, {"dices_rolled", {6, 4}}});
    app.Advance(1);
    EXPECT_EQ(gm->DiceArray, std::vector<int>({6, 4}));
    EXPECT_EQ(gm->UIPlayer[0].DiceImage->sprite, "4");

    // A dice that is not in the list leaves the list as it came.
    MakeRoll(2, 5, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    EXPECT_EQ(gm->DiceArray, std::vector<int>({3}));
    EXPECT_FALSE(gm->DiceClickable());
}

TEST_F(OnlineBoardTest, OwnMoveWalksOnlyAfterTheAcknowledgement) {
    Start(2, 0, 0);
    MakeMove(0, {6});
    app.Advance(1);
    ASSERT_EQ(Sent("move_made"), 1) << "all at home with one six: token 0 leaves without a tap";
    // The pending text still includes the six being played, because a value leaves the queue only
    // when the server accepts the move.
    EXPECT_EQ(server->LastSent("move_made")->data,
              json({{"room", kRoom}, {"player_index", "0"}, {"token_index", "0"}, {"dice_value", "6"}, {"skip_turn", "False"}, {"pending_dices", "[6]"}}));
    EXPECT_EQ(gm->Model().Index(0, 0), -1) << "no walk before the server answers";
    // An answer without a status counts as accepted; only the status 0 further down is a refusal.
    server->AnswerLast("move_made", json::object());
    Step();
    // A six takes a token from home to index 0. It does not add six places to -1, which would give
    // 5.
    EXPECT_EQ(gm->Model().Index(0, 0), 0);
    EXPECT_TRUE(gm->DiceArray.empty());

    // A refused move does not walk; the board asks for the server's token list instead.
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {6});
    app.Advance(1);
    ASSERT_EQ(Sent("move_made"), 2);
    server->AnswerLast("move_made", {{"status", 0}, {"message", "It is not your turn"}});
    Step();
    EXPECT_EQ(gm->Model().Index(0, 0), -1) << "the refused move is not applied";
    // The server's list is the authority after a refusal, and one request for it is enough.
    EXPECT_EQ(Sent("requestTokens"), 1);

    // One 3 with the only token out at 54: no candidate, nothing sent.
    Deliver("tokenList", {{"tokens", TokenList({{54, -1, -1, -1}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {3});
    app.Advance(1);
    EXPECT_EQ(Sent("move_made"), 2);
}

TEST_F(OnlineBoardTest, ChoosingAValueOnThePanel) {
    Start(2, 0, 0);
    Deliver("tokenList", {{"tokens", TokenList({{10, 20, -1, -1}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {6, 4});
    app.Advance(0.2);
    EXPECT_TRUE(gm->TokenTappable(0, 0));
    EXPECT_TRUE(gm->TokenTappable(0, 2)) << "a six lets a token out of home";
    // With several tokens able to move, the board waits for the player instead of choosing.
    EXPECT_EQ(Sent("move_made"), 0);
    gm->Action_MovePlayer(1);
    // Token 1 can use either value, 20 + 6 = 26 or 20 + 4 = 24, so the tap opens the panel and
    // sends nothing yet.
    EXPECT_EQ(gm->ValueChoices(), std::vector<int>({6, 4}));
    gm->Action_DButton_Move(4);
    ASSERT_EQ(Sent("move_made"), 1);
    // Both values are still pending, the chosen four among them, as the server has not answered.
    EXPECT_EQ(server->LastSent("move_made")->data["pending_dices"], "[6,4]");
    server->AnswerLast("move_made", json::object());
    Step();
    EXPECT_EQ(gm->Model().Index(0, 1), 24);
    EXPECT_EQ(gm->DiceArray, std::vector<int>({6}));
    // The skip check comes 1.5 s after a value chosen on the panel, so 1.6 s is just past it.
    app.Advance(1.6);
    EXPECT_TRUE(gm->TokenTappable(0, 0)) << "the skip check offers what the six can still move";

    // A token at home with 6 and 4 queued moves by the six without the panel.
    MakeMove(0, {6, 4});
    app.Advance(0.2);
    // A four cannot bring a token out of home, so only the six is left for token 3 and there is
    // nothing to ask.
    gm->Action_MovePlayer(3);
    EXPECT_TRUE(gm->ValueChoices().empty());
    EXPECT_EQ(server->LastSent("move_made")->data["dice_value"], "6");
}

// Seen in a recorded match: a value chosen on the panel leaves a skip check 1.5 s on; the server's
// next move phase came just before it, the skip check then offered the token the board was about
// to move by itself, a tap sent the move, and the board's own decision sent it again 50 ms later.
TEST_F(OnlineBoardTest, ASkipCheckOfThePhaseBeforeDoesNotLetTheNextMoveGoOutTwice) {
    Start(2, 0, 0);
    // Only token 1 can move, the others being finished. With two values the player still has to
    // choose, but with the single five of the next phase the board moves by itself, which is what
    // could clash with a tap.
    Deliver("tokenList", {{"tokens", TokenList({{56, 20, 56, 56}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {6, 2});
    app.Advance(0.2);
    ASSERT_TRUE(gm->TokenTappable(0, 1));
    gm->Action_MovePlayer(1);
    gm->Action_DButton_Move(6);
    ASSERT_EQ(Sent("move_made"), 1);
    server->AnswerLast("move_made", {{"status", 1}});
    Step();
    // The server's phase for the five comes a moment before the skip check is due.
    app.Advance(1.4);
    // The new phase replaces the queue: the unused two is gone and only the five counts.
    MakeMove(0, {5});
    // 1.4 + 0.15 s passes the moment of the old skip check, 1.5 s after the choice.
    app.Advance(0.15);
    EXPECT_FALSE(gm->TokenTappable(0, 1)) << "the old phase's skip check offers nothing";
    // Should the highlight appear after all, the tap is made as a player would, so that the count
    // below also shows the double move.
    if (gm->TokenTappable(0, 1)) gm->Action_MovePlayer(1);
    // Answering in every frame accepts whatever the board sends. With nothing waiting the result
    // is simply ignored.
    for (int i = 0; i < 60; ++i) {
        server->AnswerLast("move_made", {{"status", 1}});
        Step();
    }
    int fives = 0;
    for (const auto& sent : server->Sent()) fives += sent.event == "move_made" && sent.data["dice_value"] == "5";
    EXPECT_EQ(fives, 1);
    // 20 + 6 = 26, then 26 + 5 = 31; a five applied twice would give 36.
    EXPECT_EQ(gm->Model().Index(0, 1), 31);
}

TEST_F(OnlineBoardTest, OthersMovesAndCapturesReplayOnTheModel) {
    Start(2, 0, 2);
    Deliver("tokenList", {{"tokens", TokenList({{10, -1, -1, -1}, {}, {20, -1, -1, -1}})}});
    // The dice value arrives once as text and once as a number, and both forms must be understood.
    Deliver("move_made", {{"room", kRoom}, {"player_index", 2}, {"token_index", 0}, {"dice_value", "3"}});
    EXPECT_EQ(gm->Model().Index(2, 0), 23);
    Deliver("move_made", {{"room", kRoom}, {"player_index", 2}, {"token_index", 1}, {"dice_value", 6}});
    EXPECT_EQ(gm->Model().Index(2, 1), 0) << "a six brings a token out";
    Deliver("token_killed", {{"room", kRoom}, {"dead_tokens", {{{"user", 0}, {"token", 0}}}}});
    // The model changes at once while the drawn token takes its time, so rules must read the model
    // and not the picture.
    EXPECT_EQ(gm->Model().Index(0, 0), -1);
    const auto* board = gm->cornerTokens[0][0];
    EXPECT_TRUE(gm->TokenMoving(0, 0)) << "the drawn token walks back to its yard";
    // From index 10 back to -1 is eleven places at 0.03 s each. With the two small margins the
    // wait is 0.48 s.
    app.Advance(11 * 0.03 + 0.1 + 0.05);
    EXPECT_FALSE(gm->TokenMoving(0, 0));
    EXPECT_FALSE(board->IsActive) << "the drawn token went home with the model";
}

// Every handler with payloads it must ignore: another table, not an object, missing keys, wrong
// types, seats, tokens and values out of range. The board and the queue stay as they were.
TEST_F(OnlineBoardTest, BadPayloadsChangeNothing) {
    Start(4, 0, 0);
    // Seat 1's token stands at 20, so a good move of 2 would take it to 22 and show in the tree.
    // Without a move that could succeed, the bad ones would prove little.
    Deliver("tokenList", {{"tokens", TokenList({{10, -1, -1, -1}, {20, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}})}});
    // This sets the turn to seat 1 and the queue to {2}, values that differ from those of the
    // start and so reveal a reset.
    MakeMove(1, {2});
    const std::string tree = gm->Tree();
    const std::vector<int> queue = gm->DiceArray;
    // All of seat 0's tokens at the finish look nothing like the real position, so a roll phase
    // applied by mistake changes the tree.
    const json tokens = TokenList({{56, 56, 56, 56}, {}, {}, {}});
    struct Case {
        const char* event;
        json data;
    };
    // Several cases spoil just one part of a good payload. They also fix the limits: a token index
    // runs from -1 to 56, a queue of four values is refused, a player's list needs four tokens,
    // and seats sent as text are not converted.
    const Case cases[] = {
        {"move_made", {{"room", "1"}, {"player_index", 1}, {"token_index", 0}, {"dice_value", 2}}},
        {"move_made", "not an object"},
        {"move_made", {{"room", kRoom}, {"player_index", 4}, {"token_index", 0}, {"dice_value", 2}}},
        {"move_made", {{"room", kRoom}, {"player_index", 1}, {"token_index", 7}, {"dice_value", 2}}},
        {"move_made", {{"room", kRoom}, {"player_index", 1}, {"token_index", 0}, {"dice_value", 9}}},
        {"move_made", {{"room", kRoom}, {"player_index", 1}, {"token_index", 1}, {"dice_value", 2}}},  // at home
        {"move_made", {{"room", kRoom}, {"player_index", 1}, {"token_index", 0}}},
        {"move_made", {{"room", 4711}, {"player_index", 1}, {"token_index", 0}, {"dice_value", 2}}},
        {"make_diceroll", {{"room", "1"}, {"position", 1}, {"dice", 2}, {"dices_rolled", {2}}, {"tokens", tokens}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 1}, {"dice", 2}, {"dices_rolled", {2}}, {"tokens", TokenList({{57, 0, 0, 0}})}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 1}, {"dice", 2}, {"dices_rolled", {2}}, {"tokens", TokenList({{-2, 0, 0, 0}})}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 1}, {"dice", 2}, {"dices_rolled", "[2]"}, {"tokens", tokens}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 1}, {"dice", 2}, {"dices_rolled", {2, 2, 2, 2}}, {"tokens", tokens}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 9}, {"dice", 2}, {"dices_rolled", {2}}, {"tokens", tokens}}},
        {"make_diceroll", {{"room", kRoom}, {"position", 1}, {"dice", 2}, {"dices_rolled", {2}}}},
        {"make_move", {{"room", "1"}, {"position", 1}, {"dices_rolled", {5}}}},
        {"make_move", {{"room", kRoom}, {"position", 1}, {"dices_rolled", {0}}}},
        {"make_move", {{"room", kRoom}, {"position", 1}}},
        {"make_move", json::array()},
        {"token_killed", {{"room", "1"}, {"dead_tokens", {{{"user", 0}, {"token", 0}}}}}},
        {"token_killed", {{"room", kRoom}, {"dead_tokens", {{{"user", 5}, {"token", 0}}, {{"user", 0}, {"token", -1}}}}}},
        {"token_killed", {{"room", kRoom}, {"dead_tokens", {{{"user", "0"}, {"token", "0"}}}}}},
        {"token_killed", {{"room", kRoom}, {"dead_tokens", "all"}}},
        {"tokenList", {{"tokens", TokenList({{60, 0, 0, 0}})}}},
        {"tokenList", {{"tokens", {{{"user_id", "u0"}, {"tokens", {1, 2}}}}}}},
        {"tokenList", 5},
        {"life_deduct", {{"room", "1"}, {"position", 1}, {"moved", false}}},
        {"life_deduct", {{"room", kRoom}, {"position", "1"}, {"moved", false}}},
        {"complete_turn", {{"room", kRoom}, {"player_position", 1}, {"rank", 7}}},
        {"end_game", {{"room", "1"}, {"game_data", json::array()}}},
        {"end_game", {{"room", kRoom}, {"game_data", "none"}}},
        {"playerJoin", {{"room", kRoom}, {"position", 8}, {"name", "x"}}},
        {"playerLeft", {{"room", kRoom}, {"position", -1}}},
        {"playerLeft", {{"room", "1"}, {"position", 1}}},
        {"startGame", Snapshot(4, 1)},  // the game has started already
        {"dice_rolled", {{"room", kRoom}, {"position", 1}, {"dice_value", 0}}},
    };
    // The cases share one board that is never reset, so when one leaks, later ones may fail too;
    // the first trace names the culprit.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.data.dump());
        Deliver(c.event, c.data);
        EXPECT_EQ(gm->Tree(), tree);
        EXPECT_EQ(gm->DiceArray, queue);
        EXPECT_EQ(gm->CurrentTurn, 1);
        EXPECT_EQ(gm->Life(1), 3);
        EXPECT_TRUE(gm->Available(1));
        EXPECT_EQ(gm->CurrentPhase(), OnLineGameManager::Phase::Playing);
    }
}

TEST_F(OnlineBoardTest, TimeoutOfTheLocalMovePhaseMovesAutomatically) {
    Start(2, 0, 0);
    Deliver("tokenList", {{"tokens", TokenList({{10, 20, -1, -1}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {2, 6});
    // The phase ends at 31 s: 30.5 s is before it, and 0.6 s more is after it.
    app.Advance(30.5);
    EXPECT_EQ(Sent("move_made"), 0) << "the timer runs its duration plus one second";
    app.Advance(0.6);
    ASSERT_EQ(Sent("move_made"), 1);
    const json& sent = server->LastSent("move_made")->data;
    // The flag tells the server that the timeout made this move; a move by the player sends
    // "False".
    EXPECT_EQ(sent["skip_turn"], "True");
    // Token and value are chosen separately: the token must be able to use the first value, 2, yet
    // the value played is the 6.
    EXPECT_EQ(sent["dice_value"], "6");
    const std::string token = sent["token_index"];
    EXPECT_TRUE(token == "0" || token == "1") << token;  // candidates for the first value only
    server->AnswerLast("move_made", json::object());
    Step();
    // Either token may be picked, so the expected place follows the one that was sent: 10 + 6 = 16
    // or 20 + 6 = 26.
    EXPECT_EQ(gm->Model().Index(0, std::stoi(token)), std::stoi(token) == 0 ? 16 : 26);
    EXPECT_EQ(gm->DiceArray, std::vector<int>({2}));

    // One candidate for the first value when the phase runs out: nothing is moved or sent.
    Deliver("tokenList", {{"tokens", TokenList({{10, 55, 56, 56}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {3, 5});
    app.Advance(0.2);
    EXPECT_TRUE(gm->TokenTappable(0, 0));
    app.Advance(32);
    // The one move counted here is still the one from the first part.
    EXPECT_EQ(Sent("move_made"), 1);
}

TEST_F(OnlineBoardTest, RollPhaseTimeoutAndOthersTimeoutsSendNothing) {
    Start(2, 0, 0);
    MakeRoll(0, 6, {6, 6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Advance(31.1);
    // The queued six is lost with the phase; the board does not roll for the player.
    EXPECT_TRUE(gm->DiceArray.empty());
    EXPECT_FALSE(gm->DiceClickable());
    EXPECT_FALSE(gm->UIPlayer[0].Dice->Active());
    EXPECT_EQ(gm->TimerText(0), "00");
    // The zero stays visible for a moment and the text is hidden within the next second.
    app.Advance(1);
    EXPECT_FALSE(gm->UIPlayer[0].Timertext->Active());
    EXPECT_EQ(Sent("dice_rolled"), 0);

    // Seat 2 has two tokens that could move, the very position in which the local player's timeout
    // would send a move.
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, -1}, {}, {10, 20, -1, -1}})}});
    MakeMove(2, {6, 2});
    app.Advance(45);
    EXPECT_EQ(Sent("move_made"), 0) << "another player's move phase running out sends nothing";
}

TEST_F(OnlineBoardTest, TimerTextCountsDownAndANewTimerReplacesTheOld) {
    Start(2, 0, 2);
    // The text shows 31 less the whole seconds gone by: 30 after 1.01 s and 10 after 21.01 s. The
    // extra hundredth puts each check just past a change.
    app.Advance(1.01);
    EXPECT_EQ(gm->TimerText(2), "30");
    app.Advance(20);
    EXPECT_EQ(gm->TimerText(2), "10");
    // The first timer has not run out yet. If it went on beside the new one, the text for seat 0
    // could not be trusted to start again from 30.
    MakeRoll(0, 3, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Advance(1.01);
    EXPECT_EQ(gm->TimerText(0), "30");
}

TEST_F(OnlineBoardTest, LifeDeductAndFinishedPlayers) {
    Start(2, 0, 2);
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, -1}, {}, {10, 20, -1, -1}})}});
    MakeMove(2, {6, 2});
    // Each deduction costs a life, 3 to 2 and then 2 to 1. The moved flag decides only whether the
    // queue and the roll history are cleared as well.
    Deliver("life_deduct", {{"room", kRoom}, {"position", 2}, {"moved", true}});
    EXPECT_EQ(gm->Life(2), 2);
    EXPECT_EQ(gm->DiceArray, std::vector<int>({6, 2})) << "a move was made: the queue stays";
    Deliver("life_deduct", {{"room", kRoom}, {"position", 2}, {"moved", false}});
    EXPECT_EQ(gm->Life(2), 1);
    EXPECT_TRUE(gm->DiceArray.empty());
    EXPECT_TRUE(gm->History(2).empty());
    // Hearts go out from the end of the row, so the one that is left is the first.
    EXPECT_EQ(gm->UIPlayer[2].Health[0]->sprite, "board/heart_on");
    EXPECT_EQ(gm->UIPlayer[2].Health[1]->sprite, "board/heart_off") << "one heart of three left";

    // The seat has a name of its own in this event, and the rank picks the winner picture. A rank
    // of 7 is among the ignored payloads above.
    Deliver("complete_turn", {{"room", kRoom}, {"player_position", 2}, {"rank", 1}});
    EXPECT_TRUE(gm->ISWin(2));
    EXPECT_TRUE(gm->UIPlayer[2].LeftImage->Active());
    EXPECT_EQ(gm->UIPlayer[2].LeftImage->sprite, "board/winner_1");
}

TEST_F(OnlineBoardTest, EndGameShowsTheResultsHalfASecondLater) {
    Start(4, 0, 0);
    Deliver("end_game", {{"room", kRoom},
                         {"game_data",
                          {{{"player_index", 0}, {"rank", 3}, {"amount", 20}, {"name", "P0"}},
                           {{"player_index", 1}, {"rank", 1}, {"amount", 60}, {"name", "P1"}},
                           {{"player_index", 2}, {"rank", 2}, {"amount", 40}, {"name", "P2"}},
                           {{"player_index", 3}, {"rank", 0}, {"amount", 0}, {"name", "P3"}}}}});
    // The timer stops as soon as the event arrives, so no timeout can act during the half second
    // before the results.
    EXPECT_FALSE(gm->TimerRunning());
    EXPECT_FALSE(gm->WinUI->Active());
    app.Advance(0.55);
    EXPECT_TRUE(gm->WinUI->Active());
    // The panel speaks of the local player, seat 0 with rank 3 and 20 credits, not of the winner.
    EXPECT_EQ(gm->winLossScreen->txtwinuserrank->text, "3rd Winner");
    EXPECT_EQ(gm->winLossScreen->txtwinuseramount->text, "You are a winner of 20 credits");
    EXPECT_EQ(gm->winLossScreen->txtwinroomcode->text, "Room Code : 4711");
    ASSERT_TRUE(gm->diceVerdict.has_value());
    EXPECT_NE(gm->diceVerdict->kind, DiceVerdictKind::Verified) << "no commitment was made, so nothing is vouched for";
    EXPECT_EQ(gm->txtDiceVerdict[0]->text, gm->diceVerdict->reason);
    ASSERT_EQ(app.Tap("WinLossScreen/WinUI/Card/btnHome"), "");
    app.Advance(0.1);
    EXPECT_TRUE(OnTitle());
}

TEST_F(OnlineBoardTest, HandlersGoWithTheBoard) {
    Start(2, 0, 0);
    // The roll is left unanswered on purpose, so that an acknowledgement is still due when the
    // scene changes.
    MakeRoll(0, 6, {6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Tap("Panel0/Dice");
    ASSERT_EQ(Sent("dice_rolled"), 1);
    app.Application().LoadScene(1);
    app.Advance(0.1);
    ASSERT_TRUE(OnTitle());
    // Events and late acknowledgements after the board is gone reach nothing.
    server->Deliver("move_made", {{"room", kRoom}, {"player_index", 2}, {"token_index", 0}, {"dice_value", 6}});
    // The true result matters: the roll was still waiting, so a late answer really is given to a
    // board that no longer exists.
    EXPECT_TRUE(server->AnswerLast("dice_rolled", {{"dice", 3}, {"dices_rolled", {3}}}));
    app.Advance(0.1);
    EXPECT_EQ(OnLineGameManager::Instance, nullptr);
}


// ---- The board as the players see it ----

bool IsRollingPicture(const PlayerUI& panel, const std::string& sprite) {
    // The plain faces such as "4" are not meant to be among these pictures, which lets a test tell
    // a dice still rolling from one at rest.
    return std::find(panel.DiceAni.begin(), panel.DiceAni.end(), sprite) != panel.DiceAni.end();
}

TEST_F(OnlineBoardTest, OwnAndRelayedRollsPunchAndShowTheColoursRollingPictures) {
    Start(2, 0, 0);
    MakeRoll(0, 6, {6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Tap("Panel0/Dice");
    // The answer starts the animation, and the face of the roll shows only after the last rolling
    // picture.
    server->AnswerLast("dice_rolled", {{"dice", 4}, {"dices_rolled", {4}}});
    Step();
    const PlayerUI& own = gm->UIPlayer[0];
    EXPECT_TRUE(IsRollingPicture(own, own.DiceImage->sprite)) << own.DiceImage->sprite;
    app.Advance(0.1);
    EXPECT_GT(own.DiceImage->scale.x, 1.01f) << "the dice punches on the player's own roll";
    EXPECT_TRUE(IsRollingPicture(own, own.DiceImage->sprite));
    app.Advance(0.6);
    EXPECT_EQ(own.DiceImage->sprite, "4") << "the rolled face once the 15 pictures are over";
    // The punch has to end at the normal size, or the dice would grow a little with every roll.
    EXPECT_FLOAT_EQ(own.DiceImage->scale.x, 1);

    MakeRoll(2, 4, {4}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    // A relayed roll names its seat and calls the number dice_value, where the answer to the
    // player's own roll calls it dice.
    Deliver("dice_rolled", {{"room", kRoom}, {"position", 2}, {"dice_value", 5}});
    Step();
    const PlayerUI& other = gm->UIPlayer[2];
    app.Advance(0.1);
    EXPECT_GT(other.DiceImage->scale.x, 1.01f) << "a relayed roll punches too";
    EXPECT_TRUE(IsRollingPicture(other, other.DiceImage->sprite)) << other.DiceImage->sprite;
    app.Advance(0.6);
    EXPECT_EQ(other.DiceImage->sprite, "5");
}

TEST_F(OnlineBoardTest, TheValuePanelOpensAboveTheTappedTokenAndStaysOnScreen) {
    Start(2, 0, 0);
    // A token on the path, in the middle of the screen, and three at home in the corner.
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, 20}, {}, {-1, -1, -1, -1}})}});
    // Both values fit the token, 20 + 6 and 20 + 3, so tapping it opens the panel. A token at home
    // could use only the six and would open none.
    MakeMove(0, {6, 3});
    app.Advance(0.2);
    ASSERT_TRUE(gm->TokenTappable(0, 3));
    gm->Action_MovePlayer(3);
    Step();
    const engine::Vec2 token = gm->cornerTokens[0][3]->WorldPosition();
    const engine::Vec2 panel = gm->ValueSelectionPanel->WorldPosition();
    EXPECT_NEAR(panel.x, token.x, 1);
    EXPECT_NEAR(panel.y, token.y + gm->valuePanelRaise, 1);
    EXPECT_FLOAT_EQ(gm->valueSelectionContainer->localPosition.x, 0) << "in the middle the row needs no shift";

    // Queue 6 and 1: a token at home opens the panel too. The leftmost one is near the edge.
    MakeMove(0, {6, 1});
    app.Advance(0.2);
    // Tokens 0 to 2 are the ones at home. The leftmost is searched for rather than fixed, so the
    // test does not depend on how the yard is laid out.
    int leftmost = 0;
    for (int k = 1; k < 3; ++k)
        if (gm->cornerTokens[0][k]->WorldPosition().x < gm->cornerTokens[0][leftmost]->WorldPosition().x) leftmost = k;
    ASSERT_TRUE(gm->TokenTappable(0, leftmost));
    gm->Action_MovePlayer(leftmost);
    Step();
    ASSERT_LT(gm->cornerTokens[0][leftmost]->WorldPosition().x - 180, gm->minScreenX) << "the case needs a token near the edge";
    // The panel stays at its token and only the row inside it shifts, just far enough for its left
    // end to meet the screen's edge.
    EXPECT_GT(gm->valueSelectionContainer->localPosition.x, 0) << "the row moves right";
    EXPECT_NEAR(gm->leftHandle->WorldPosition().x, gm->minScreenX, 1) << "its left end on the screen's edge";
}

TEST_F(OnlineBoardTest, ATimeOutsRedLastsOnlyToTheNextTurn) {
    Start(2, 0, 2);
    app.Advance(31.2);
    EXPECT_EQ(gm->TimerText(2), "00");
    EXPECT_EQ(gm->UIPlayer[2].Timertext->color, PlayerUI::kTimedOutText);
    // The same seat gets the next timer, so the red must be cleared by the new start and not
    // merely by a change of player.
    MakeRoll(2, 3, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Advance(1.01);
    EXPECT_EQ(gm->TimerText(2), "30");
    EXPECT_EQ(gm->UIPlayer[2].Timertext->color, gm->TimerColor);
}

TEST_F(OnlineBoardTest, TheDeviceVibratesWhenTheLocalTurnStarts) {
    auto vibrations = [] {
        int count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek()) count += entry.at("kind") == "vibrate" ? 1 : 0;
        return count;
    };
    GameDefaults::VIBRATION(true);
    Start(2, 0, 2);
    // The log is cleared after the start so that only the roll phases below are counted. The count
    // then adds up across them: 0, 1 and still 1.
    engine::EventLog::Instance().Clear();
    MakeRoll(2, 3, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    EXPECT_EQ(vibrations(), 0) << "another player's turn";
    MakeRoll(0, 3, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    EXPECT_EQ(vibrations(), 1);
    GameDefaults::VIBRATION(false);
    MakeRoll(0, 3, {3}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    EXPECT_EQ(vibrations(), 1) << "the setting off";
}

TEST_F(OnlineBoardTest, TheFirstRollPhaseRunningOutHidesTheDice) {
    Start(2, 0, 0);
    EXPECT_EQ(gm->lastMoveType, "DiceRoll") << "set by the start, before any roll phase was announced";
    // The start alone opens the first roll; no make_diceroll has come yet. That is why this
    // timeout needs a test beside the one for announced phases.
    EXPECT_TRUE(gm->DiceClickable());
    app.Advance(31.2);
    EXPECT_FALSE(gm->DiceClickable());
    EXPECT_FALSE(gm->UIPlayer[0].Dice->Active());
    EXPECT_EQ(Sent("dice_rolled"), 0);
}

TEST_F(OnlineBoardTest, TheDiceGlowsWheneverItIsThePlayersToTap) {
    Start(2, 0, 0);
    auto* cue = gm->UIPlayer[0].Parent->GetBehaviour<DiceCue>();
    ASSERT_NE(cue, nullptr);
    MakeRoll(0, 6, {6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    // The glow is brought up to date with the frames, so a step is needed after each change before
    // it is read.
    Step();
    EXPECT_TRUE(cue->Showing());
    app.Tap("Panel0/Dice");
    Step();
    EXPECT_FALSE(cue->Showing()) << "tapped";
    server->AnswerLast("dice_rolled", {{"dice", 6}, {"dices_rolled", {6}}});
    // The roll animation is given time to end, so the second roll phase does not begin in the
    // middle of it.
    app.Advance(0.7);
    // After a six the server gives the same player another roll phase.
    MakeRoll(0, 6, {6}, TokenList({{-1, -1, -1, -1}, {}, {-1, -1, -1, -1}}));
    Step();
    EXPECT_TRUE(cue->Showing()) << "rolling again after a six";
}

TEST_F(OnlineBoardTest, AValuePanelClosesWithATimedOutPhase) {
    Start(2, 0, 0);
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, 20}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {6, 3});
    app.Advance(0.2);
    gm->Action_MovePlayer(3);
    ASSERT_TRUE(gm->ValueSelectionPanel->Active());
    // With the 0.2 s above this makes 31.2 s, just past the end of the phase. A panel left open
    // would offer values of a phase that is over.
    app.Advance(31);
    EXPECT_FALSE(gm->ValueSelectionPanel->Active());
    EXPECT_TRUE(gm->ValueChoices().empty());
}

TEST_F(OnlineBoardTest, ATokenReachingHomePlaysTheHomeParticles) {
    Start(2, 0, 2);
    // 52 + 4 = 56 lands exactly on the finish.
    Deliver("tokenList", {{"tokens", TokenList({{-1, -1, -1, -1}, {}, {52, -1, -1, -1}})}});
    MakeMove(2, {4});
    Deliver("move_made", {{"room", kRoom}, {"player_index", 2}, {"token_index", 0}, {"dice_value", 4}});
    EXPECT_FALSE(gm->UIPlayer[2].HomeParticle->Playing()) << "still walking";
    // The particles wait for the drawn token, not for the model, which is already at 56 while the
    // token is still walking its four places.
    app.Advance(0.6);
    EXPECT_TRUE(gm->UIPlayer[2].HomeParticle->Playing()) << "resting on the finish";
    app.Advance(1);
    EXPECT_FALSE(gm->UIPlayer[2].HomeParticle->Playing()) << "the move is over";
}

// The skip check 1.5 s after a value chosen on the panel belongs to its move phase: when the
// server has opened a roll phase or a new move phase meanwhile, it offers nothing, so no token is
// tappable in a roll phase and no move goes out twice.
TEST_F(OnlineBoardTest, ASkipCheckFromAnEarlierPhaseOffersNothing) {
    Start(2, 0, 0);
    Deliver("tokenList", {{"tokens", TokenList({{10, 20, -1, -1}, {}, {-1, -1, -1, -1}})}});
    // A move phase offering 6 and 4, in which the player taps token 1 and picks 4 on the panel.
    auto chooseFourForToken1 = [&] {
        MakeMove(0, {6, 4});
        app.Advance(0.2);
        gm->Action_MovePlayer(1);
        gm->Action_DButton_Move(4);
        server->AnswerLast("move_made", json::object());
        Step();
    };
    chooseFourForToken1();
    // A bonus roll before the check runs.
    MakeRoll(0, 0, {6}, TokenList({{10, 24, -1, -1}, {}, {-1, -1, -1, -1}}));
    app.Advance(1.6);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(gm->TokenTappable(0, k)) << "token " << k << " in a roll phase";

    // A new move phase with one movable token: the board sends its move once, whatever the old
    // check would have offered.
    chooseFourForToken1();
    // The count is taken after the second choice, so only what the new phase sends is measured.
    const int before = Sent("move_made");
    // Three tokens are finished and only token 3 can use the five, 10 + 5 = 15, so the board moves
    // without a tap.
    Deliver("tokenList", {{"tokens", TokenList({{56, 56, 56, 10}, {}, {-1, -1, -1, -1}})}});
    MakeMove(0, {5});
    // This one wait covers both the board's own move and the moment at which the old check falls
    // due.
    app.Advance(1.6);
    EXPECT_EQ(Sent("move_made"), before + 1) << "token 3 by 5, once";
}

}  // namespace
}  // namespace tolvani
