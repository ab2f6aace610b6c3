/*
 * Runs the title scene with no real network: a test taps and advances the clock, then supplies the
 * web replies and socket acknowledgements itself. SetUp attaches the store, wires both scripted
 * clients into the app with pollers, registers the scenes and calls StartTitle, which completes
 * the sign-in and the registration so that a test begins on a ready title screen. A test may call
 * StartTitle again to get back there from another scene. Settings and screen statics outlive a
 * single test, so SetUp writes them afresh and TearDown detaches the store.
 */
#pragma once
// The title screen in a headless app with a scripted web API (FakeHttpClient) and a scripted
// match server (FakeSocketIoClient) as the app-wide clients, and plain scenes 0, 2 and 3.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "frontend/TitleScene.h"
#include "frontend/TitleScreen.h"
#include "net/FakeHttpClient.h"
#include "net/FakeSocketIoClient.h"
#include "net/MatchConnection.h"
#include "services/CheckInternet.h"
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
        // Must be set before StartTitle, which skips the sign-in exchange when the key is empty.
        GameDefaults::AUTH_KEY("KEY-1");
        auto fakeHttp = std::make_shared<net::FakeHttpClient>();
        // The raw pointer is for scripting the client; the app holds the shared owner once SetUp
        // returns.
        http = fakeHttp.get();
        app().Keep<net::HttpClient>(fakeHttp);
        app().AddPoller([this] { http->Poll(); });
        auto client = std::make_unique<net::FakeSocketIoClient>(headless.Time());
        // Taken before the move below, after which the connection owns the client.
        socket = client.get();
        auto connection = std::make_shared<net::MatchConnection>(std::move(client));
        app().Keep(connection);
        connection->EnsureConnected();
        app().AddPoller([this] { socket->Poll(); });
        CheckInternet::Create(app().Persistent().Root());
        InstallUiKit(app());
        for (int number : {0, 2, 3})
            app().RegisterScene(number, [](engine::Scene& scene) { scene.Root().Add<engine::Element>("Plain"); });
        // Scene 1 is the title; the other numbers hold one plain element, so a test can see a
        // scene change without building the real scenes.
        app().RegisterScene(1, BuildTitleScene);
        StartTitle();
    }
    void TearDown() override {
        // The store belongs to the headless app, which is destroyed after TearDown, so SecurePrefs
        // lets go of it first.
        SecurePrefs::Attach(nullptr, {});
        GameDefaults::SetAPIURL("http://127.0.0.1:4100/");
    }

    engine::App& app() { return headless.Application(); }
    // Needs the title scene to be the current one, as the behaviour is looked up on the current
    // root.
    TitleScreen& title() { return *app().CurrentScene()->Root().GetBehaviour<TitleScreen>(); }
    int Scene() { return app().CurrentSceneNumber(); }
    bool HudShown() { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }
    // Every text element of the scene with that name, in tree order.
    std::vector<engine::Text*> TextsNamed(const std::string& name) {
        std::vector<engine::Text*> found;
        // A std::function because the lambda calls itself; a parent is tested before its children,
        // which gives the tree order.
        std::function<void(engine::Element&)> walk = [&](engine::Element& element) {
            if (auto* text = dynamic_cast<engine::Text*>(&element); text && text->Name() == name) found.push_back(text);
            for (auto& child : element.Children()) walk(*child);
        };
        walk(app().CurrentScene()->Root());
        return found;
    }
    engine::Button* ButtonNamed(const std::string& name) {
        return dynamic_cast<engine::Button*>(app().CurrentScene()->Root().FindDescendant(name));
    }
    std::string Label(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(headless.Locate(path));
        // The marker names the path, so a wrong path is not taken for an empty text.
        return text ? text->text : "<no text " + path + ">";
    }

    // Starts the title screen signed in with the stored profile: the automatic sign-in answers
    // with the stored values, and the registration on the match connection is acknowledged.
    void StartTitle() {
        app().Start(1);
        headless.Advance(0.1);
        if (!GameDefaults::AUTH_KEY().empty()) {
            // The reply repeats what the store holds, so a restart within a test keeps the profile
            // and the balances.
            const nlohmann::json record{
                {"token", GameDefaults::AUTH_KEY()}, {"otp_verified", true}, {"email_verified", GameDefaults::EMAIL_VERIFIED()},
                {"username", GameDefaults::USERNAME()}, {"name", GameDefaults::FULLNAME()}, {"profilepic", ""},
                {"referral_code", ""}, {"email", GameDefaults::EMAIL()}, {"mobileno", GameDefaults::PHONE()},
                {"numeric_id", "1042"}, {"main_wallet", GameDefaults::WALLET()}, {"win_wallet", GameDefaults::WINAMOUNT()},
                {"total_match", 0}, {"total_win", 0}, {"facebook_id", ""}, {"can_refer", true}, {"can_withdraw", true},
                {"can_deposit", true}};
            AnswerAutoLogin(nlohmann::json{{"status", 1}, {"message", ""}, {"data", record}}.dump());
            // The clock runs on after the sign-in so that a "join" is waiting when it is answered.
            headless.Advance(2.1);
            socket->AnswerLast("join", nlohmann::json{{"status", 1}, {"server_time", "1766570400000"}, {"joined", 0}});
            headless.Advance(0.1);
        }
        // Drops what the start itself sent, leaving a test with the messages of its own actions.
        socket->TakeSent();
    }

    // Answers the newest unanswered "/auto_login" with a body.
    void AnswerAutoLogin(const std::string& body) {
        const auto& requests = http->Requests();
        // The index is unsigned and tested before it is decremented: two requests are visited as
        // 1, then 0, and an empty list is not entered.
        for (std::size_t i = requests.size(); i-- > 0;) {
            if (!requests[i].url.ends_with("/auto_login") || requests[i].completed || requests[i].cancelled) continue;
            http->Complete(i, net::HttpReply{body, {}, 200});
            headless.Advance(0.1);
            return;
        }
        ADD_FAILURE() << "no sign-in check waits";
    }
    // Counts since the log was last cleared, so a test that repeats a case clears it in between.
    // An entry without a detail compares as null, which equals no text.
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
