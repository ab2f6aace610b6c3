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
#include "tests/app/InProcessWaiting.h"
#include "tests/app/LineProcess.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::kTinyPng;
using testing::WaitFor;

// Drives one upload through three parties: a node child process running the servers, the game
// inside this process, and a PNG on disk that the device's picker answers with. The child's first
// line gives the server addresses, and its user command makes the account whose token becomes the
// game's AUTH_KEY. The outcome is checked in the pop-up and by asking the child for the stored
// size.
TEST(KycEndToEndTest, TheDocumentIsStoredAndTheServersAnswerShownInThePopUp) {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    testing::LineProcess standIn("node", {std::string(source ? source : ".") + "/tests/app/stand_in_servers.js"});
    const json servers = standIn.ReadJson(30);
    ASSERT_TRUE(servers.is_object() && servers.contains("api")) << servers.dump();
    const json user = standIn.Send("user 9000000061 ira ira@tolvani.test");
    ASSERT_TRUE(user.value("ok", false)) << user.dump();
    const fs::path png = fs::temp_directory_path() / ("tolvani-kyc-" + std::to_string(::getpid()) + ".png");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // picker returns its path.
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);

    engine::HeadlessApp app;
    AppOptions options;
    options.apiUrl = servers["api"];
    options.socketUrl = servers["socket"];
    InstallApp(app.Application(), options);
    // Set before Start, so the key is already in place when the game begins to run.
    GameDefaults::AUTH_KEY(user["token"].get<std::string>());
    app.Application().Start(0);
    app.Advance(3);
    ASSERT_TRUE(WaitFor(app, [&] { return TitleScreen::Instance && TitleScreen::Instance->LobbyUI->Active(); }));
    TitleScreen& title = *TitleScreen::Instance;

    title.Profile().OpenKycPopUp("Please upload your identity document");
    ASSERT_EQ(app.Tap("btnUploadDocument"), "");
    ASSERT_TRUE(app.Device().PickerOpen());
    app.Device().AnswerPicker(png.string());
    // Waits for any text other than the prompt, so a refusal also ends the wait and the next check
    // prints it.
    ASSERT_TRUE(WaitFor(app, [&] { return title.Profile().kycErrorMessage->text != "Please upload your identity document"; }));
    EXPECT_EQ(title.Profile().kycErrorMessage->text, "Document uploaded successfully");
    EXPECT_FALSE(title.Profile().okayButtonKycPopUp->interactable);
    EXPECT_EQ(standIn.Send("kyc 9000000061").value("size", 0), static_cast<int>(sizeof kTinyPng));
    // 4.5 s and then 0.6 s make 5.1 s, so the two checks fall on either side of the closing time.
    app.Advance(4.5);
    EXPECT_TRUE(title.Profile().kycConfirmPopUp->Active());
    app.Advance(0.6);
    EXPECT_FALSE(title.Profile().kycConfirmPopUp->Active());

    UninstallApp();
    fs::remove(png);
    standIn.Send("quit", 5);
}

}  // namespace
}  // namespace tolvani
