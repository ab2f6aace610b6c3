// Whole online matches between several --headless game programs through the real stand-in match
// server and web API (test mode, free loopback ports). The dice are scripted so that each match
// is short and takes the same course on every run; the games are driven through their screens,
// and every board must hold every token where the others hold it after every move.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/StandInGames.h"

using nlohmann::json;
using tolvani::testing::Game;

namespace {

std::string Joined(const std::vector<int>& values) {
    std::string text;
    for (int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// Every token of one server seat in the board's MatchTree text ("2: 56 56 -1 -1").
std::string SeatLine(const std::string& tree, int seat) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(std::to_string(seat) + ":", 0) == 0) return line;
    return {};
}

struct Player {
    std::string name;
    std::string mobile;
    std::unique_ptr<Game> game;
    int seat = -1;  // the server's seat, found once the match has started
};

class OnlineMatchEndToEndTest : public tolvani::testing::StandInGamesTest {
protected:
    // Signs up and signs in `count` players with 100 rupees each.
    void SignInPlayers(int count) {
        static const char* names[] = {"asha", "bina", "chitra", "dev"};
        for (int i = 0; i < count; ++i) {
            Player player{names[i], "90000001" + std::to_string(10 + i), nullptr};
            Helper("user " + player.mobile + " " + player.name + " " + player.name + "@tolvani.test");
            Helper("deposit " + player.mobile + " 100");
            player.game = StartGame(player.name);
            ASSERT_NO_FATAL_FAILURE(SignIn(*player.game, player.mobile));
            players.push_back(std::move(player));
        }
    }

    // The first player opens a private room of `size` seats with the first fee (20) and waits in it.
    void OpenRoom(int size) {
        Game& creator = *players[0].game;
        ASSERT_TRUE(creator.Ok("tap btnPrivateRoom"));
        creator.Send("advance 1");
        ASSERT_TRUE(creator.Ok("tap PrivateRoomUI/Panel/btnCreate"));
        creator.Send("advance 1");
        ASSERT_TRUE(creator.Ok("choose dropdownCreatePlayer " + std::to_string(size - 2)));
        ASSERT_TRUE(creator.Ok("choose dropdownCreateAmount 0"));
        ASSERT_TRUE(creator.Ok("tap btnCreateRoom"));
        ASSERT_TRUE(creator.WaitFor([&] { return creator.Visible("CreatedRoomUI"); }));
        room = creator.Text("txtCreatedRoomCode");
        ASSERT_FALSE(room.empty());
        ASSERT_TRUE(creator.Ok("tap btnJoinCreatedRoom"));
        ASSERT_TRUE(creator.WaitFor([&] { return creator.Scene() == 3; }));
        creator.Send("advance 2.5");
        ASSERT_TRUE(creator.WaitFor([&] { return creator.Visible("JoinWaitScreen"); })) << "the creator waits in the room";
    }

    void JoinRoom(Game& game) {
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(game, room));
        ASSERT_TRUE(game.WaitFor([&] { return !game.Text("txtroomcode").empty(); })) << "seated";
    }

    // Everyone at one table of `size` with the dice scripted; returns once every board started,
    // with each player's server seat known (the first roll belongs to seat 0).
    void SeatEveryone(int size, const std::vector<int>& dice) {
        ASSERT_NO_FATAL_FAILURE(SignInPlayers(size));
        Helper("dice * " + Joined(dice));
        ASSERT_NO_FATAL_FAILURE(OpenRoom(size));
        for (std::size_t i = 1; i < players.size(); ++i) ASSERT_NO_FATAL_FAILURE(JoinRoom(*players[i].game));
        for (Player& player : players)
            ASSERT_TRUE(player.game->WaitFor([&] { return player.game->MatchStarted(); })) << player.name << "'s game starts";
        // Seat s sits at screen corner (s - local) mod 4; seat 0's name shows at corner (-local) mod 4.
        Player* first = nullptr;
        ASSERT_TRUE(players[0].game->WaitFor([&] {
            for (Player& player : players)
                if (player.game->Tappable("Panel0/Dice")) first = &player;
            return first != nullptr;
        })) << "someone has the first roll";
        for (Player& player : players) {
            for (int corner = 0; corner < 4; ++corner)
                if (player.game->Text("Panel" + std::to_string(corner) + "/txtPlayerName") == first->name)
                    player.seat = (4 - corner) % 4;
            ASSERT_GE(player.seat, 0) << player.name;
        }
        Shot(*first->game, "online_start.png");
    }

    int rollsSeen = 0;
    bool shotValues = false;

    Player& AtSeat(int seat) {
        for (Player& player : players)
            if (player.seat == seat) return player;
        throw std::runtime_error("no player at seat " + std::to_string(seat));
    }

    // One round of play: each game that is not held rolls when its dice is offered and, unless it
    // only rolls, taps its first tappable token and the first value it may use; then its clock
    // moves on half a second.
    void PlayStep(const std::set<const Player*>& held = {}, const std::set<const Player*>& rollOnly = {}) {
        for (Player& player : players) {
            Game& game = *player.game;
            if (game.Scene() != 3) continue;
            if (!held.count(&player) && game.Tappable("Panel0/Dice")) {
                game.Send("tap Panel0/Dice");
                if (++rollsSeen == 6) {
                    game.Send("advance 0.1");
                    Shot(game, "online_midroll.png");
                }
            }
            if (!held.count(&player) && !rollOnly.count(&player)) {
                for (int k = 0; k < 4; ++k)
                    if (game.Tappable("Token0_" + std::to_string(k))) {
                        game.Send("tap Token0_" + std::to_string(k));
                        break;
                    }
                for (int i = 0; i < 3; ++i)
                    if (game.Tappable("ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i))) {
                        if (!shotValues) {
                            shotValues = true;
                            game.Send("advance 0.1");
                            Shot(game, "online_value_panel.png");
                        }
                        game.Send("tap ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i));
                        break;
                    }
            }
            game.Send("advance 0.5");
        }
    }

    // Waits until the boards of every player still at the table hold every token alike.
    ::testing::AssertionResult BoardsAgree(std::string* tree) {
        std::vector<Game*> boards;
        for (Player& player : players)
            if (player.game->Scene() == 3) boards.push_back(player.game.get());
        if (boards.empty()) return ::testing::AssertionFailure() << "no board left";
        const bool agreed = boards[0]->WaitFor([&] {
            for (Game* board : boards) board->Send("frame");
            const std::string first = boards[0]->MatchTree();
            return std::all_of(boards.begin(), boards.end(), [&](Game* board) { return board->MatchTree() == first; });
        });
        *tree = boards[0]->MatchTree();
        if (agreed) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "the boards differ:";
        for (Game* board : boards) failure << "\n" << board->MatchTree();
        return failure;
    }

    // Plays steps until `done` holds for the agreed board, checking the boards after each step.
    // Returns the distinct board states seen, in order.
    std::vector<std::string> PlayUntil(const std::function<bool(const std::string&)>& done, int steps,
                                       const std::set<const Player*>& held = {}, const std::set<const Player*>& rollOnly = {}) {
        std::vector<std::string> states;
        Pacer pacer(*this);
        for (int step = 0; step < steps; ++step) {
            std::string tree;
            EXPECT_TRUE(BoardsAgree(&tree)) << "after step " << step;
            if (states.empty() || states.back() != tree) states.push_back(tree);
            if (done(tree) || ::testing::Test::HasFailure()) break;
            PlayStep(held, rollOnly);
            EXPECT_TRUE(pacer.Paced()) << "after step " << step;
        }
        return states;
    }

    // What the players can see change: the boards, the dice shown and their faces, the dice
    // history and what each may tap. Timer texts are left out, since they change with the clock
    // alone; the rest changes with the servers' events (and briefly while a dice rolls).
    std::string Signature() {
        std::string seen;
        for (Player& player : players) {
            Game& game = *player.game;
            seen += std::to_string(game.Scene()) + game.MatchTree();
            for (int corner = 0; corner < 4; ++corner) {
                const std::string panel = "Panel" + std::to_string(corner);
                seen += "|" + std::string(game.Visible(panel + "/Dice") ? "D" : "-") + game.DiceFace(panel);
                for (int i = 0; i < 3; ++i) {
                    const std::string slot = panel + "/imgDiceHistory" + std::to_string(i);
                    if (game.Visible(slot)) seen += game.Sprite(slot);
                }
            }
            seen += game.Tappable("Panel0/Dice") ? "R" : "-";
            for (int k = 0; k < 4; ++k) seen += game.Tappable("Token0_" + std::to_string(k)) ? "T" : "-";
            for (int i = 0; i < 3; ++i) seen += game.Tappable("ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i)) ? "V" : "-";
        }
        return seen;
    }

    // Keeps the games' clocks from running ahead of the servers. After a few steps in which
    // nothing changed, the games wait for the servers: the clocks then move on in small steps
    // (the games' own short delays, such as the half second before an automatic move) for at
    // most 10 s more, and after that only frames run, until something changes, however long the
    // machine takes. So no more than 13 s of game time pass without news from the servers, and a
    // slow answer cannot run a 30 s turn timer out and change the match.
    class Pacer {
    public:
        explicit Pacer(OnlineMatchEndToEndTest& test) : test_(test), last_(test.Signature()) {}
        ::testing::AssertionResult Paced() {
            std::string now = test_.Signature();
            if (now != last_) {
                last_ = std::move(now);
                idle_ = 0;
                return ::testing::AssertionSuccess();
            }
            if (++idle_ < kIdleSteps) return ::testing::AssertionSuccess();
            idle_ = 0;
            double waited = 0;
            const bool moved = test_.players[0].game->WaitFor([&] {
                const bool advance = waited < kMostWaitSeconds;
                for (Player& player : test_.players) player.game->Send(advance ? "advance 0.05" : "frame");
                if (advance) waited += 0.05;
                now = test_.Signature();
                return now != last_;
            });
            last_ = std::move(now);
            if (moved) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the match stalled:\n" << last_;
        }

    private:
        static constexpr int kIdleSteps = 6;  // of 0.5 s each
        static constexpr double kMostWaitSeconds = 10;
        OnlineMatchEndToEndTest& test_;
        std::string last_;
        int idle_ = 0;
    };

    // The panel of server seat `seat` on `viewer`'s screen.
    static std::string PanelOf(const Player& viewer, int seat) { return "Panel" + std::to_string(((seat - viewer.seat) % 4 + 4) % 4); }
    bool AnyTokenTappable(Game& game) {
        for (int k = 0; k < 4; ++k)
            if (game.Tappable("Token0_" + std::to_string(k))) return true;
        return false;
    }

    bool Toasted(Game& game, const std::string& text) {
        bool seen = false;
        for (const json& event : game.Events()) seen |= event.value("kind", "") == "toast" && event.value("detail", "") == text;
        return seen;
    }

    void ExpectMoneyConserved() {
        const json money = Helper("money");
        EXPECT_TRUE(money.value("conserved", false)) << money.dump();
    }

    std::vector<Player> players;
    std::string room;
};

// The dice of a two-player match that seat 0 wins: each of its tokens enters with a 1, walks ten
// fives, a four and a two to the finish (the finish earns the roll that enters the next token),
// while seat 2 rolls a 2 each turn, which never lets a token out.
std::vector<int> TwoPlayerDice() {
    std::vector<int> dice;
    for (int token = 0; token < 4; ++token) {
        dice.insert(dice.end(), {1, 2});
        for (int i = 0; i < 10; ++i) dice.insert(dice.end(), {5, 2});
        dice.insert(dice.end(), {4, 2, 2});
    }
    return dice;
}

}  // namespace

TEST_F(OnlineMatchEndToEndTest, TwoPlayersPlayAWholeMatchToTheResultsAndTheWinningsReachTheWallet) {
    ASSERT_NO_FATAL_FAILURE(SeatEveryone(2, TwoPlayerDice()));
    Player& winner = AtSeat(0);
    Player& loser = AtSeat(2);

    const auto states = PlayUntil([](const std::string& tree) { return SeatLine(tree, 0) == "0: 56 56 56 56"; }, 400);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(SeatLine(states.back(), 0), "0: 56 56 56 56");
    EXPECT_EQ(SeatLine(states.back(), 2), "2: -1 -1 -1 -1");
    // 4 entries and 12 walks a token, each seen alike on both boards.
    EXPECT_EQ(states.size(), 1u + 4 * 13) << "every move was seen on both boards";

    for (Player* player : {&winner, &loser}) {
        ASSERT_TRUE(player->game->WaitAdvancing([&] { return player->game->Visible("WinUI") || player->game->Visible("LossUI"); }))
            << player->name << " sees the results";
    }
    Game& won = *winner.game;
    EXPECT_TRUE(won.Visible("WinUI"));
    EXPECT_EQ(won.Text("txtwinuserrank"), "You are Winner");
    EXPECT_EQ(won.Text("txtwinuseramount"), "You are a winner of 40 credits");
    EXPECT_EQ(won.Text("txtwinroomcode"), "Room Code : " + room);
    EXPECT_TRUE(won.Visible("Panel0/LeftImage") && won.Sprite("Panel0/LeftImage") == "board/winner_1")
        << won.Sprite("Panel0/LeftImage");
    // Scripted rolls are not taken from the committed seed, so the screen must not vouch for them.
    const std::string verdict = won.Text("WinUI/Card/txtDiceVerdict");
    EXPECT_FALSE(verdict.empty());
    EXPECT_NE(verdict, "Dice verified");

    Game& lost = *loser.game;
    EXPECT_TRUE(lost.Visible("LossUI"));
    EXPECT_FALSE(lost.Visible("WinUI"));
    lost.Send("advance 1");
    Shot(lost, "online_loss.png");
    EXPECT_EQ(lost.Text("txtlossroomcode"), "Room Code : " + room);
    // Two players: row 0 the winner, row 3 the local user with the second entry's amount.
    EXPECT_TRUE(lost.Visible("LossUI/Card/Row0"));
    EXPECT_EQ(lost.Text("LossUI/Card/Row0/txtName"), winner.name);
    EXPECT_EQ(lost.Text("LossUI/Card/Row0/txtWinamount"), "40");
    EXPECT_FALSE(lost.Visible("LossUI/Card/Row1"));
    EXPECT_FALSE(lost.Visible("LossUI/Card/Row2"));
    EXPECT_EQ(lost.Text("LossUI/Card/Row3/txtName"), loser.name);
    EXPECT_EQ(lost.Text("LossUI/Card/Row3/txtWinamount"), "0");

    const json paid = Helper("balance " + winner.mobile);
    EXPECT_EQ(paid.value("main", -1.0), 80);
    EXPECT_EQ(paid.value("win", -1.0), 40);
    const json charged = Helper("balance " + loser.mobile);
    EXPECT_EQ(charged.value("main", -1.0), 80);
    EXPECT_EQ(charged.value("win", -1.0), 0);
    ExpectMoneyConserved();

    // Home: the title screen again, whose wallet shows the winnings.
    ASSERT_TRUE(won.Ok("tap WinUI/Card/btnHome"));
    ASSERT_TRUE(won.WaitFor([&] { return won.Scene() == 1; }));
    won.Send("advance 3");
    ASSERT_TRUE(won.WaitFor([&] { return won.Prefs().value("WINAMOUNT", 0.0) == 40; })) << won.Prefs().dump();
    EXPECT_TRUE(won.WaitFor([&] { return won.Text("txtWallet") == "120"; })) << "both balances together: " << won.Text("txtWallet");
    for (Player& player : players) player.game->Send("quit");
}

// A match on the table's own seeded dice, played out by each side tapping its first choice: both
// screens check every roll against the seed the server revealed, and vouch for them.
TEST_F(OnlineMatchEndToEndTest, AMatchOnSeededDiceEndsWithTheDiceVerifiedOnBothScreens) {
    Helper("seed " + std::string(64, 'a'));
    ASSERT_NO_FATAL_FAILURE(SeatEveryone(2, {}));
    auto over = [&](const std::string&) {
        return std::all_of(players.begin(), players.end(), [](Player& player) {
            return player.game->Visible("WinUI") || player.game->Visible("LossUI");
        });
    };
    const auto states = PlayUntil(over, 5000);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(over("")) << states.back();
    int winners = 0;
    for (Player& player : players) {
        Game& game = *player.game;
        const bool won = game.Visible("WinUI");
        winners += won;
        EXPECT_EQ(game.Text(won ? "WinUI/Card/txtDiceVerdict" : "LossUI/Card/txtDiceVerdict"), "Dice verified") << player.name;
    }
    EXPECT_EQ(winners, 1);
    ExpectMoneyConserved();
    std::vector<std::string> liveBoards;
    for (Player& player : players) liveBoards.push_back(player.game->MatchTree());
    for (Player& player : players) player.game->Send("quit");

    // Each player's board keeps the match's log; played back, it ends where the live board did,
    // at the same results, with the dice verified again.
    for (std::size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(players[i].name);
        const std::filesystem::path log = folder / players[i].name / "last-match.log";
        ASSERT_TRUE(std::filesystem::exists(log));
        tolvani::testing::LineProcess replay(TOLVANI_EXECUTABLE, {"--headless", "--data-dir", (folder / "replay").string(),
                                                                   "--replay", log.string()});
        const nlohmann::json report = replay.ReadJson(120).value("replay", nlohmann::json::object());
        EXPECT_EQ(report.value("failure", std::string("no report")), "");
        EXPECT_TRUE(report.value("finished", false));
        ASSERT_NE(liveBoards[i], "");
        EXPECT_EQ(report.value("board", std::string()), liveBoards[i]);
        EXPECT_TRUE(report.value("verified", false)) << report.value("verdict", std::string());
        EXPECT_NE(report.value("results", std::string()), "");
    }
}

TEST_F(OnlineMatchEndToEndTest, APlayerWhoLeavesTheWaitingRoomIsBackInTheLobbyWithTheFeeRefunded) {
    ASSERT_NO_FATAL_FAILURE(SignInPlayers(2));
    ASSERT_NO_FATAL_FAILURE(OpenRoom(3));
    Game& creator = *players[0].game;
    Game& leaver = *players[1].game;
    ASSERT_NO_FATAL_FAILURE(JoinRoom(leaver));
    auto cardShows = [&](const std::string& name) {
        for (int corner = 0; corner < 4; ++corner)
            if (creator.Text("joinProfile" + std::to_string(corner) + "/txtname") == name) return true;
        return false;
    };
    ASSERT_TRUE(creator.WaitFor([&] { return cardShows(players[1].name); })) << "the waiting room shows who came";
    EXPECT_EQ(Helper("balance " + players[1].mobile).value("main", -1.0), 80) << "the fee is held";
    creator.Events();

    ASSERT_TRUE(leaver.Ok("tap JoinWaitScreen/Card/btnLeave"));
    ASSERT_TRUE(leaver.WaitFor([&] { return leaver.Scene() == 1; })) << "back to the title screen";
    ASSERT_TRUE(creator.WaitFor([&] { return Toasted(creator, players[1].name + " Left the game"); }));
    EXPECT_FALSE(cardShows(players[1].name)) << "the card is emptied";
    EXPECT_TRUE(creator.Visible("JoinWaitScreen")) << "the creator still waits";
    EXPECT_EQ(creator.Scene(), 3);
    ASSERT_TRUE(leaver.WaitFor([&] { return Helper("balance " + players[1].mobile).value("main", -1.0) == 100; }))
        << "the fee comes back";
    ExpectMoneyConserved();
    for (Player& player : players) player.game->Send("quit");
}

TEST_F(OnlineMatchEndToEndTest, ATableThatNeverFillsIsLeftWhenTheWaitRunsOut) {
    ASSERT_NO_FATAL_FAILURE(SignInPlayers(1));
    ASSERT_NO_FATAL_FAILURE(OpenRoom(2));
    Game& game = *players[0].game;
    // The countdown shows the server's wait (20 s in test mode) as minutes and seconds.
    game.Send("advance 1");
    EXPECT_EQ(game.Text("txtWaitJoinTime"), "00:20");
    game.Send("advance 10");
    EXPECT_EQ(game.Text("txtWaitJoinTime"), "00:10");
    game.Events();
    game.Send("advance 10");
    ASSERT_TRUE(game.WaitFor([&] { return game.Scene() == 1; })) << "the table is left";
    EXPECT_TRUE(game.Loaded(1));
    ASSERT_TRUE(game.WaitFor([&] { return Helper("balance " + players[0].mobile).value("main", -1.0) == 100; }))
        << "leaving before the start refunds the fee";
    ExpectMoneyConserved();
    game.Send("quit");
}

// The server gives up on a table first when its own wait is the shorter: "startGameAbort".
class ShortWaitEndToEndTest : public OnlineMatchEndToEndTest {
protected:
    ShortWaitEndToEndTest() { standInArguments = {"--wait-seconds", "3"}; }
};

TEST_F(ShortWaitEndToEndTest, ATableTheServerAbortsReturnsToTheLobby) {
    ASSERT_NO_FATAL_FAILURE(SignInPlayers(1));
    ASSERT_NO_FATAL_FAILURE(OpenRoom(2));
    Game& game = *players[0].game;
    game.Events();
    // The game's own countdown does not move meanwhile: only frames run until the server aborts.
    ASSERT_TRUE(game.WaitFor([&] { return game.Scene() == 1; }, 20)) << "the abort returns to the title screen";
    bool toasted = false;
    for (const json& event : game.Events()) toasted |= event.value("detail", "") == "Somthing Went wrong.";
    EXPECT_TRUE(toasted);
    ASSERT_TRUE(game.WaitFor([&] { return Helper("balance " + players[0].mobile).value("main", -1.0) == 100; }))
        << "the abort refunds the fee";
    ExpectMoneyConserved();
    game.Send("quit");
}

// Four players. Seat 0 enters with a 1 and walks fives to its path index 15 while seat 1 enters
// and steps to its index 2, the same cell of the ring: seat 0 captures it and earns a bonus roll,
// rolls a six (another roll) and a two, and lets that move phase run out, so that its game moves
// a token by itself and the server takes a life. Then seats 1 to 3 miss every turn (the server's
// phase expiry) until none has a life left, and seat 0, the last one playing, takes the pot.
TEST_F(OnlineMatchEndToEndTest, FourPlayersCaptureTakeBonusRollsTimeOutRunOutOfLivesAndFinish) {
    const std::vector<int> dice = {1, 2, 2, 2, 5, 1, 2, 2, 5, 2, 2, 2, 5, 6, 2, 3, 4};
    ASSERT_NO_FATAL_FAILURE(SeatEveryone(4, dice));
    Player& first = AtSeat(0);
    Player& second = AtSeat(1);
    const std::set<const Player*> firstOnlyRolls{&first};

    // Up to the capture and the bonus rolls; seat 0's moves so far were all its game's own.
    auto states = PlayUntil([&](const std::string&) { return AnyTokenTappable(*first.game); }, 200, {}, firstOnlyRolls);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(AnyTokenTappable(*first.game)) << states.back();
    const auto captured = std::find_if(states.begin(), states.end(), [](const std::string& tree) { return SeatLine(tree, 1) == "1: 2 -1 -1 -1"; });
    ASSERT_NE(captured, states.end()) << "seat 1 stood on its index 2";
    // The boards may agree on the move before the kill arrives; the kill follows in any case.
    EXPECT_EQ(SeatLine(states.back(), 0), "0: 15 -1 -1 -1") << "seat 0 moved onto it";
    EXPECT_EQ(SeatLine(states.back(), 1), "1: -1 -1 -1 -1") << "and sent it home";
    EXPECT_EQ(first.game->Sprite("Panel0/imgDiceHistory0"), "6") << "the capture's bonus roll, then the six's";
    EXPECT_EQ(first.game->Sprite("Panel0/imgDiceHistory1"), "2");
    Shot(*first.game, "online_capture.png");
    if (std::getenv("TOLVANI_SCREENSHOT_DIR")) {
        // The six and the two queued: the token on the path opens the value panel (the phase
        // then runs out as below, and the panel closes with it).
        for (int k = 0; k < 4; ++k)
            if (first.game->Tappable("Token0_" + std::to_string(k)) && SeatLine(states.back(), 0).find(" 15") != std::string::npos) {
                first.game->Send("tap Token0_" + std::to_string(k));
                first.game->Send("advance 0.1");
                Shot(*first.game, "online_value_panel.png");
                break;
            }
    }

    // Seat 0 lets its move phase run out: its game moves by 6 on its own and loses a life for it.
    const std::string before = states.back();
    first.game->Send("advance 31.5");
    std::string after;
    ASSERT_TRUE(first.game->WaitFor([&] {
        EXPECT_TRUE(BoardsAgree(&after));
        return after != before;
    })) << "the automatic move reaches every board";
    const std::string moved = SeatLine(after, 0);
    EXPECT_TRUE(moved == "0: 21 -1 -1 -1" || moved == "0: 15 0 -1 -1" || moved == "0: 15 -1 0 -1" || moved == "0: 15 -1 -1 0")
        << moved;
    for (Player& player : players)
        EXPECT_TRUE(player.game->WaitFor([&] { return player.game->Lives(PanelOf(player, 0)) == 2; }))
            << player.name << " sees seat 0 lose a life";
    Shot(*first.game, "online_timeout.png");

    // Seats 1 to 3 miss every phase until they are out; seat 0 plays its turns in between.
    const std::set<const Player*> others{&second, &AtSeat(2), &AtSeat(3)};
    int expired = 0;
    std::array<int, 4> misses{};
    Pacer pacer(*this);
    for (int step = 0; step < 300 && !first.game->Visible("WinUI") && !HasFailure(); ++step) {
        std::string tree;
        EXPECT_TRUE(BoardsAgree(&tree)) << "after step " << step;
        bool missed = false;
        for (const Player* other : others) {
            Game& game = *other->game;
            if (game.Scene() != 3 || !game.Tappable("Panel0/Dice")) continue;
            Helper("expire " + room);
            ++expired;
            missed = true;
            EXPECT_TRUE(game.WaitFor([&] { return !game.Tappable("Panel0/Dice"); }));
            // Each miss shows on the other boards as one life less, until the seat is out.
            const int left = 3 - ++misses[other->seat];
            const std::string panel = PanelOf(first, other->seat);
            if (left > 0) {
                EXPECT_TRUE(first.game->WaitFor([&] { return first.game->Lives(panel) == left; }))
                    << other->name << " has " << left << " lives, shown " << first.game->Lives(panel);
            }
        }
        if (missed) continue;
        PlayStep(others);
        EXPECT_TRUE(pacer.Paced()) << "after step " << step;
    }
    EXPECT_EQ(expired, 9) << "three lives each";
    for (const Player* other : others) {
        Game& game = *other->game;
        EXPECT_TRUE(game.WaitFor([&] { return game.Scene() == 1; })) << other->name << " is out";
        EXPECT_TRUE(Toasted(game, "You loss your all life")) << other->name;
    }

    Game& won = *first.game;
    for (const Player* other : others) {
        EXPECT_FALSE(won.Visible(PanelOf(first, other->seat))) << "the seat of " << other->name << " is emptied";
        EXPECT_EQ(won.Sprite(PanelOf(first, other->seat) + "/LeftImage"), "board/left_badge");
    }
    ASSERT_TRUE(won.WaitAdvancing([&] { return won.Visible("WinUI"); }));
    won.Send("advance 1");
    Shot(won, "online_results.png");
    EXPECT_EQ(won.Text("txtwinuserrank"), "1st Winner");
    EXPECT_EQ(won.Text("txtwinuseramount"), "You are a winner of 80 credits") << "the places no one reached go to the first";
    const json paid = Helper("balance " + first.mobile);
    EXPECT_EQ(paid.value("main", -1.0), 80);
    EXPECT_EQ(paid.value("win", -1.0), 80);
    for (const Player* other : others) {
        const json charged = Helper("balance " + other->mobile);
        EXPECT_EQ(charged.value("main", -1.0), 80) << other->name;
        EXPECT_EQ(charged.value("win", -1.0), 0) << other->name;
    }
    ExpectMoneyConserved();
    for (Player& player : players) player.game->Send("quit");
}
