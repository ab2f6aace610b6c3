// A match played on the online board against the scripted server is written to its match log;
// the log played back on a fresh board ends with the same board, the same results and the same
// dice verdict.

#include "online/MatchReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "online/MatchLog.h"
#include "tests/online/OnlineBoardFixture.h"

namespace tolvani {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class MatchReplayTest : public online_test::OnlineBoardFixture {
protected:
    MatchReplayTest() : OnlineBoardFixture("replay-test-device") {}

    void SetUp() override {
        OnlineBoardFixture::SetUp();
        log = (fs::temp_directory_path() / ("tolvani-replay-" + std::to_string(::getpid()) + ".log")).string();
        OnLineGameManager::matchLogPath = log;
    }
    void TearDown() override {
        OnLineGameManager::matchLogPath.clear();
        fs::remove(log);
        OnlineBoardFixture::TearDown();
    }

    json Table(int turn) {
        return {{"status", 1},
                {"position", turn},
                {"timerStart", 0},
                {"table", {{"room", room}, {"room_fee", 10}, {"no_of_players", 2}, {"users", online_test::TableUsers(2, {true, false, true, false})}}}};
    }
    json Tokens(std::vector<int> mine, std::vector<int> theirs) {
        return json::array({{{"user_id", "u0"}, {"tokens", mine}}, {{"user_id", "u2"}, {"tokens", theirs}}});
    }
    void RollPhase(int seat, json tokens) {
        Deliver("make_diceroll", {{"room", room}, {"position", seat}, {"dice", 0}, {"dices_rolled", json::array()}, {"tokens", tokens}});
    }
    // The local player taps his dice and the server rolls `queue`'s last value.
    void OwnRoll(json queue) {
        ASSERT_TRUE(gm->DiceClickable());
        gm->DiceThrow(0);
        Step();
        ASSERT_TRUE(server->AnswerLast("dice_rolled", {{"dice", queue.back()}, {"dices_rolled", queue}}));
        app.Advance(0.6);
    }
    void MovePhase(int seat, json queue) { Deliver("make_move", {{"room", room}, {"position", seat}, {"dices_rolled", queue}}); }
    // Waits for the board's move after the `before`th, checks it and accepts it.
    void AcceptMove(int token, int value, int before) {
        const double within = 1;
        for (double t = 0; t < within && Sent("move_made") == before; t += engine::HeadlessApp::kFrameStep) Step();
        ASSERT_EQ(Sent("move_made"), before + 1);
        const json& sent = server->LastSent("move_made")->data;
        ASSERT_EQ(sent["token_index"], std::to_string(token));
        ASSERT_EQ(sent["dice_value"], std::to_string(value));
        ASSERT_TRUE(server->AnswerLast("move_made", {{"status", 1}}));
        app.Advance(2);
    }

    // A short match: the local player enters, walks, takes a six and a three of one roll on two
    // tokens (one tapped, one chosen on the skip check's highlight); the other enters; the end.
    void PlayLiveMatch() {
        Open();
        ASSERT_TRUE(server->AnswerLast("joinTable", Table(0)));
        Step();
        Deliver("startGame", Table(0));
        RollPhase(0, Tokens({-1, -1, -1, -1}, {-1, -1, -1, -1}));
        OwnRoll({6});
        MovePhase(0, {6});
        AcceptMove(0, 6, Sent("move_made"));  // every token at home and a lone six: token 0 by itself
        RollPhase(0, Tokens({0, -1, -1, -1}, {-1, -1, -1, -1}));
        OwnRoll({4});
        MovePhase(0, {4});
        AcceptMove(0, 4, Sent("move_made"));  // the only token that can use a four
        RollPhase(2, Tokens({4, -1, -1, -1}, {-1, -1, -1, -1}));
        Deliver("dice_rolled", {{"room", room}, {"position", 2}, {"dice_value", 1}});
        MovePhase(2, {1});
        Deliver("move_made", {{"room", room}, {"player_index", 2}, {"token_index", 1}, {"dice_value", 1}});
        app.Advance(2);
        RollPhase(0, Tokens({4, -1, -1, -1}, {-1, 0, -1, -1}));
        OwnRoll({6, 3});
        MovePhase(0, {6, 3});
        app.Advance(0.2);
        ASSERT_TRUE(gm->TokenTappable(0, 2));
        int before = Sent("move_made");
        gm->Action_MovePlayer(2);  // a token at home with a six among the values
        AcceptMove(2, 6, before);
        ASSERT_TRUE(gm->TokenTappable(0, 0)) << "the skip check offers what can use the three";
        before = Sent("move_made");
        gm->Action_MovePlayer(0);
        AcceptMove(0, 3, before);
        Deliver("end_game", {{"room", room},
                             {"game_data",
                              {{{"player_index", 0}, {"rank", 1}, {"amount", 20}, {"name", "P0"}},
                               {{"player_index", 2}, {"rank", 2}, {"amount", 0}, {"name", "P2"}}}}});
        app.Advance(1);
        ASSERT_TRUE(gm->WinUI->Active());
    }

    std::string log;
};

TEST_F(MatchReplayTest, TheReplayOfARecordedMatchEndsWithTheSameBoardResultsAndVerdict) {
    PlayLiveMatch();
    const std::string liveTree = gm->Tree();
    ASSERT_EQ(liveTree, "0: 7 -1 0 -1\n1: -1 -1 -1 -1\n2: -1 0 -1 -1\n3: -1 -1 -1 -1\n");
    ASSERT_TRUE(gm->diceVerdict.has_value());
    const DiceVerdict liveVerdict = *gm->diceVerdict;
    // The live board's element: gone once the replay has opened its own board.
    const engine::Weak<engine::Element> liveBoard = app.Locate("OnLineGameManager");

    const MatchLogReadResult recorded = MatchLogReader::ReadFile(log);
    ASSERT_EQ(recorded.error, "");
    int sentMoves = 0;
    for (const MatchLogEntry& entry : recorded.entries) sentMoves += entry.kind == MatchLogEntry::Kind::Sent;
    EXPECT_EQ(sentMoves, 4) << "the local player's moves are in the log";

    // A fresh board on a connection of its own plays the log back.
    OnLineGameManager::matchLogPath.clear();
    auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
    net::FakeSocketIoClient* replayServer = fake.get();
    auto replayConnection = std::make_unique<net::MatchConnection>(std::move(fake));
    replayConnection->EnsureConnected();
    replayConnection->Poll();
    app.Application().AddPoller([kept = replayConnection.get()] { kept->Poll(); });
    MatchReplay::PrepareBoard(recorded.entries);
    auto* replay = app.Application().Persistent().Root().Add<engine::Element>("MatchReplay")->AddBehaviour<MatchReplay>(
        recorded.entries, *replayServer, 1.0);
    app.Application().Start(3);
    for (double t = 0; t < 120 && !replay->Finished() && replay->Failure().empty(); t += 0.1) app.Advance(0.1);
    ASSERT_EQ(replay->Failure(), "");
    ASSERT_TRUE(replay->Finished());
    app.Advance(2);
    OnLineGameManager* board = OnLineGameManager::Instance;
    ASSERT_NE(board, nullptr);
    // A fresh board, not the live one (its address may well be reused).
    ASSERT_FALSE(liveBoard);
    EXPECT_EQ(board->Tree(), liveTree);
    EXPECT_TRUE(board->WinUI->Active());
    ASSERT_TRUE(board->diceVerdict.has_value());
    EXPECT_EQ(board->diceVerdict->kind, liveVerdict.kind);
    EXPECT_EQ(board->diceVerdict->reason, liveVerdict.reason);
}

TEST_F(MatchReplayTest, AReplayThatTheBoardCannotFollowStopsAndSaysWhere) {
    // A roll acknowledged for a player who never gets a roll phase.
    std::vector<MatchLogEntry> entries = {
        {MatchLogEntry::Kind::Acknowledgement, "joinTable", Table(0)},
        {MatchLogEntry::Kind::Acknowledgement, "dice_rolled", {{"dice", 6}, {"dices_rolled", {6}}}},
    };
    OnLineGameManager::matchLogPath.clear();
    MatchReplay::PrepareBoard(entries);
    auto* replay = app.Application().Persistent().Root().Add<engine::Element>("MatchReplay")->AddBehaviour<MatchReplay>(
        entries, *server, 4.0);
    app.Application().Start(3);
    for (double t = 0; t < 60 && replay->Failure().empty(); t += 0.1) app.Advance(0.1);
    EXPECT_EQ(replay->Failure(), "the board did not send \"dice_rolled\" (entry 2)");
    EXPECT_FALSE(replay->Finished());
    EXPECT_EQ(replay->Played(), 1u);
}

}  // namespace
}  // namespace tolvani
