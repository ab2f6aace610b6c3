// The deposit page in the real web view under a virtual display, inside the game as it is wired:
// the add-cash panel opens the stand-in's page for the signed-in account, a script picks an
// amount and pays, the page's "sucess" closes the view, and the main balance shown has grown by
// that amount. Skipped, with the reason, where no display server can start.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/AppSetup.h"
#include "engine/App.h"
#include "engine/Clock.h"
#include "engine/MemoryKeyValueStore.h"
#include "engine/gtk/GtkDesktopServices.h"
#include "engine/headless/RecordingAudio.h"
#include "frontend/TitleScreen.h"
#include "services/GameDefaults.h"
#include "tests/app/LineProcess.h"
#include "tests/engine/gtk/WebFixture.h"

namespace tolvani {
namespace {

using nlohmann::json;

// The platform's web view on the GTK module's parts, linked in, so the test can reach the page.
class GtkViewPlatform final : public engine::Platform {
public:
    engine::GtkDesktopServices services{[](const std::string&) {}};

    void OpenWebView(const std::string& url, WebViewMessageHandler onMessage) override {
        if (!IsWebAddress(url)) return;
        const bool opened = services.OpenWebView(
            url, {0, 0, 540, 960},
            [this, onMessage](const std::string& message) {
                webViewOpen_ = false;
                if (onMessage) onMessage(message);
            },
            [this] { webViewOpen_ = false; });
        webViewOpen_ = opened;
        webViewUrl_ = url;
    }
    void CloseWebView() override {
        services.CloseWebView();
        webViewOpen_ = false;
    }
    void Poll() override { services.Pump(); }
};

TEST(WalletWebView, APaidDepositPageGrowsTheMainBalanceShown) {
    auto& display = engine::test::WebFixture::Instance();
    if (!display.problem.empty()) GTEST_SKIP() << display.problem;
    GtkViewPlatform platform;
    if (const std::string problem = platform.services.DisplayProblem(); !problem.empty()) GTEST_SKIP() << problem;

    testing::LineProcess standIn("node", {std::string(TOLVANI_SOURCE_ROOT) + "/tests/app/stand_in_servers.js"});
    const json servers = standIn.ReadJson(30);
    ASSERT_TRUE(servers.is_object() && servers.contains("api")) << servers.dump();
    const std::string mobile = "9000000082";
    const json user = standIn.Send("user " + mobile + " mira mira@tolvani.test");
    ASSERT_TRUE(user.value("ok", false)) << user.dump();
    standIn.Send("deposit " + mobile + " 20");

    engine::VirtualClock clock;
    engine::RecordingAudio audio;
    engine::MemoryKeyValueStore store;
    engine::AppServices services;
    services.clock = &clock;
    services.store = &store;
    services.audio = &audio;
    services.platform = &platform;
    engine::App app(std::move(services));
    AppOptions options;
    options.apiUrl = servers["api"];
    options.socketUrl = servers["socket"];
    InstallApp(app, options);
    GameDefaults::AUTH_KEY(user["token"].get<std::string>());

    auto frame = [&] {
        platform.Poll();
        app.Frame(clock.Now());
        app.EndFrame();
    };
    // Frames without moving the virtual clock (the game's own timers wait), until `done`.
    auto waitFor = [&](const std::function<bool()>& done, double seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frame();
            g_main_context_iteration(nullptr, FALSE);
            pollfd none{-1, 0, 0};
            poll(&none, 0, 2);
        }
        return done();
    };
    app.Start(0);
    for (int i = 0; i < 180; ++i) clock.Advance(1.0 / 60), frame();
    ASSERT_TRUE(waitFor([&] { return TitleScreen::Instance && TitleScreen::Instance->LobbyUI->Active(); }));
    auto* mainBalance = dynamic_cast<engine::Text*>(app.CurrentScene()->Root().FindDescendant("txtMainBalance"));
    ASSERT_NE(mainBalance, nullptr);
    ASSERT_TRUE(waitFor([&] { return mainBalance->text == "20"; })) << mainBalance->text;

    auto* addCash = dynamic_cast<engine::Button*>(app.CurrentScene()->Root().FindDescendant("Addcash"));
    ASSERT_NE(addCash, nullptr);
    addCash->Click();
    auto* deposit = dynamic_cast<engine::Button*>(app.CurrentScene()->Root().FindDescendant("btnDeposit"));
    ASSERT_NE(deposit, nullptr);
    deposit->Click();
    ASSERT_TRUE(platform.WebViewOpen());
    ASSERT_NE(platform.services.OpenView(), nullptr);
    bool loaded = false;
    platform.services.OpenView()->loaded = [&] { loaded = true; };
    ASSERT_TRUE(waitFor([&] { return loaded; })) << "the deposit page did not load";
    platform.services.OpenView()->loaded = nullptr;
    platform.services.OpenView()->RunScript("pick(100); document.querySelector('button.pay').click();");

    ASSERT_TRUE(waitFor([&] { return !platform.WebViewOpen(); })) << "the page did not end";
    ASSERT_TRUE(waitFor([&] { return mainBalance->text == "120"; })) << mainBalance->text;
    EXPECT_EQ(standIn.Send("balance " + mobile).value("main", -1.0), 120);

    UninstallApp();
    standIn.Send("quit", 5);
}

}  // namespace
}  // namespace tolvani
