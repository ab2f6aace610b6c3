// A match outlives its server: two --headless games play a private two-player match against the
// stand-in servers run restartable (a process of their own on a database file), the servers are
// killed with SIGKILL in the middle of a turn and started again on the same file and ports, and
// both games come back through their own reconnection and rejoin to the board they left, and play
// on to the end with the money exact. Once from outside the server, once from inside the move
// itself, after its commit and before its reply.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "tests/app/StandInGames.h"

namespace {

using nlohmann::json;
using tolvani::testing::Game;

class RestartEndToEndTest : public tolvani::testing::StandInGamesTest {
protected:
    RestartEndToEndTest() { standInArguments = {"--restartable"}; }

    // Two signed-in players at a started two-player private table (seats 0 and 2); every turn
    // rolls a 6 and then a 1, so each turn has moves and the match ends in a few hundred steps.
    void StartMatch() {
        std::string script = "6,1";
        for (int i = 0; i < 300; ++i) script += ",6,1";
        Helper("dice * " + script);
        Helper("user 9000000081 hema hema@tolvani.test");
        Helper("user 9000000082 ishan ishan@tolvani.test");
        Helper("deposit 9000000081 100");
        Helper("deposit 9000000082 100");
        creator = StartGame("hema");
        SignIn(*creator, "9000000081");
        std::string code;
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::CreatePrivateRoom(*creator, code));

        joiner = StartGame("ishan");
        SignIn(*joiner, "9000000082");
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(*joiner, code));
        for (Game* game : {creator.get(), joiner.get()})
            ASSERT_TRUE(game->WaitFor([&] { return game->MatchStarted() && game->Visible("Panel0"); })) << "the game starts on both boards";
    }

    // One step of a player: roll when offered, tap the first tappable token and value.
    static void PlayStep(Game& game) {
        if (game.Tappable("Panel0/Dice")) game.Send("tap Panel0/Dice");
        TapFirstMove(game);
        game.Send("advance 0.5");
    }
    static bool TapFirstMove(Game& game) {
        bool tapped = false;
        for (int k = 0; k < 4 && !tapped; ++k)
            if (game.Tappable("Token0_" + std::to_string(k))) tapped = game.Ok("tap Token0_" + std::to_string(k));
        ChooseValueIfAsked(game);
        return tapped;
    }
    static void ChooseValueIfAsked(Game& game) {
        for (int i = 0; i < 3; ++i)
            if (game.Tappable("ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i))) {
                game.Send("tap ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i));
                return;
            }
    }
    static bool TokenOffered(Game& game) {
        for (int k = 0; k < 4; ++k)
            if (game.Tappable("Token0_" + std::to_string(k))) return true;
        return false;
    }
    static std::string Describe(Game& game) {
        return "\n[scene " + std::to_string(game.Scene()) + " dice " + std::to_string(game.Tappable("Panel0/Dice")) + " token " +
               std::to_string(TokenOffered(game)) + " values " + std::to_string(game.Visible("ValueSelectionPanel")) + " hud " +
               std::to_string(game.HudShown()) + " " + game.Text("HudMessage") + " dice2 " + std::to_string(game.Visible("Panel2/Dice")) + "]\n" +
               game.MatchTree();
    }
    bool WaitForBoth(const std::function<bool()>& condition) {
        return creator->WaitFor([&] {
            joiner->Send("advance 0.1");
            return condition();
        }, 20, "advance 0.1");
    }
    bool BoardsAgree() {
        return creator->WaitFor([&] {
            joiner->Send("frame");
            return creator->MatchTree() == joiner->MatchTree();
        }, 5);
    }
    void PlayOn(int steps) {
        for (int step = 0; step < steps; ++step) {
            PlayStep(*creator);
            PlayStep(*joiner);
            ASSERT_TRUE(BoardsAgree()) << "after step " << step << ":\n" << creator->MatchTree() << "vs\n" << joiner->MatchTree();
        }
    }
    // Plays on until one player has rolled and must now choose which token to move: the middle
    // of his turn, with nothing in flight (moves with only one choice are made by the game).
    Game* MoverMidTurn() {
        for (int step = 0; step < 300; ++step) {
            for (Game* game : {creator.get(), joiner.get()}) {
                if (TokenOffered(*game)) return game;
                if (game->Tappable("Panel0/Dice")) game->Send("tap Panel0/Dice");
            }
            creator->Send("advance 0.2");
            joiner->Send("advance 0.2");
        }
        return nullptr;
    }
    // Both games noticed the drop, and after the restart both are back: the board they left, on
    // scene 3 (a "join" answered with "joined" 0 would have loaded the title screen), the same
    // board on both, and the player in turn offered his phase again.
    // `moverKeepsTurn`: the turn is still the mover's after the restart.
    void BothComeBack(const std::string& boardBefore, Game& mover, bool restart, bool moverKeepsTurn) {
        for (Game* game : {creator.get(), joiner.get()})
            ASSERT_TRUE(game->WaitFor([&] {
                bool toasted = false;
                for (const json& event : game->Events())
                    toasted |= event.value("kind", "") == "toast" && event.value("detail", "") == "Something went wrong please check your internet";
                return toasted;
            }, 20, "advance 0.1"))
                << "the drop is noticed";
        if (restart) {
            const json restarted = Helper("restart");
            ASSERT_TRUE(restarted.value("ok", false)) << restarted.dump();
        }
        // The reconnection runs on the games' own clocks, and "join" is answered on the new servers.
        ASSERT_TRUE(WaitForBoth([&] {
            return Helper("connected 9000000081").value("connected", false) && Helper("connected 9000000082").value("connected", false);
        })) << "both games connected again";
        // Then "join_previous": the board is placed, the indicator hidden.
        for (Game* game : {creator.get(), joiner.get()})
            ASSERT_TRUE(game->WaitFor([&] { return game->Scene() == 3 && !game->HudShown() && game->Text("txtroomcode") != ""; }, 20,
                                      "advance 0.1"));
        // Whoever is in turn is offered his roll or his move: the mover, or after his last move of
        // the turn the other player, whose turn came in a message the kill swallowed.
        ASSERT_TRUE(WaitForBoth([&] {
            for (Game* game : {creator.get(), joiner.get()})
                if (TokenOffered(*game) || game->Tappable("Panel0/Dice")) return game == &mover || !moverKeepsTurn;
            return false;
        })) << "the player in turn has his phase back" << Describe(*creator) << Describe(*joiner);
        for (Game* game : {creator.get(), joiner.get()}) EXPECT_FALSE(game->Loaded(1)) << "no game went back to the title screen";
        ASSERT_TRUE(BoardsAgree()) << creator->MatchTree() << "vs\n" << joiner->MatchTree();
        if (!boardBefore.empty()) {
            EXPECT_EQ(creator->MatchTree(), boardBefore) << "the board as it was before the kill";
        }
    }
    // Played to the end: one board shows the win, the other the loss, the winner has the pot in
    // his win balance once, and the stand-in's money check holds with nothing held.
    void FinishAndCheckMoney() {
        bool over = false;
        for (int step = 0; step < 800 && !over; ++step) {
            PlayStep(*creator);
            PlayStep(*joiner);
            over = (creator->Visible("WinUI") || creator->Visible("LossUI")) && (joiner->Visible("WinUI") || joiner->Visible("LossUI"));
        }
        ASSERT_TRUE(over) << "the match did not end:\n" << creator->MatchTree() << "vs\n" << joiner->MatchTree();
        EXPECT_EQ(creator->MatchTree(), joiner->MatchTree()) << "both boards end the same";
        const bool creatorWon = creator->Visible("WinUI");
        EXPECT_NE(creatorWon, joiner->Visible("WinUI")) << "one winner";
        EXPECT_EQ(Helper("balance 9000000081").value("win", -1.0), creatorWon ? 40.0 : 0.0);
        EXPECT_EQ(Helper("balance 9000000082").value("win", -1.0), creatorWon ? 0.0 : 40.0);
        EXPECT_EQ(Helper("balance 9000000081").value("main", -1.0), 80.0);
        EXPECT_EQ(Helper("balance 9000000082").value("main", -1.0), 80.0);
        const json money = Helper("money");
        EXPECT_TRUE(money.value("conserved", false)) << money.dump();
        EXPECT_EQ(money["ledger"].value("held", -1), 0) << "no fee is still held";
    }

    std::unique_ptr<Game> creator;
    std::unique_ptr<Game> joiner;
};

TEST_F(RestartEndToEndTest, KilledMidTurnBothGamesRejoinTheSameBoardAndFinish) {
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    ASSERT_NO_FATAL_FAILURE(PlayOn(4));
    Game* mover = MoverMidTurn();
    ASSERT_NE(mover, nullptr) << "no one came to move: scene " << creator->Scene() << " " << joiner->Scene() << "\n" << creator->MatchTree();
    ASSERT_TRUE(BoardsAgree());
    const std::string before = creator->MatchTree();
    const json killed = standIn->Send("restart");
    ASSERT_TRUE(killed.value("ok", false)) << killed.dump();
    // The kill and the new start happen in one command; the games then find the connection gone.
    BothComeBack(before, *mover, false, true);
    FinishAndCheckMoney();
}

TEST_F(RestartEndToEndTest, KilledBetweenAMoveAndItsReplyBothGamesRejoinWithTheMoveMadeAndFinish) {
    ASSERT_NO_FATAL_FAILURE(StartMatch());
    ASSERT_NO_FATAL_FAILURE(PlayOn(4));
    Game* mover = MoverMidTurn();
    ASSERT_NE(mover, nullptr) << "no one came to move";
    ASSERT_TRUE(BoardsAgree());
    const std::string before = creator->MatchTree();
    Helper("crash move_made reply");
    ASSERT_TRUE(TapFirstMove(*mover));
    bool down = false;
    for (int frame = 0; frame < 200 && !down; ++frame) {
        ChooseValueIfAsked(*mover);
        mover->Send("frame");
        down = standIn->Send("down 0.01").value("down", false);
    }
    ASSERT_TRUE(down) << "the servers died in the move";
    // The move was stored before the kill, though no one heard of it: both boards get it from
    // the rejoin.
    BothComeBack("", *mover, true, false);
    EXPECT_NE(creator->MatchTree(), before) << "the stored move is on the board";
    FinishAndCheckMoney();
}

}  // namespace
