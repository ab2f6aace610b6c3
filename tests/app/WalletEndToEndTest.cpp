// The wallet in a HeadlessApp wired as the game is, against the real stand-in servers: a deposit
// paid on the stand-in's page and ended through the web view's message, a withdrawal refused for
// the missing identity document, and the same withdrawal placed after the upload.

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
#include "wallet/Withdrawals.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::kTinyPng;
using testing::WaitFor;

// One continuous story in a fixed order: each step relies on the balance the previous one left.
// The 400 of winnings has to be credited before the two requests for 300, and the refused request
// has to come before the upload that lets the second one through.
TEST(WalletEndToEndTest, ADepositRefreshesAndAWithdrawalWaitsForTheIdentityDocument) {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    testing::LineProcess standIn("node", {std::string(source ? source : ".") + "/tests/app/stand_in_servers.js"});
    const json servers = standIn.ReadJson(30);
    // Stops here if the server process gave no address object, because the later lookups of "api"
    // and "socket" assume one.
    ASSERT_TRUE(servers.is_object() && servers.contains("api")) << servers.dump();
    const std::string mobile = "9000000081";
    const json user = standIn.Send("user " + mobile + " vela vela@tolvani.test");
    ASSERT_TRUE(user.value("ok", false)) << user.dump();
    const fs::path png = fs::temp_directory_path() / ("tolvani-wallet-" + std::to_string(::getpid()) + ".png");
    // The stream is a temporary, destroyed at the end of this statement, so the picture is flushed
    // and closed before the picker hands its path to the app. The process id in the name keeps
    // parallel runs apart.
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);

    engine::HeadlessApp app;
    AppOptions options;
    options.apiUrl = servers["api"];
    options.socketUrl = servers["socket"];
    InstallApp(app.Application(), options);
    // The key is stored before Start, so the app comes up already signed in: the next wait expects
    // the lobby without any tap on a login button.
    GameDefaults::AUTH_KEY(user["token"].get<std::string>());
    app.Application().Start(0);
    app.Advance(3);
    ASSERT_TRUE(WaitFor(app, [&] { return TitleScreen::Instance && TitleScreen::Instance->LobbyUI->Active(); }));
    TitleScreen& title = *TitleScreen::Instance;
    auto labelText = [&](const char* name) {
        // A missing object and one that is not a Text both end as null here, and the lambda then
        // returns a readable "<no name>" string, so a renamed label fails a comparison instead of
        // crashing the test.
        auto* label = dynamic_cast<engine::Text*>(app.Application().CurrentScene()->Root().FindDescendant(name));
        return label ? label->text : std::string("<no ") + name + ">";
    };
    auto mainShown = [&] { return labelText("txtMainBalance"); };
    auto winShown = [&] { return labelText("txtWinBalance"); };
    const std::string mainBefore = mainShown();

    // A cancelled page credits nothing; a paid one is shown once the page ends.
    ASSERT_EQ(app.Tap("Addcash"), "");
    ASSERT_EQ(app.Tap("btnDeposit"), "");
    ASSERT_TRUE(app.Device().WebViewOpen());
    EXPECT_EQ(app.Device().WebViewUrl(), servers["api"].get<std::string>() + "testtxn/" + user["numeric_id"].get<std::string>());
    // The server settles the payment and replies with the word its page would post. The test then
    // delivers that same word by hand, since no real page runs in the headless web view.
    EXPECT_EQ(standIn.Send("pay " + mobile + " 0 cancel").value("message", ""), "cancel");
    app.Device().DeliverWebViewMessage("cancel");
    // The unchanged balance is compared only once the busy indicator is gone; checked earlier, it
    // would pass simply because nothing had been processed yet.
    ASSERT_TRUE(WaitFor(app, [&] { return !OrvuHud::Instance->Shown(); }));
    EXPECT_EQ(mainShown(), mainBefore);

    ASSERT_EQ(app.Tap("btnDeposit"), "");
    EXPECT_EQ(standIn.Send("pay " + mobile + " 150.5 pay").value("message", ""), "sucess");
    app.Device().DeliverWebViewMessage("sucess");
    // The expected text comes from the server's own figure, passed through BalanceText as a float,
    // so the label is compared after the same rounding and formatting. The test needs no knowledge
    // of the starting balance.
    const double main = standIn.Send("balance " + mobile).value("main", -1.0);
    ASSERT_TRUE(WaitFor(app, [&] { return mainShown() == WalletModel::BalanceText(static_cast<float>(main)); })) << mainShown();
    EXPECT_FALSE(app.Device().WebViewOpen());

    // Winnings the client learns of at the next refresh.
    standIn.Send("win " + mobile + " 400");
    title.RefreshData();
    ASSERT_TRUE(WaitFor(app, [&] { return winShown() == "400"; })) << winShown();

    Withdrawals& w = *Withdrawals::Instance;
    // Used twice with identical input, so the uploaded document is what separates the refused
    // request from the accepted one.
    auto requestBank = [&] {
        EXPECT_EQ(app.Tap("RedeemCash"), "");
        EXPECT_EQ(app.Tap("btnBank"), "");
        w.inpbankamount->SetText("300");
        w.inpacconntno->SetText("123456789012");
        w.inpaccountname->SetText("Vela");
        w.inpbankname->SetText("State Bank");
        w.inpifsccode->SetText("SBIN0001");
        EXPECT_EQ(app.Tap("WithdrwalBankUI/Panel/btnWithdraw"), "");
    };
    requestBank();
    ASSERT_TRUE(WaitFor(app, [&] { return title.Profile().kycConfirmPopUp->Active(); }));
    // Both labels must carry the refusal. The check for a non-empty text below matters, because
    // two blank labels would also be equal.
    EXPECT_EQ(title.Profile().kycErrorMessage->text, w.txtWithrawaBankInfo->text);
    EXPECT_FALSE(title.Profile().kycErrorMessage->text.empty());
    EXPECT_FALSE(w.WithdrwalUI->Active());
    // A refusal must cost nothing: the server still holds the full 400.
    EXPECT_EQ(standIn.Send("balance " + mobile).value("win", -1.0), 400);

    ASSERT_EQ(app.Tap("btnUploadDocument"), "");
    ASSERT_TRUE(app.Device().PickerOpen());
    app.Device().AnswerPicker(png.string());
    ASSERT_TRUE(WaitFor(app, [&] { return title.Profile().kycErrorMessage->text == "Document uploaded successfully"; }));
    app.Advance(5.5);

    requestBank();
    // The server also pushes the new balance, so the label may change before the reply lands.
    ASSERT_TRUE(WaitFor(app, [&] { return w.txtWithrawaBankInfo->text == "Withdrawal request placed successfully."; }))
        << w.txtWithrawaBankInfo->text;
    // 400 of winnings less the 300 requested leaves 100, first on the label and then on the
    // server.
    ASSERT_TRUE(WaitFor(app, [&] { return winShown() == "100"; })) << winShown();
    EXPECT_FALSE(w.WithdrwalUI->Active());
    EXPECT_EQ(standIn.Send("balance " + mobile).value("win", -1.0), 100);

    ASSERT_EQ(app.Tap("RedeemCash"), "");
    ASSERT_EQ(app.Tap("btnHistory"), "");
    ASSERT_TRUE(WaitFor(app, [&] { return w.MyWithdrwalUI->Active(); }));
    // Exactly one entry shows that the refused request left no record. The assertion also guards
    // the reads of element 0 that follow.
    ASSERT_EQ(w.WithdrwalElements.size(), 1u);
    EXPECT_EQ(w.WithdrwalElements[0].txtmode->text, "BANK");
    EXPECT_EQ(w.WithdrwalElements[0].txtamount->text, "300");
    EXPECT_EQ(w.WithdrwalElements[0].txtstatus->text, "Pending");

    UninstallApp();
    fs::remove(png);
    standIn.Send("quit", 5);
}

}  // namespace
}  // namespace tolvani
