// The identity-document upload in a HeadlessApp wired as the game is, against the real stand-in
// servers: the pop-up is opened as the withdrawal flow opens it, the document is picked, and the
// server's answer shows in the pop-up, which closes 5 s after a success.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/AppSetup.h"
#include "engine/headless/HeadlessApp.h"
#include "frontend/TitleScreen.h"
#include "services/GameDefaults.h"
#include "tests/app/LineProcess.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Frames at the current time until the condition holds or the wall-clock limit passes.
bool WaitFor(engine::HeadlessApp& app, const std::function<bool()>& condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        app.RunFrame();
        if (condition()) return true;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 2);  // let the servers' process run
    }
    return condition();
}

TEST(KycEndToEndTest, TheDocumentIsStoredAndTheServersAnswerShownInThePopUp) {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    testing::LineProcess standIn("node", {std::string(source ? source : ".") + "/tests/app/stand_in_servers.js"});
    const json servers = standIn.ReadJson(30);
    ASSERT_TRUE(servers.is_object() && servers.contains("api")) << servers.dump();
    const json user = standIn.Send("user 9000000061 ira ira@tolvani.test");
    ASSERT_TRUE(user.value("ok", false)) << user.dump();
    const fs::path png = fs::temp_directory_path() / ("tolvani-kyc-" + std::to_string(::getpid()) + ".png");
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);

    engine::HeadlessApp app;
    AppOptions options;
    options.apiUrl = servers["api"];
    options.socketUrl = servers["socket"];
    InstallApp(app.Application(), options);
    GameDefaults::AUTH_KEY(user["token"].get<std::string>());
    app.Application().Start(0);
    app.Advance(3);
    ASSERT_TRUE(WaitFor(app, [&] { return TitleScreen::Instance && TitleScreen::Instance->LobbyUI->Active(); }));
    TitleScreen& title = *TitleScreen::Instance;

    title.OpenKycPopUp("Please upload your identity document");
    ASSERT_EQ(app.Tap("btnUploadDocument"), "");
    ASSERT_TRUE(app.Device().PickerOpen());
    app.Device().AnswerPicker(png.string());
    ASSERT_TRUE(WaitFor(app, [&] { return title.kycErrorMessage->text != "Please upload your identity document"; }));
    EXPECT_EQ(title.kycErrorMessage->text, "Document uploaded successfully");
    EXPECT_FALSE(title.okayButtonKycPopUp->interactable);
    EXPECT_EQ(standIn.Send("kyc 9000000061").value("size", 0), static_cast<int>(sizeof kTinyPng));
    app.Advance(4.5);
    EXPECT_TRUE(title.kycConfirmPopUp->Active());
    app.Advance(0.6);
    EXPECT_FALSE(title.kycConfirmPopUp->Active());

    UninstallApp();
    fs::remove(png);
    standIn.Send("quit", 5);
}

}  // namespace
}  // namespace tolvani
