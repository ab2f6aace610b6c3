// The outside identity sign-in against the stand-in identity service: the game's GameApiManager
// with the real HTTP client, and the helper process acting as the browser on the login page.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/headless/HeadlessApp.h"
#include "net/CurlHttpClient.h"
#include "services/GameApiManager.h"
#include "tests/app/LineProcess.h"

using nlohmann::json;
using tolvani::testing::LineProcess;

namespace tolvani {
namespace {

std::string SourceDir() {
    const char* dir = std::getenv("TOLVANI_SOURCE_DIR");
    return dir ? dir : ".";
}

class IdentityEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<LineProcess>("node", std::vector<std::string>{SourceDir() + "/tests/app/stand_in_servers.js"});
        servers = standIn->ReadJson(30);
        ASSERT_TRUE(servers.is_object() && servers.contains("identity")) << servers.dump();
        ASSERT_TRUE(standIn->Send("identity_user meera pass-1 Meera").value("ok", false));
        app.Application().RegisterScene(0, [this](engine::Scene& scene) {
            label = scene.Root().Add<engine::Text>("Result", "", 30);
            manager = scene.Root().Add<engine::Element>("GameApiManager")
                          ->AddBehaviour<GameApiManager>(http, IdentitySettings{servers["identity"].get<std::string>()});
            manager->text = label;
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    void TearDown() override {
        if (standIn) standIn->Send("quit", 5);
    }
    // Frames with the clock moving 0.1 s each, until the condition holds or 10 s of wall time pass.
    bool WaitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            http.Poll();
            app.Advance(0.1);
            if (condition()) return true;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 2);
        }
        return condition();
    }
    // The browser's part: the login page answered with the user's credentials.
    std::string Redirect(const std::string& loginPage) {
        const json answer = standIn->Send("authorize " + loginPage + " meera pass-1");
        EXPECT_EQ(answer.value("status", 0), 302) << answer.dump();
        return answer.value("location", "");
    }

    std::unique_ptr<LineProcess> standIn;
    json servers;
    net::CurlHttpClient http;
    engine::HeadlessApp app;
    engine::Text* label = nullptr;
    GameApiManager* manager = nullptr;
};

TEST_F(IdentityEndToEndTest, TheCodeFlowSignsInAndTheProfileFollows) {
    const std::string redirect = Redirect(manager->BeginSignIn());
    ASSERT_EQ(redirect.rfind("tolvani://auth/callback?code=", 0), 0u) << redirect;
    manager->GetRequestTokan(redirect);
    ASSERT_TRUE(WaitFor([&] { return manager->SignedIn(); })) << label->text;
    EXPECT_EQ(label->text, "\nData : ");
    manager->Action_GetUserProfile();
    ASSERT_TRUE(WaitFor([&] { return label->text.rfind("Prifole Info : ", 0) == 0; })) << label->text;
    const json profile = json::parse(label->text.substr(15), nullptr, false);
    EXPECT_EQ(profile.value("name", ""), "Meera");
}

TEST_F(IdentityEndToEndTest, TheRedirectComesBackToTheLoopbackPort) {
    const std::string page = manager->BeginLoopbackSignIn();
    ASSERT_FALSE(page.empty()) << label->text;
    const json answer = standIn->Send("authorize " + page + " meera pass-1 follow");
    ASSERT_EQ(answer.value("location", "").rfind("http://127.0.0.1:", 0), 0u) << answer.dump();
    ASSERT_TRUE(WaitFor([&] { return manager->SignedIn(); })) << label->text;
    EXPECT_EQ(label->text, "\nData : ");
}

TEST_F(IdentityEndToEndTest, AReplayedCodeAndAForeignStateAreRefused) {
    const std::string redirect = Redirect(manager->BeginSignIn());
    manager->GetRequestTokan(redirect);
    ASSERT_TRUE(WaitFor([&] { return manager->SignedIn(); }));

    // The same redirect again: the app has no sign-in waiting for that state any more.
    label->text.clear();
    manager->GetRequestTokan(redirect);
    ASSERT_TRUE(WaitFor([&] { return !label->text.empty(); }));
    EXPECT_EQ(label->text, "Error  : the sign-in answer does not belong to this sign-in");

    // A fresh app run, tricked into taking the old code under its own state: the service refuses the
    // spent code.
    const std::string page = manager->BeginSignIn();
    const std::string state = page.substr(page.find("state=") + 6, page.find('&', page.find("state=")) - page.find("state=") - 6);
    const std::string code = GameApiManager::CodeOf(redirect);
    label->text.clear();
    manager->GetRequestTokan("tolvani://auth/callback?code=" + code + "&state=" + state);
    ASSERT_TRUE(WaitFor([&] { return !label->text.empty(); }));
    EXPECT_EQ(label->text, "Error  : HTTP 400");
}

}  // namespace
}  // namespace tolvani
