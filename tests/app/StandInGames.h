#pragma once
// Game programs (--headless, each on a data folder of its own) against the stand-in servers of
// tests/app/stand_in_servers.js, which the fixture starts in test mode on free loopback ports.
// Waits run frames without moving the game's clock until a condition holds, within a generous
// wall-clock limit: the servers answer in real time, the game's own timers move only when a test
// advances them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/LineProcess.h"

namespace tolvani::testing {

inline std::string SourceDir() {
    const char* dir = std::getenv("TOLVANI_SOURCE_DIR");
    return dir ? dir : ".";
}

// The game program on a data folder of its own, pointed at the stand-in servers.
class Game {
public:
    // `socketUrl` replaces the match server's address, e.g. with a proxy of the test's own;
    // `more` are further options of the program.
    Game(const std::filesystem::path& data, const nlohmann::json& servers, const std::string& socketUrl = "",
         const std::vector<std::string>& more = {})
        : process_(TOLVANI_EXECUTABLE, Arguments(data, servers, socketUrl, more)) {}

    nlohmann::json Send(const std::string& command) { return process_.Send(command); }
    bool Ok(const std::string& command) {
        const nlohmann::json reply = Send(command);
        EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command << ": " << reply.dump();
        return reply.is_object() && reply.value("ok", false);
    }
    nlohmann::json Tree(const std::string& path) {
        const nlohmann::json reply = Send("tree " + path);
        return reply.is_object() && reply.value("ok", false) ? reply["tree"] : nlohmann::json();
    }
    bool Visible(const std::string& path) {
        const nlohmann::json tree = Tree(path);
        return tree.is_object() && tree.value("visible", false);
    }
    // Shown and tappable.
    bool Tappable(const std::string& path) {
        const nlohmann::json tree = Tree(path);
        return tree.is_object() && tree.value("visible", false) && tree.value("interactable", false);
    }
    std::string Text(const std::string& path) {
        const nlohmann::json tree = Tree(path);
        return tree.is_object() ? tree.value("text", std::string()) : std::string();
    }
    std::string Sprite(const std::string& path) {
        const nlohmann::json tree = Tree(path);
        return tree.is_object() ? tree.value("sprite", std::string()) : std::string();
    }
    // The face a seat panel's dice shows, "1" to "6", or empty while it shows its default face or
    // a rolling picture.
    std::string DiceFace(const std::string& panel) {
        const std::string face = Sprite(panel + "/Dice");
        return face.size() == 1 && face[0] >= '1' && face[0] <= '6' ? face : std::string();
    }
    // The full hearts of a seat panel.
    int Lives(const std::string& panel) {
        int full = 0;
        for (int i = 0; i < 3; ++i) full += Sprite(panel + "/Health" + std::to_string(i)) == "board/heart_on";
        return full;
    }
    int Scene() { return Send("scene").value("scene", -1); }
    nlohmann::json Events() { return Send("events").value("events", nlohmann::json::array()); }
    // Whether the events since the last look include a load of that scene.
    bool Loaded(int scene) {
        bool loaded = false;
        for (const nlohmann::json& event : Events())
            loaded |= event.value("kind", "") == "scene" && event.value("detail", "") == std::to_string(scene);
        return loaded;
    }
    // After a start with a stored key: the automatic sign-in's reply shows the lobby, and the
    // registration 2 s later hides the indicator.
    bool SignedInAgain() {
        if (!WaitFor([&] { return Scene() == 1 && Visible("LobbyUI"); })) return false;
        Send("advance 2.2");
        return WaitFor([&] { return !HudShown(); });
    }
    nlohmann::json Prefs() { return Send("prefs").value("prefs", nlohmann::json::object()); }
    bool HudShown() { return Visible("OrvuHud/Hud"); }

    // On the online board, seated (the join reply named the room) and past the waiting room.
    bool MatchStarted() { return Scene() == 3 && !Text("txtroomcode").empty() && !Visible("JoinWaitScreen"); }
    // Where the board's model holds every token, one line per server seat.
    std::string MatchTree() { return Text("MatchTree"); }

    // Runs frames without moving the clock (or sends `step` instead, e.g. "advance 0.5") until the
    // condition holds or `seconds` of wall time pass.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 30, const std::string& step = "frame") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            Send(step);
            if (condition()) return true;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 2);  // let the servers' process run
        }
        return condition();
    }

    // As WaitFor, but each round also moves the clock on by `step` seconds, for what follows a
    // server's event after a delay of the game's own.
    bool WaitAdvancing(const std::function<bool()>& condition, double step = 0.1, double seconds = 30) {
        const std::string advance = "advance " + std::to_string(step);
        return WaitFor([&] {
            Send(advance);
            return condition();
        }, seconds);
    }

private:
    // With TOLVANI_E2E_STDERR set, the development log is on and goes where LineProcess puts it.
    static std::vector<std::string> Arguments(const std::filesystem::path& data, const nlohmann::json& servers,
                                              const std::string& socketUrl, const std::vector<std::string>& more) {
        std::vector<std::string> arguments{"--headless", "--data-dir", data.string(), "--api-url", servers["api"].get<std::string>(),
                                           "--socket-url", socketUrl.empty() ? servers["socket"].get<std::string>() : socketUrl, "--push-url",
                                           servers.value("push", std::string()), "--identity-url",
                                           servers.value("identity", std::string())};
        arguments.insert(arguments.end(), more.begin(), more.end());
        if (std::getenv("TOLVANI_E2E_STDERR")) arguments.push_back("--log");
        return arguments;
    }

    LineProcess process_;
};

// From the lobby, a signed-in player opens a private room of two at the first fee and waits in it;
// `code` gets the room's code. A template so that each test's own driver keeps its own waits.
template <class Player>
void CreatePrivateRoom(Player& creator, std::string& code) {
    ASSERT_TRUE(creator.Ok("tap btnPrivateRoom"));
    creator.Send("advance 1");
    ASSERT_TRUE(creator.Ok("tap PrivateRoomUI/Panel/btnCreate"));
    creator.Send("advance 1");
    ASSERT_TRUE(creator.Ok("choose dropdownCreatePlayer 0"));
    ASSERT_TRUE(creator.Ok("choose dropdownCreateAmount 0"));
    ASSERT_TRUE(creator.Ok("tap btnCreateRoom"));
    ASSERT_TRUE(creator.WaitFor([&] { return creator.Visible("CreatedRoomUI"); }));
    code = creator.Text("txtCreatedRoomCode");
    ASSERT_TRUE(creator.Ok("tap btnJoinCreatedRoom"));
    creator.Send("advance 2.5");
    ASSERT_TRUE(creator.WaitFor([&] { return creator.Visible("JoinWaitScreen"); })) << "the creator waits for a player";
}

// From the lobby, a signed-in player joins the private room of `code` and reaches the online board.
template <class Player>
void JoinPrivateRoom(Player& joiner, const std::string& code) {
    ASSERT_TRUE(joiner.Ok("tap btnPrivateRoom"));
    joiner.Send("advance 1");
    ASSERT_TRUE(joiner.Ok("tap PrivateRoomUI/Panel/btnJoin"));
    joiner.Send("advance 1");
    ASSERT_TRUE(joiner.Ok("type inpjoinroom " + code));
    ASSERT_TRUE(joiner.Ok("tap btnJoinRoom"));
    ASSERT_TRUE(joiner.WaitFor([&] { return joiner.Scene() == 3; }));
    joiner.Send("advance 2.5");
}

// Starts the stand-in servers for each test and signs games in through their login panels.
class StandInGamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("tolvani-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::string> arguments{SourceDir() + "/tests/app/stand_in_servers.js"};
        arguments.insert(arguments.end(), standInArguments.begin(), standInArguments.end());
        standIn = std::make_unique<LineProcess>("node", arguments);
        servers = standIn->ReadJson(30);
        ASSERT_TRUE(servers.is_object() && servers.contains("api")) << "the stand-in servers did not start: " << servers.dump();
    }
    void TearDown() override {
        if (standIn) standIn->Send("quit", 5);
        standIn.reset();
        std::filesystem::remove_all(folder);
    }

    nlohmann::json Helper(const std::string& command) {
        nlohmann::json reply = standIn->Send(command);
        EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command << ": " << reply.dump();
        return reply;
    }
    // With TOLVANI_SCREENSHOT_DIR set, a picture of the game's screen as `name` in that folder.
    void Shot(Game& game, const std::string& name) {
        if (const char* folder = std::getenv("TOLVANI_SCREENSHOT_DIR"))
            game.Send("screenshot " + (std::filesystem::path(folder) / name).string());
    }
    std::unique_ptr<Game> StartGame(const std::string& name) {
        auto game = std::make_unique<Game>(folder / name, servers);
        game->Send("advance 3");
        EXPECT_TRUE(game->WaitFor([&] { return game->Scene() == 1 && !game->HudShown(); })) << "the title screen settles";
        return game;
    }
    // Signs the game in through its login panel with the one-time password the server sent.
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
        ASSERT_TRUE(game.WaitFor([&] { return game.Prefs().value("AUTH_KEY", "") == "***"; }));
        // The registration on the match connection follows 2 s later and hides the indicator.
        game.Send("advance 2.2");
        ASSERT_TRUE(game.WaitFor([&] { return !game.HudShown() && game.Visible("LobbyUI"); }));
    }

    // Extra arguments of stand_in_servers.js, set before SetUp (such as "--wait-seconds", "2").
    std::vector<std::string> standInArguments;
    std::filesystem::path folder;
    std::unique_ptr<LineProcess> standIn;
    nlohmann::json servers;
};

}  // namespace tolvani::testing
