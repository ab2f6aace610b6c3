// Voice chat through the game's own --headless program: two players meet in a private room
// against the stand-in servers (started by the test on free loopback ports); a tone fed into one
// game's recording microphone comes out of the other game's voice stream, and the mute button
// stops it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "engine/WavFile.h"
#include "tests/app/LineProcess.h"
#include "tests/app/StandInGames.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tolvani::testing::LineProcess;

namespace {

using tolvani::testing::SourceDir;

// poll ignores an entry whose descriptor is negative, so nothing can wake it early and it sleeps
// for the whole timeout.
void Pause(int milliseconds) {
    pollfd none{-1, 0, 0};
    poll(&none, 0, milliseconds);
}

// The shared game driver, pointed at the test's voice relay too.
class Game : public tolvani::testing::Game {
public:
    // On a const json, operator[] needs the key to exist. SetUp asserts that "voice" is there
    // before any test body builds a Game.
    Game(const fs::path& data, const json& servers)
        : tolvani::testing::Game(data, servers, "", {"--voice-url", servers["voice"].get<std::string>()}) {}

    // The voice stream of one speaker, or null.
    json Stream(const std::string& name, double hz) {
        // The frequency goes out as a whole number, so 440.7 would be asked for as 440. value()
        // returns a copy of the list, which the loop keeps alive after the reply itself is gone. A
        // reply without "streams" gives an empty list and so a null result.
        for (const json& stream : Send("streams " + std::to_string(static_cast<int>(hz))).value("streams", json::array()))
            if (stream.value("name", "") == name) return stream;
        // The null pointer becomes a json null, which callers tell from a found stream with
        // is_object().
        return nullptr;
    }
    // This test's waits are shorter than the shared default.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 20) { return tolvani::testing::Game::WaitFor(condition, seconds); }
};

// Each test gets its own server process and data folder. The servers choose their ports, so their
// addresses are known only from the JSON they print, and every Game is built from that.
class VoiceChatEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders. The folder is still cleared first, since ids are reused and a stopped run may
        // have left one behind.
        folder = fs::temp_directory_path() / ("tolvani-voice-e2e-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        standIn = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/stand_in_servers.js"});
        servers = standIn->ReadJson(30);
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which is why TearDown checks standIn before using it.
        ASSERT_TRUE(servers.is_object() && servers.contains("voice")) << "the stand-in servers did not start: " << servers.dump();
    }
    void TearDown() override {
        if (standIn) standIn->Send("quit", 5);
        fs::remove_all(folder);
    }
    // A refused command is recorded with EXPECT, which does not stop the test, so the reply is
    // returned either way and callers read it with defaults.
    json Helper(const std::string& command) {
        json reply = standIn->Send(command);
        EXPECT_TRUE(reply.value("ok", false)) << command << ": " << reply.dump();
        return reply;
    }
    // Walks a new game from the title through login and one-time code to the lobby. Each tap waits
    // until the screen it needs is up and the busy indicator is gone. The data folder carries the
    // player's name, so two games in one test share no saved state.
    std::unique_ptr<Game> SignedIn(const std::string& name, const std::string& mobile) {
        auto game = std::make_unique<Game>(folder / name, servers);
        game->Send("advance 3");
        EXPECT_TRUE(game->WaitFor([&] { return game->Scene() == 1 && !game->HudShown(); }));
        EXPECT_TRUE(game->Ok("tap TitleUI/btnLogin"));
        game->Send("advance 1");
        EXPECT_TRUE(game->Ok("type inploginPhone " + mobile));
        EXPECT_TRUE(game->Ok("tap LoginUI/Panel/btnLogin"));
        EXPECT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("OtpUI"); }));
        game->Send("advance 1");
        EXPECT_TRUE(game->Ok("type inpOtp " + Helper("otp " + mobile + " login").value("otp", "")));
        EXPECT_TRUE(game->Ok("tap btnOtpOk"));
        // The driver shows the key as "***", so this waits for a key to be stored without
        // comparing its real value.
        EXPECT_TRUE(game->WaitFor([&] { return game->Prefs().value("AUTH_KEY", "") == "***"; }));
        // The registration on the match connection follows 2 s later and hides the indicator.
        game->Send("advance 2.2");
        EXPECT_TRUE(game->WaitFor([&] { return !game->HudShown() && game->Visible("LobbyUI"); }));
        return game;
    }
    // The rate in PcmAudio and the 16000 in the loop must stay equal, or the tone plays back at
    // another pitch. Six seconds make 96000 samples. A peak of 12000 fits well inside 16 bits and
    // gives an RMS of about 12000 / 1.414 = 8485.
    std::string WriteTone(double seconds, double hz) {
        tolvani::engine::PcmAudio tone{16000, 1, {}};
        for (int i = 0; i < seconds * 16000; ++i)
            tone.samples.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * i / 16000)));
        const std::string path = (folder / "tone.wav").string();
        EXPECT_TRUE(tolvani::engine::WriteWav(path, tone));
        return path;
    }
    // Both games run their frames in step with the wall clock, as two phones would.
    void Talk(Game& a, Game& b, double seconds, const std::function<bool()>& done = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each pass moves both games on by 50 ms but pauses for only 40 ms. The remaining 10
            // ms are left for the commands' own round trips, so game time stays close to real
            // time.
            a.Send("advance 0.05");
            b.Send("advance 0.05");
            // An empty function tests false, so without a condition the loop runs for its full
            // time.
            if (done && done()) return;
            Pause(40);
        }
    }

    // Holds one data folder per player and the tone file, and is removed as a whole in TearDown.
    fs::path folder;
    std::unique_ptr<LineProcess> standIn;
    json servers;
};

TEST_F(VoiceChatEndToEndTest, AToneSpokenInAPrivateRoomIsHeardByTheOtherPlayerUntilHeMutes) {
    const std::string speakerId = Helper("user 9000000061 jaya jaya@tolvani.test").value("numeric_id", "");
    Helper("user 9000000062 kiran kiran@tolvani.test");
    Helper("deposit 9000000061 100");
    Helper("deposit 9000000062 100");
    auto speaker = SignedIn("jaya", "9000000061");
    std::string code;
    ASSERT_NO_FATAL_FAILURE(tolvani::testing::CreatePrivateRoom(*speaker, code));
    EXPECT_TRUE(speaker->Visible("muteButton")) << "a private room shows the microphone button";

    auto listener = SignedIn("kiran", "9000000062");
    ASSERT_NO_FATAL_FAILURE(tolvani::testing::JoinPrivateRoom(*listener, code));
    ASSERT_TRUE(listener->WaitFor([&] { return listener->Visible("JoinWaitScreen") || listener->Visible("Panel0"); }));

    // Both joined the room's channel at their join; the speaker now talks for a few seconds.
    ASSERT_TRUE(speaker->Ok("microphone feed " + WriteTone(6, 440)));
    const std::string stream = "voice-" + speakerId;
    Talk(*speaker, *listener, 15, [&] {
        const json heard = listener->Stream(stream, 440);
        return heard.is_object() && heard.value("writtenFrames", 0) > 32000;
    });
    const json heard = listener->Stream(stream, 440);
    ASSERT_TRUE(heard.is_object()) << "the listener hears nothing from the speaker";
    EXPECT_GT(heard.value("toneShare", 0.0), 0.8) << heard.dump();
    EXPECT_GT(heard.value("rms", 0.0), 4000) << heard.dump();
    EXPECT_LT(listener->Stream(stream, 1000).value("toneShare", 1.0), 0.05);

    ASSERT_TRUE(speaker->Ok("tap muteButton"));
    Talk(*speaker, *listener, 0.5);
    const int atMute = listener->Stream(stream, 440).value("writtenFrames", 0);
    Talk(*speaker, *listener, 1.5);
    EXPECT_EQ(listener->Stream(stream, 440).value("writtenFrames", -1), atMute) << "muted, nothing more is heard";
    EXPECT_EQ(speaker->Tree("muteButton").value("sprite", ""), "board/mic_off");
    speaker->Send("quit");
    listener->Send("quit");
}

}  // namespace
