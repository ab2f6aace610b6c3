#pragma once
// A headless app with the title screen wired as the game wires it, but with the fake HTTP
// client and the fake match server: the loading indicator, the connectivity notices, the match
// connection (already open) and the four scenes (0, 2 and 3 as empty stand-ins unless given).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"
#include "ui/UiKit.h"

namespace tolvani::testing {

// The web API's reply with a signed-in player's record ("KEY-2", asha); `changes` sets fields,
// and a field set to "<remove>" is left out.
inline std::string Record(nlohmann::json changes = nlohmann::json::object()) {
    nlohmann::json data = {{"token", "KEY-2"},     {"otp_verified", true},  {"email_verified", false}, {"username", "asha"},
                           {"name", "Asha Rao"},   {"profilepic", ""},      {"referral_code", "REF9"}, {"email", "asha@x.in"},
                           {"mobileno", "98765"},  {"numeric_id", "1042"},  {"main_wallet", 150},      {"win_wallet", 20},
                           {"total_match", 7},     {"total_win", 3},        {"facebook_id", ""},       {"can_refer", true},
                           {"can_withdraw", true}, {"can_deposit", true}};
    for (auto& [key, value] : changes.items()) {
        if (value.is_string() && value == "<remove>") data.erase(key);
        else data[key] = value;
    }
    return nlohmann::json{{"status", 1}, {"message", "ok"}, {"data", data}}.dump();
}

class TitleTestApp : public ::testing::Test {
public:
    void SetUp() override {
        SecurePrefs::Attach(&app.Store(), [] { return std::string("title-test-device"); });
        GameDefaults::SetAPIURL("http://api.test/");
        TitleScreen::ISDeveloperMode = false;
        TitleScreen::GameMode = GAMEMODE::AIMODE;
        TitleScreen::NoOfPlayer = 2;
        TitleScreen::LocalColor = 0;
        TitleScreen::ISRandomJoin = true;
        TitleScreen::AlreadyJoined = true;
        engine::EventLog::Instance().Clear();
        engine::App& root = app.Application();
        auto fakeHttp = std::make_shared<net::FakeHttpClient>();
        http = fakeHttp.get();
        root.Keep<net::HttpClient>(fakeHttp);
        auto fakeSocket = std::make_unique<net::FakeSocketIoClient>(app.Time());
        socket = fakeSocket.get();
        connection = &root.Keep(std::make_shared<net::MatchConnection>(std::move(fakeSocket)));
        root.AddPoller([this] {
            http->Poll();
            connection->Poll();
        });
        root.Keep(std::make_shared<SoundManager>(root.Audio(), root.Persistent().Routines(), root.Store()));
        CheckInternet::Create(root.Persistent().Root());
        InstallUiKit(root);
        for (int scene : {0, 2, 3}) root.RegisterScene(scene, [](engine::Scene&) {});
        root.RegisterScene(1, BuildTitleScene);
        // The scripted server pings at its interval, as a live one does; without pings the client
        // would call the link dead and the title screen would go back to the splash.
        socket->KeepPinging(true);
        connection->EnsureConnected();
        connection->Poll();
    }
    void TearDown() override { SecurePrefs::Attach(nullptr, {}); }

    void StartTitle() {
        app.Application().Start(1);
        app.Advance(0.1);
    }
    TitleScreen& Title() { return *TitleScreen::Instance; }
    int Scene() { return app.Application().CurrentSceneNumber(); }

    void Tap(const std::string& path) {
        ASSERT_EQ(app.Tap(path), "") << path;
        app.Advance(0.1);
    }
    void Input(engine::InputEvent::Type type) {
        engine::InputEvent event;
        event.type = type;
        app.Application().QueueInput(event);
    }
    void Type(const std::string& path, const std::string& text) {
        auto* field = dynamic_cast<engine::InputField*>(app.Locate(path));
        ASSERT_NE(field, nullptr) << path;
        field->SetText(text);
    }
    // Opens the sign-up panel, fills in the name and the mobile number, accepts the terms and
    // taps Sign Up.
    void SendSignUp(const std::string& name, const std::string& mobile) {
        Title().Login().Action_SignupOpen();
        app.Advance(0.6);
        Type("SignupUI/Panel/inpsignname", name);
        Type("SignupUI/Panel/inpmobile", mobile);
        Title().Login().tglSinupT_C->SetIsOn(true);
        Tap("SignupUI/Panel/btnSignUp");
    }
    std::string TextOf(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(app.Locate(path));
        return text ? text->text : "<no text " + path + ">";
    }
    bool Shown(const std::string& path) {
        engine::Element* element = app.Locate(path);
        return element && element->ActiveInHierarchy();
    }
    bool HudShown() { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }

    // The newest unanswered request whose address ends so, or -1.
    int Pending(const std::string& ending) {
        const auto& requests = http->Requests();
        // The cast comes before the subtraction: with no requests i starts at -1 and the loop is
        // skipped, where an unsigned size would wrap.
        for (int i = static_cast<int>(requests.size()) - 1; i >= 0; --i) {
            const auto& r = requests[i];
            // The length test guards the subtraction after it. For an 11-character ending and a
            // 30-character address the comparison starts at 19; a shorter address would wrap
            // around.
            if (!r.completed && !r.cancelled && r.url.size() >= ending.size() &&
                r.url.compare(r.url.size() - ending.size(), ending.size(), ending) == 0)
                return i;
        }
        return -1;
    }
    // Answers the newest unanswered request to that endpoint and runs a few frames.
    void Answer(const std::string& ending, const std::string& body, const std::string& error = {}) {
        int index = Pending(ending);
        ASSERT_GE(index, 0) << "no request waits at " << ending;
        // Status 200 goes with an empty error; an error text turns the reply into a failure with
        // status 0.
        http->Complete(index, net::HttpReply{body, error, error.empty() ? 200 : 0});
        app.Advance(0.1);
    }
    std::vector<std::string> FieldNames(const std::string& ending) {
        std::vector<std::string> names;
        if (const auto* request = http->Last(ending))
            for (const auto& field : request->form.Fields()) names.push_back(field.name);
        return names;
    }
    std::string Field(const std::string& ending, const std::string& name) {
        const auto* request = http->Last(ending);
        const std::string* value = request ? request->form.Find(name) : nullptr;
        // Lets a test tell a field sent with an empty value from one that was not sent.
        return value ? *value : "<none>";
    }
    std::size_t Count(const std::string& ending) {
        std::size_t count = 0;
        // Unlike Pending, this also counts completed and cancelled requests, so it shows whether a
        // call was repeated.
        for (const auto& r : http->Requests())
            if (r.url.size() >= ending.size() && r.url.compare(r.url.size() - ending.size(), ending.size(), ending) == 0) ++count;
        return count;
    }

    // Declared before the pointers below, which refer to objects handed to this app to keep; none
    // of them is owned here.
    engine::HeadlessApp app;
    net::FakeHttpClient* http = nullptr;
    net::FakeSocketIoClient* socket = nullptr;
    net::MatchConnection* connection = nullptr;
};

}  // namespace tolvani::testing
