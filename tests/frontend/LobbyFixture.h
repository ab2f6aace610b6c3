#pragma once
// The title screen in a headless app with a scripted web API (FakeHttpClient) and a scripted
// match server (FakeSocketIoClient) as the app-wide clients, and plain scenes 0, 2 and 3.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "frontend/TitleScene.h"
#include "frontend/TitleScreen.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "services/GameDefaults.h"
#include "services/SecurePrefs.h"
#include "ui/OrvuHud.h"
#include "ui/UiKit.h"

namespace tolvani::testing {

class LobbyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::EventLog::Instance().Clear();
        SecurePrefs::Attach(&headless.Store(), [] { return std::string("lobby-test-device"); });
        GameDefaults::SetAPIURL("http://api.test/");
        TitleScreen::ISDeveloperMode = false;
        TitleScreen::RoomCode.clear();
        TitleScreen::LocalColor = 0;
        GameDefaults::AUTH_KEY("KEY-1");
        auto fakeHttp = std::make_shared<net::FakeHttpClient>();
        http = fakeHttp.get();
        app().Keep<net::HttpClient>(fakeHttp);
        app().AddPoller([this] { http->Poll(); });
        auto client = std::make_unique<net::FakeSocketIoClient>(headless.Time());
        socket = client.get();
        auto connection = std::make_shared<net::MatchConnection>(std::move(client));
        app().Keep(connection);
        connection->EnsureConnected();
        app().AddPoller([this] { socket->Poll(); });
        InstallUiKit(app());
        for (int number : {0, 2, 3})
            app().RegisterScene(number, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Plain"); });
        app().RegisterScene(1, BuildTitleScene);
        app().Start(1);
        headless.Advance(0.1);
        socket->TakeSent();
    }
    void TearDown() override {
        SecurePrefs::Attach(nullptr, {});
        GameDefaults::SetAPIURL("http://127.0.0.1:4100/");
    }

    engine::App& app() { return headless.Application(); }
    TitleScreen& title() { return *app().CurrentScene()->Root().GetBehaviour<TitleScreen>(); }
    int Scene() { return app().CurrentSceneNumber(); }
    bool HudShown() { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }

    // Answers the last "/auto_login" of the room check with a body.
    void AnswerAutoLogin(const std::string& body) {
        const auto& requests = http->Requests();
        ASSERT_FALSE(requests.empty());
        ASSERT_TRUE(requests.back().url.ends_with("/auto_login")) << requests.back().url;
        http->Complete(requests.size() - 1, net::HttpReply{body, {}, 200});
        headless.Advance(0.1);
    }
    static int Recorded(const std::string& kind, const std::string& detail) {
        int count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == kind && entry.value("detail", nlohmann::json()) == detail) ++count;
        return count;
    }

    engine::HeadlessApp headless;
    net::FakeHttpClient* http = nullptr;
    net::FakeSocketIoClient* socket = nullptr;
};

}  // namespace tolvani::testing
