#pragma once
// The online board on the headless app against a scripted match server (the fake socket), on the
// virtual clock: what every online board test sets up. Tests derive from it, add what their part
// needs before Open(), and use its helpers to deliver events and look at what was sent.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "online/OnLineGameManager.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"

namespace tolvani::online_test {

// The table's users: a seat of a table of `players` has a name, an id and four tokens at home.
inline nlohmann::json TableUsers(int players, std::vector<bool> active) {
    nlohmann::json users = nlohmann::json::array();
    for (int s = 0; s < 4; ++s) {
        const bool seated = players == 4 || (players == 3 && s < 3) || (players == 2 && s % 2 == 0);
        users.push_back({{"name", seated ? "P" + std::to_string(s) : ""},
                         {"id", seated ? "u" + std::to_string(s) : ""},
                         {"numeric_id", std::to_string(100 + s)},
                         {"profile_pic", ""},
                         {"position", s},
                         {"is_active", s < static_cast<int>(active.size()) && active[s]},
                         {"is_done", false},
                         {"is_left", false},
                         {"rank", 0},
                         {"tokens", {-1, -1, -1, -1}},
                         {"life", 3}});
    }
    return users;
}

class OnlineBoardFixture : public ::testing::Test {
protected:
    explicit OnlineBoardFixture(std::string device, std::string roomCode = "4711")
        : room(std::move(roomCode)), device_(std::move(device)) {}

    void SetUp() override {
        SecurePrefs::Attach(&app.Store(), [device = device_] { return device; });
        GameDefaults::AUTH_KEY("key-1");
        GameDefaults::USERNAME("Me");
        auto fake = std::make_unique<net::FakeSocketIoClient>(app.Time());
        server = fake.get();
        connection = std::make_unique<net::MatchConnection>(std::move(fake));
        connection->EnsureConnected();
        connection->Poll();
        app.Application().AddPoller([kept = connection.get()] { kept->Poll(); });
        http = &app.Application().Keep<net::HttpClient>(std::make_shared<net::FakeHttpClient>());
        app.Application().AddPoller([this] { http->Poll(); });
        TitleScreenChoices::AlreadyJoined = false;
        TitleScreenChoices::ISRandomJoin = false;
        TitleScreenChoices::RoomCode = room;
        TitleScreenChoices::LocalColor = 0;
        app.Application().RegisterScene(1, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Title"); });
        app.Application().RegisterScene(3, BuildOnlineBoardScene);
    }
    void TearDown() override {
        if (capturingLog_) {
            engine::Log::SetSinkForTesting({});
            engine::Log::SetClockForTesting({});
            engine::Log::SetEnabled(logWasOn_);
        }
        SecurePrefs::Attach(nullptr, {});
    }

    // Log lines go to `logLines` (the log on, its repeat limit on the virtual clock).
    void CaptureLog() {
        capturingLog_ = true;
        logWasOn_ = engine::Log::Enabled();
        engine::Log::SetEnabled(true);
        engine::Log::SetClockForTesting([this] { return app.Time().Now(); });
        engine::Log::SetSinkForTesting([this](engine::LogLevel, std::string_view text) { logLines.emplace_back(text); });
    }
    // A fresh board (scene 3), its start sequence run up to the join.
    void Open(double startSeconds = 2.3) {
        app.Application().Start(3);
        gm = nullptr;
        app.RunFrame();
        gm = app.Locate("OnLineGameManager")->GetBehaviour<OnLineGameManager>();
        ASSERT_NE(gm, nullptr);
        gm->Random().seed(7);
        app.Advance(startSeconds);
    }
    void Step() { app.Advance(engine::HeadlessApp::kFrameStep); }
    void Deliver(const std::string& event, const nlohmann::json& data) {
        server->Deliver(event, data);
        Step();
    }
    int Sent(const std::string& event) const {
        int n = 0;
        for (const auto& sent : server->Sent()) n += sent.event == event;
        return n;
    }
    bool OnTitle() { return app.Locate("Title") != nullptr; }
    bool Logged(const std::string& part) const {
        for (const std::string& line : logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // The room every table of the test is at.
    std::string room;
    engine::HeadlessApp app;
    std::unique_ptr<net::MatchConnection> connection;
    net::FakeSocketIoClient* server = nullptr;
    net::HttpClient* http = nullptr;
    OnLineGameManager* gm = nullptr;
    std::vector<std::string> logLines;

private:
    std::string device_;
    bool capturingLog_ = false;
    bool logWasOn_ = false;
};

}  // namespace tolvani::online_test
