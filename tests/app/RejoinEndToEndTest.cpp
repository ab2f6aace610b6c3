// Staying in an online match through the game's own --headless program, against the real
// stand-in servers (test mode, free loopback ports): a trip to the background mid-turn, a cut
// connection (a proxy of the test's own drops it, as a lost network would), and a restart of the
// program on the same data folder. Each time the player must come back to the board the other
// player sees, and play on.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/app/LineProcess.h"
#include "tests/app/StandInGames.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tolvani::testing::LineProcess;

namespace {

using tolvani::testing::SourceDir;

// The shared game driver, with this test's view of the board and its way of playing.
class Game : public tolvani::testing::Game {
public:
    using tolvani::testing::Game::Game;

    std::string Board() { return MatchTree(); }
    bool Toasted(const std::string& text) {
        bool seen = false;
        for (const json& event : Events()) seen |= event.value("kind", "") == "toast" && event.value("detail", "") == text;
        return seen;
    }
    // This test's waits are shorter than the shared default.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 20, const std::string& step = "frame") {
        return tolvani::testing::Game::WaitFor(condition, seconds, step);
    }
    // One step of play: roll when offered, tap the first tappable token and value.
    void PlayStep() {
        if (Tappable("Panel0/Dice")) Send("tap Panel0/Dice");
        for (int k = 0; k < 4; ++k)
            if (Tappable("Token0_" + std::to_string(k))) {
                Send("tap Token0_" + std::to_string(k));
                break;
            }
        for (int i = 0; i < 3; ++i)
            if (Tappable("ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i))) {
                Send("tap ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i));
                break;
            }
        Send("advance 0.5");
    }
};

class RejoinEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tolvani-rejoin-e2e-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        standIn = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/stand_in_servers.js"});
        servers = standIn->ReadJson(30);
        ASSERT_TRUE(servers.is_object() && servers.contains("api")) << "the stand-in servers did not start: " << servers.dump();
        // Every turn rolls a 6 and then a 1, so each turn moves and then passes, and a token can
        // still land exactly on the finish.
        std::string script = "6,1";
        for (int i = 0; i < 300; ++i) script += ",6,1";
        Helper("dice * " + script);
    }
    void TearDown() override {
        if (proxy) proxy->Send("quit", 2);
        proxy.reset();
        if (standIn) standIn->Send("quit", 5);
        standIn.reset();
        fs::remove_all(folder);
    }

    json Helper(const std::string& command) {
        json reply = standIn->Send(command);
        EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command << ": " << reply.dump();
        return reply;
    }
    // The match server's address through a proxy of this test, which can cut the connection.
    std::string ProxiedSocketUrl() {
        const std::string socket = servers["socket"];
        const auto colon = socket.rfind(':');
        const std::string port = socket.substr(colon + 1, socket.find('/', colon) - colon - 1);
        proxy = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/cut_proxy.js", port});
        const json opened = proxy->ReadJson(10);
        EXPECT_TRUE(opened.is_object() && opened.contains("port")) << opened.dump();
        return "ws://127.0.0.1:" + std::to_string(opened.value("port", 0)) + "/socket.io/?EIO=4&transport=websocket";
    }
    std::unique_ptr<Game> StartGame(const std::string& name, const std::string& socketUrl = "") {
        auto game = std::make_unique<Game>(folder / name, servers, socketUrl.empty() ? servers["socket"].get<std::string>() : socketUrl);
        game->Send("advance 3");
        EXPECT_TRUE(game->WaitFor([&] { return game->Scene() == 1 && !game->HudShown(); })) << "the title screen settles";
        return game;
    }
    void SignIn(Game& game, const std::string& mobile) {
        ASSERT_TRUE(game.Ok("tap TitleUI/btnLogin"));
        game.Send("advance 1");
        ASSERT_TRUE(game.Ok("type inploginPhone " + mobile));
        ASSERT_TRUE(game.Ok("tap LoginUI/Panel/btnLogin"));
        ASSERT_TRUE(game.WaitFor([&] { return !game.HudShown() && game.Visible("OtpUI"); }));
        const std::string otp = Helper("otp " + mobile + " login").value("otp", "");
        ASSERT_FALSE(otp.empty());
        game.Send("advance 1");
        ASSERT_TRUE(game.Ok("type inpOtp " + otp));
        ASSERT_TRUE(game.Ok("tap btnOtpOk"));
        ASSERT_TRUE(game.WaitFor([&] { return game.Send("prefs").value("prefs", json::object()).value("AUTH_KEY", "") == "***"; }));
        game.Send("advance 2.2");
        ASSERT_TRUE(game.WaitFor([&] { return !game.HudShown() && game.Visible("LobbyUI"); }));
    }
    // Two signed-in players at a started two-player private table; the creator's connection goes
    // through `creatorSocket` when given.
    void StartMatch(const std::string& creatorSocket = "") {
        Helper("user 9000000071 hema hema@tolvani.test");
        Helper("user 9000000072 ishan ishan@tolvani.test");
        Helper("deposit 9000000071 100");
        Helper("deposit 9000000072 100");
        creator = StartGame("hema", creatorSocket);
        SignIn(*creator, "9000000071");
        std::string code;
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::CreatePrivateRoom(*creator, code));

        joiner = StartGame("ishan");
        SignIn(*joiner, "9000000072");
        ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(*joiner, code));
        for (Game* game : {creator.get(), joiner.get()})
            // Seated (the join reply named the room) and past the waiting room: the board's
            // panels show before the join reply comes.
            ASSERT_TRUE(game->WaitFor([&] {
                return game->Scene() == 3 && !game->Text("txtroomcode").empty() && !game->Visible("JoinWaitScreen") &&
                       game->Visible("Panel0");
            }))
                << "the game starts on both boards";
    }
    // Plays `steps` steps on both boards, checking that they agree after each.
    void PlayOn(int steps) {
        for (int step = 0; step < steps; ++step) {
            creator->PlayStep();
            joiner->PlayStep();
            ASSERT_TRUE(BoardsAgree()) << "after step " << step << ":\n" << creator->Board() << "vs\n" << joiner->Board();
        }
    }
    bool BoardsAgree() {
        return creator->WaitFor([&] {
            joiner->Send("frame");
            return creator->Board() == joiner->Board();
        }, 5);
    }
    // Whose dice is offered: plays on until one player is in his roll phase. The server answers
    // in real time while the games' clocks race, so each step also gives its replies a moment of
    // wall time to arrive before the step counts as spent.
    Game* Roller() {
        const auto offered = [&] { return creator->Tappable("Panel0/Dice") || joiner->Tappable("Panel0/Dice"); };
        for (int step = 0; step < 20 && !offered(); ++step) {
            PlayOn(1);
            creator->WaitFor([&] {
                joiner->Send("frame");
                return offered();
            }, 0.25);
        }
        if (creator->Tappable("Panel0/Dice")) return creator.get();
        if (joiner->Tappable("Panel0/Dice")) return joiner.get();
        return nullptr;
    }
    // The joiner plays his turn while the creator is cut off, until the turn passes to the creator.
    void PlayJoinerUntilTheCreatorsTurn() {
        const auto passed = [&] { return joiner->Visible("Panel2/Dice"); };
        for (int step = 0; step < 12 && !passed(); ++step) {
            joiner->PlayStep();
            joiner->WaitFor(passed, 0.25);
        }
    }

    fs::path folder;
    std::unique_ptr<LineProcess> standIn;
    std::unique_ptr<LineProcess> proxy;
    json servers;
    std::unique_ptr<Game> creator;
    std::unique_ptr<Game> joiner;
};

TEST_F(RejoinEndToEndTest, TwentySecondsInTheBackgroundMidTurnComeBackToTheSameBoard) {
    StartMatch();
    PlayOn(3);
    Game* roller = Roller();
    ASSERT_NE(roller, nullptr);
    const std::string before = roller->Board();
    ASSERT_TRUE(roller->Ok("pause on"));
    ASSERT_TRUE(roller->Ok("advance 20"));
    ASSERT_TRUE(roller->Ok("pause off"));
    EXPECT_TRUE(roller->HudShown());
    EXPECT_EQ(roller->Text("HudMessage"), "Loading");
    // The rejoin reply restores the board and hides the indicator 2 s later.
    ASSERT_TRUE(roller->WaitFor([&] { return !roller->HudShown(); }, 20, "advance 0.1")) << roller->Text("HudMessage");
    EXPECT_TRUE(roller->Tappable("Panel0/Dice")) << "the roll phase is back";
    EXPECT_EQ(roller->Scene(), 3);
    EXPECT_EQ(roller->Board(), before);
    ASSERT_TRUE(BoardsAgree());
    PlayOn(4);
}

TEST_F(RejoinEndToEndTest, ACutConnectionRejoinsAndTheMatchFinishesWithBothAgreeing) {
    StartMatch(ProxiedSocketUrl());
    // The creator plays the first turn; the joiner's turn comes next.
    for (int step = 0; step < 20 && !joiner->Tappable("Panel0/Dice"); ++step) PlayOn(1);
    ASSERT_TRUE(joiner->Tappable("Panel0/Dice"));
    creator->Send("events");
    ASSERT_EQ(proxy->Send("cut").value("ok", false), true);
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Toasted("Something went wrong please check your internet"); }))
        << "the drop is noticed";
    // The joiner plays his whole turn while the creator is cut off, so only the rejoin can bring
    // the creator's board and his roll phase back.
    const std::string beforeCut = creator->Board();
    PlayJoinerUntilTheCreatorsTurn();
    ASSERT_TRUE(joiner->Visible("Panel2/Dice")) << "the turn passed to the creator";
    ASSERT_NE(joiner->Board(), beforeCut) << "the joiner moved while the creator was cut off";
    EXPECT_EQ(creator->Board(), beforeCut);
    ASSERT_EQ(proxy->Send("restore").value("ok", false), true);
    // The client's own reconnection runs on its clock; then "join" and "join_previous".
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Tappable("Panel0/Dice"); }, 30, "advance 0.5"))
        << "the creator's roll phase comes back from the snapshot";
    EXPECT_EQ(creator->Board(), joiner->Board());
    EXPECT_EQ(creator->Scene(), 3);
    PlayOn(3);

    // Played to the end: one board shows the win, the other the loss, and the server paid the
    // winner the pot.
    bool over = false;
    for (int step = 0; step < 800 && !over; ++step) {
        creator->PlayStep();
        joiner->PlayStep();
        over = (creator->Visible("WinUI") || creator->Visible("LossUI")) && (joiner->Visible("WinUI") || joiner->Visible("LossUI"));
    }
    ASSERT_TRUE(over) << "the match did not end:\n" << creator->Board() << "vs\n" << joiner->Board();
    EXPECT_EQ(creator->Board(), joiner->Board()) << "both boards end the same";
    const bool creatorWon = creator->Visible("WinUI");
    EXPECT_NE(creatorWon, joiner->Visible("WinUI")) << "one winner";
    EXPECT_EQ(creator->Visible("LossUI"), !creatorWon);
    EXPECT_EQ(Helper("balance 9000000071").value("win", -1.0), creatorWon ? 40.0 : 0.0);
    EXPECT_EQ(Helper("balance 9000000072").value("win", -1.0), creatorWon ? 0.0 : 40.0);
}

// The same cut made by a firewall rule: the whole test runs again inside a user and network
// namespace of its own (`unshare -rn`), where it may change the rules, and nft blocks the port the
// creator's connection goes through.
TEST_F(RejoinEndToEndTest, APortBlockedByAFirewallRuleRejoinsWhenTheRuleGoes) {
    const char* inside = std::getenv("TOLVANI_REJOIN_NETNS");
    if (!inside) {
        if (std::system("unshare -rn sh -c 'ip link set lo up && nft list ruleset' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no network namespace with nft here (needs unshare -rn, iproute2 and nftables)";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string command = "TOLVANI_REJOIN_NETNS=1 unshare -rn sh -c 'ip link set lo up && exec \"$0\" "
                                    "--gtest_filter=RejoinEndToEndTest.APortBlockedByAFirewallRuleRejoinsWhenTheRuleGoes' " + self;
        EXPECT_EQ(std::system(command.c_str()), 0) << "the test inside the namespace failed (its output is above)";
        return;
    }
    const std::string socketUrl = ProxiedSocketUrl();
    const std::string port = socketUrl.substr(socketUrl.rfind(':') + 1, socketUrl.find('/', socketUrl.rfind(':')) - socketUrl.rfind(':') - 1);
    StartMatch(socketUrl);
    for (int step = 0; step < 20 && !joiner->Tappable("Panel0/Dice"); ++step) PlayOn(1);
    ASSERT_TRUE(joiner->Tappable("Panel0/Dice"));
    creator->Send("events");
    const std::string block = "nft add table inet tolvani_cut && "
                              "nft add chain inet tolvani_cut output '{ type filter hook output priority 0; }' && "
                              "nft add rule inet tolvani_cut output tcp dport " + port + " reject with tcp reset && "
                              "nft add rule inet tolvani_cut output tcp sport " + port + " reject with tcp reset";
    ASSERT_EQ(std::system(block.c_str()), 0);
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Toasted("Something went wrong please check your internet"); }, 30,
                                 "advance 0.5"))
        << "the drop is noticed";
    const std::string beforeCut = creator->Board();
    PlayJoinerUntilTheCreatorsTurn();
    ASSERT_NE(joiner->Board(), beforeCut) << "the joiner moved while the creator was cut off";
    ASSERT_EQ(std::system("nft delete table inet tolvani_cut"), 0);
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Tappable("Panel0/Dice"); }, 30, "advance 0.5"))
        << "the creator's roll phase comes back from the snapshot";
    EXPECT_EQ(creator->Board(), joiner->Board());
    PlayOn(3);
}

TEST_F(RejoinEndToEndTest, ARestartOnTheSameDataFolderRejoinsFromTheLobby) {
    StartMatch();
    PlayOn(3);
    const std::string board = joiner->Board();
    creator->Send("quit");
    creator.reset();
    creator = std::make_unique<Game>(folder / "hema", servers, servers["socket"].get<std::string>());
    // The automatic sign-in finds the user seated and the title screen loads the online board.
    ASSERT_TRUE(creator->WaitFor([&] { return creator->Scene() == 3 && !creator->HudShown() && creator->Visible("Panel0"); }, 30,
                                 "advance 0.5"));
    EXPECT_EQ(creator->Text("Panel0/txtPlayerName"), "hema");
    EXPECT_EQ(creator->Text("Panel2/txtPlayerName"), "ishan");
    EXPECT_FALSE(creator->Visible("JoinfaliedUI"));
    // The restarted program knows the room is private only from the snapshot.
    EXPECT_TRUE(creator->Visible("muteButton")) << "the private room's voice comes back";
    ASSERT_TRUE(BoardsAgree()) << "restored " << creator->Board() << "joiner " << board;
    PlayOn(3);
}

}  // namespace
