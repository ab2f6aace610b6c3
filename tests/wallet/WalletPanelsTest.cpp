/*
 * Drives the title scene's wallet panels through a fake network, socket and device, and checks the
 * deposit page, the balance labels, the withdrawal forms and the withdrawal history. A test
 * presses a button or calls an action, advances the headless clock so the request goes out,
 * answers it with Reply, then reads labels, panels, toasts and balances. Reply needs a request
 * already waiting, so the action and the advance come first. Balances, the account id and the
 * developer flag are reached through static members, which the fixture and the tests set before
 * use. One test exercises WalletModel alone, without a scene.
 */
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/frontend/LobbyFixture.h"
#include "engine/Log.h"
#include "ui/Toast.h"
#include "wallet/PaytmController.h"
#include "wallet/WalletBalances.h"
#include "wallet/WalletPanels.h"
#include "wallet/Withdrawals.h"

namespace tolvani::testing {
namespace {

using nlohmann::json;

// Puts both builders into scene 1, because the wallet panels act together with the title screen:
// its lobby buttons, profile pop-up and session.
class WalletPanelsTest : public LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        // Must be registered before StartTitle; the "Wallet" element that the accessors below look
        // up has to be in the scene by then.
        app().RegisterScene(1, [](engine::Scene& scene) {
            BuildTitleScene(scene);
            BuildWalletPanels(scene);
        });
        // The Paytm withdrawal form is later expected to open with this number already filled in.
        GameDefaults::PHONE("9876543210");
        StartTitle();
        // Written after StartTitle, so this id is the last one set here and the one the deposit
        // URL must end with.
        GameDefaults::USERID("11112");
    }
    void TearDown() override {
        // The flag is static and would outlive this test, so it is cleared even for tests that
        // never set it.
        TitleScreen::ISDeveloperMode = false;
        LobbyFixture::TearDown();
    }

    // Looked up anew on each call, since tests restart or replace the scene; a reference kept
    // across that would dangle. The scene and the element must exist, as neither pointer is
    // checked.
    engine::Element& Wallet() { return *app().CurrentScene()->Root().Find("Wallet"); }
    Withdrawals& W() { return *Wallet().GetBehaviour<Withdrawals>(); }
    PaytmController& Paytm() { return *Wallet().GetBehaviour<PaytmController>(); }
    engine::Platform& Device() { return app().Device(); }
    // Counts matching requests in the whole list, answered ones included, by adding each true as
    // 1. Tests therefore compare a count taken before an action with one taken after it.
    int Posts(const std::string& ending) {
        int count = 0;
        for (const auto& request : http->Requests()) count += request.url.ends_with(ending);
        return count;
    }
    // Answers the newest request with this ending that is neither completed nor cancelled. A JSON
    // string is sent as its raw text, so json("") makes an empty body and json("not json") a
    // malformed one; other values are serialised.
    void Reply(const std::string& ending, const json& body) {
        const auto& requests = http->Requests();
        // The index is unsigned: it is tested against zero before the decrement, so the loop
        // visits size-1 down to 0 and is skipped for an empty list.
        for (std::size_t i = requests.size(); i-- > 0;)
            if (requests[i].url.ends_with(ending) && !requests[i].completed && !requests[i].cancelled) {
                http->Complete(i, net::HttpReply{body.is_string() ? body.get<std::string>() : body.dump(), {}, 200});
                // Gives the completed reply time to reach its handler before the caller checks
                // anything.
                headless.Advance(0.1);
                return;
            }
        // Marks the test as failed but does not stop it, so the checks after the call still run.
        ADD_FAILURE() << "no request to " << ending << " waits";
    }
    // Keeps the order in which the form was filled, so comparisons catch reordered fields as well
    // as missing ones. Without a matching request the list is empty.
    std::vector<std::string> FieldsOfLast(const std::string& ending) {
        std::vector<std::string> names;
        if (const auto* request = http->Last(ending))
            for (const auto& field : request->form.Fields()) names.push_back(field.name);
        return names;
    }
    // The win balance as the server pushes it ("wallet_update"); the main balance stays.
    void SetWinBalance(float win) {
        // The current main balance is sent back unchanged, because an update with an unreadable
        // figure is dropped whole.
        socket->Deliver("wallet_update", json{{"main_wallet", GameDefaults::WALLET()}, {"win_wallet", win}});
        headless.Advance(0.1);
        // A fatal assertion leaves only this helper; the calling test carries on.
        ASSERT_FLOAT_EQ(GameDefaults::WINAMOUNT(), win);
    }
    std::string ToastOnScreen() {
        ToastPresenter* toasts = ToastPresenter::Of(app());
        // The placeholder text differs from every expected toast, so a missing toast layer shows
        // up as a clear mismatch.
        return toasts ? toasts->Current() : "<no toast layer>";
    }
    // Opens the bank form and fills it without sending. The account number and IFSC code are also
    // among the strings the log test searches for, so change them in both places.
    void FillBank(const std::string& amount) {
        W().Action_Open_Bank_With();
        W().inpbankamount->SetText(amount);
        W().inpacconntno->SetText("123456789012");
        W().inpaccountname->SetText("Asha Rao");
        W().inpbankname->SetText("State Bank");
        W().inpifsccode->SetText("SBIN0001");
        W().inpbrnachcode->SetText("77");
    }
};

TEST_F(WalletPanelsTest, TheDepositPageIsTheAccountsOwnAndOnlyAResultRefreshes) {
    ButtonNamed("Addcash")->Click();
    ASSERT_TRUE(Wallet().GetBehaviour<WalletBalances>()->WalletAddUI->Active());
    Paytm().Action_OpenPaytm();
    ASSERT_TRUE(Device().WebViewOpen());
    EXPECT_EQ(Device().WebViewUrl(), "http://api.test/testtxn/11112");

    const int before = Posts("/auto_login");
    // Near misses: another case, the correct spelling, a trailing slash and an empty message. Only
    // the exact words in the next loop count as results.
    for (const char* other : {"success", "Sucess", "sucess/", ""}) {
        Device().DeliverWebViewMessage(other);
        headless.Advance(0.1);
        EXPECT_TRUE(Device().WebViewOpen()) << "'" << other << "' leaves the page open";
    }
    EXPECT_EQ(Posts("/auto_login"), before);

    for (const char* result : {"sucess", "failed", "cancel"}) {
        // Each result closes the page, so every round has to open it again.
        Paytm().Action_OpenPaytm();
        const int asked = Posts("/auto_login");
        Device().DeliverWebViewMessage(result);
        headless.Advance(0.1);
        EXPECT_FALSE(Device().WebViewOpen()) << result;
        EXPECT_EQ(Posts("/auto_login"), asked + 1) << result << " refreshes the user record";
        // Settles the waiting refresh with a refusal, so no request is left over for the next
        // round and no new record arrives.
        Reply("/auto_login", json{{"status", 0}, {"message", "try later"}});
    }

    // Closed by the user: no message, the balances stay as they were.
    GameDefaults::WALLET(40);
    Paytm().Action_OpenPaytm();
    const int asked = Posts("/auto_login");
    Device().CloseWebView();
    // A whole second rather than the usual 0.1, so that a delayed refresh would also be caught.
    headless.Advance(1);
    EXPECT_EQ(Posts("/auto_login"), asked);
    EXPECT_FLOAT_EQ(GameDefaults::WALLET(), 40);
}

TEST_F(WalletPanelsTest, TheWalletButtonsShowForASignedInPlayerOnly) {
    EXPECT_TRUE(ButtonNamed("Addcash")->ActiveInHierarchy());
    EXPECT_TRUE(ButtonNamed("RedeemCash")->ActiveInHierarchy());
    // Removes the stored account before the title starts again, which makes the player a guest.
    GameDefaults::DeleteAll();
    StartTitle();
    title().Action_Lobby_Open();
    headless.Advance(1);
    // Checked first because ActiveInHierarchy is also false under a closed parent; with the lobby
    // open, the hidden buttons must be hidden for their own reason.
    EXPECT_TRUE(title().LobbyUI->Active());
    EXPECT_FALSE(ButtonNamed("Addcash")->ActiveInHierarchy()) << "a guest has no wallet";
    EXPECT_FALSE(ButtonNamed("RedeemCash")->ActiveInHierarchy());
}

TEST_F(WalletPanelsTest, EachWalletButtonFollowsItsPermissionAtTheStart) {
    // Pairs of can_deposit and can_withdraw. The text "False" checks that a permission sent as a
    // string is read by its meaning and not taken as set.
    const std::pair<json, json> cases[] = {{false, true}, {true, "False"}, {false, false}, {true, true}};
    for (const auto& [deposit, withdraw] : cases) {
        SCOPED_TRACE(deposit.dump() + " " + withdraw.dump());
        // Starts the scene again for each pair, so that a button hidden in one round cannot affect
        // the next.
        app().Start(1);
        headless.Advance(0.1);
        const json record{
            {"token", GameDefaults::AUTH_KEY()}, {"otp_verified", true}, {"email_verified", false}, {"username", "asha"},
            {"name", "Asha"}, {"profilepic", ""}, {"referral_code", ""}, {"email", ""}, {"mobileno", "9876543210"},
            {"numeric_id", "11112"}, {"main_wallet", 0}, {"win_wallet", 0}, {"total_match", 0}, {"total_win", 0},
            {"facebook_id", ""}, {"can_refer", true}, {"can_withdraw", withdraw}, {"can_deposit", deposit}};
        AnswerAutoLogin(json{{"status", 1}, {"message", ""}, {"data", record}}.dump());
        // Compares JSON values, so only a real boolean true expects a visible button; the string
        // "False" compares unequal and expects a hidden one.
        EXPECT_EQ(ButtonNamed("Addcash")->ActiveInHierarchy(), deposit == true);
        EXPECT_EQ(ButtonNamed("RedeemCash")->ActiveInHierarchy(), withdraw == true);
    }
}

TEST_F(WalletPanelsTest, APaidPageShowsTheRefreshedFiguresInEveryBalanceLabel) {
    Paytm().Action_OpenPaytm();
    Device().DeliverWebViewMessage("sucess");
    headless.Advance(0.1);
    // One balance is a number and the other a text, and both forms must reach the labels.
    const json record{
        {"token", GameDefaults::AUTH_KEY()}, {"otp_verified", true}, {"email_verified", false}, {"username", "asha"}, {"name", "Asha"},
        {"profilepic", ""}, {"referral_code", ""}, {"email", ""}, {"mobileno", "9876543210"}, {"numeric_id", "11112"},
        {"main_wallet", 250}, {"win_wallet", "75.5"}, {"total_match", 0}, {"total_win", 0}, {"facebook_id", ""},
        {"can_refer", true}, {"can_withdraw", true}, {"can_deposit", true}};
    Reply("/auto_login", json{{"status", 1}, {"message", ""}, {"data", record}});
    // Without this the loops below would pass on an empty list of labels.
    ASSERT_GE(TextsNamed("txtMainBalance").size(), 3u) << "the lobby's rooms and the add-cash panel";
    for (engine::Text* label : TextsNamed("txtMainBalance")) EXPECT_EQ(label->text, "250");
    for (engine::Text* label : TextsNamed("txtWinBalance")) EXPECT_EQ(label->text, "75.5");
    EXPECT_FALSE(HudShown());
}

TEST_F(WalletPanelsTest, EveryBalanceLabelFollowsAWalletUpdateAlone) {
    const int asked = Posts("/auto_login");
    // Order matters here. 12345678 shows as 12345680 because the label carries seven significant
    // digits. In the last case "abc" cannot be read, so the whole update is dropped: the win
    // figure 9 is ignored too and the labels keep the second case's values.
    const std::pair<json, std::pair<const char*, const char*>> cases[] = {
        {json{{"main_wallet", 321.5}, {"win_wallet", "40"}}, {"321.5", "40"}},
        {json{{"main_wallet", "12345678"}, {"win_wallet", 0}}, {"12345680", "0"}},
        {json{{"main_wallet", "abc"}, {"win_wallet", 9}}, {"12345680", "0"}},
    };
    for (const auto& [update, shown] : cases) {
        SCOPED_TRACE(update.dump());
        socket->Deliver("wallet_update", update);
        headless.Advance(0.1);
        // The lobby's rooms, the add-cash panel and the withdrawal panel, whether shown or not.
        const auto mains = TextsNamed("txtMainBalance");
        const auto wins = TextsNamed("txtWinBalance");
        ASSERT_GE(mains.size(), 3u);
        ASSERT_GE(wins.size(), 4u);
        for (engine::Text* label : mains) EXPECT_EQ(label->text, shown.first) << label->Name();
        for (engine::Text* label : wins) EXPECT_EQ(label->text, shown.second);
        // The player strip shows the sum of both balances, so the first case gives 321.5 + 40 =
        // 361.5.
        EXPECT_EQ(Label("LobbyUI/Panel/PlayerStrip/txtWallet"),
                  WalletModel::BalanceText(title().Wallet().Main() + title().Wallet().Win()));
    }
    EXPECT_EQ(Posts("/auto_login"), asked) << "nothing is fetched again; the labels follow the model";
}

TEST(WalletModelTest, FollowersSeeEveryChangeAndALabelMayGoFirst) {
    WalletModel model;
    engine::Element root("Root");
    auto* main = root.Add<engine::Text>("Main");
    auto* total = root.Add<engine::Text>("Total");
    model.BindLabel(main, WalletModel::Figure::main);
    model.BindLabel(total, WalletModel::Figure::total);
    EXPECT_EQ(main->text, "0") << "a bound label shows the figure at once";
    // Main 99.5 and win 0.5, chosen so that the total is the whole number 100 and must print
    // without decimals.
    model.SetBalances(99.5f, 0.5f);
    EXPECT_EQ(main->text, "99.5");
    EXPECT_EQ(total->text, "100");
    {
        // Destroyed at the end of this block while the model lives on, so the next SetBalances
        // must not touch it.
        auto gone = std::make_unique<engine::Text>("Gone");
        model.BindLabel(gone.get(), WalletModel::Figure::win);
        EXPECT_EQ(gone->text, "0.5");
    }
    model.SetBalances(1, 2);
    EXPECT_EQ(total->text, "3") << "a label that went first is skipped";

    std::vector<std::pair<KycState, int>> seen;
    // The follower records the state together with the ask counter, because the second identical
    // SetKyc changes nothing but the counter.
    model.Follow([&](const WalletModel& wallet) { seen.emplace_back(wallet.Kyc(), wallet.KycAsks()); });
    model.SetKyc(KycState::required, "Upload your document");
    model.SetKyc(KycState::required, "Upload your document");
    EXPECT_EQ(seen.back(), (std::pair<KycState, int>{KycState::required, 2})) << "each ask counts, the same words or not";
    model.Clear();
    EXPECT_FALSE(model.HasAccount());
    EXPECT_EQ(model.Kyc(), KycState::none);
    // Clear reaches bound labels as well: the total falls from 3 to 0 without another SetBalances.
    EXPECT_EQ(total->text, "0");
}

TEST_F(WalletPanelsTest, ADepositPageResultIsToldInAToast) {
    const std::pair<const char*, const char*> cases[] = {
        {"sucess", "Payment successful"}, {"failed", "Payment failed"}, {"cancel", "Payment cancelled"}};
    for (const auto& [result, toast] : cases) {
        Paytm().Action_OpenPaytm();
        Device().DeliverWebViewMessage(result);
        headless.Advance(0.1);
        EXPECT_EQ(ToastOnScreen(), toast) << result;
        // Leaves no refresh waiting, so each round's Reply matches the request its own result
        // caused.
        Reply("/auto_login", json{{"status", 0}, {"message", "try later"}});
    }
}

TEST_F(WalletPanelsTest, TheDepositPageClosesWithTheTitleScreen) {
    Paytm().Action_OpenPaytm();
    ASSERT_TRUE(Device().WebViewOpen());
    // Logging out leads to scene 0, which takes the title screen and its deposit page away.
    title().Session().Action_LogOut();
    headless.Advance(0.1);
    EXPECT_EQ(Scene(), 0);
    EXPECT_FALSE(Device().WebViewOpen()) << "the page does not stay over the next screen";

    // A view someone else opened later is not closed by an earlier screen going.
    StartTitle();
    GameDefaults::USERID("11112");
    Paytm().Action_OpenPaytm();
    engine::DeviceRequest other;
    // Opens a second page under its own request object, replacing the deposit page. The view now
    // belongs to `other`, so the title screen's departure must leave it open.
    Device().OpenWebView("https://pages.test/other", {}, other);
    app().LoadScene(0);
    headless.Advance(0.1);
    EXPECT_TRUE(Device().WebViewOpen());
    EXPECT_EQ(Device().WebViewUrl(), "https://pages.test/other");
    // Ending the owning request is what closes the view.
    other.End();
    EXPECT_FALSE(Device().WebViewOpen());
}

TEST_F(WalletPanelsTest, AStoredIdCannotReachBeyondTheDepositPath) {
    // The id is percent-encoded as a single path segment: "/" becomes %2F, "?" %3F, "=" %3D and
    // "#" %23. The dots stay, but without a real slash beside them they cannot climb out of the
    // path.
    const std::pair<const char*, const char*> cases[] = {
        {"11112", "http://api.test/testtxn/11112"},
        {"1/../admin?x=1#y", "http://api.test/testtxn/1%2F..%2Fadmin%3Fx%3D1%23y"},
    };
    for (const auto& [id, url] : cases) EXPECT_EQ(PaytmController::DepositPageUrl("http://api.test/", id), url);
    GameDefaults::DeleteAll();
    Paytm().Action_OpenPaytm();
    EXPECT_FALSE(Device().WebViewOpen()) << "no account, no page: " << Device().WebViewUrl();
}

TEST_F(WalletPanelsTest, APlacedBankRequestClosesBothPanelsAndRefreshes) {
    // 500 covers the 300 requested below, so the form's own check lets the request through.
    SetWinBalance(500);
    ButtonNamed("RedeemCash")->Click();
    FillBank("300");
    W().Action_Withdrwal_Bank_Requrest();
    headless.Advance(0.1);
    // The exact list in its exact order; no session-data field is expected here, unlike in the
    // developer-mode test further down.
    EXPECT_EQ(FieldsOfLast("/withdrawal_request"),
              (std::vector<std::string>{"token", "amount", "account_no", "account_name", "bank_name", "ifsc_code", "payment_type", "mobile_no"}));
    EXPECT_TRUE(HudShown());
    const int asked = Posts("/auto_login");
    Reply("/withdrawal_request", json{{"status", 1}, {"message", "ok"}, {"data", {{"isKYC", false}}}});
    EXPECT_EQ(W().txtWithrawaBankInfo->text, "Withdrawal request placed successfully.");
    EXPECT_EQ(ToastOnScreen(), "Withdrawal request placed successfully.") << "the form closes; the toast stays readable";
    EXPECT_EQ(W().inpbankamount->TextValue(), "");
    EXPECT_EQ(W().inpbrnachcode->TextValue(), "");
    EXPECT_FALSE(W().WithdrwalBankUI->Active());
    EXPECT_FALSE(W().WithdrwalUI->Active());
    // The refresh is sent but not answered in this test, so the indicator and balance checks below
    // see the state while it is still waiting.
    EXPECT_EQ(Posts("/auto_login"), asked + 1);
    EXPECT_FALSE(HudShown()) << "the refresh runs without the indicator";
    EXPECT_FLOAT_EQ(GameDefaults::WINAMOUNT(), 500) << "only the refreshed record lowers the balance";
}

TEST_F(WalletPanelsTest, AFailedCheckSendsNothing) {
    // The win balance would cover the 200 asked for, but that is below the 300 minimum for bank
    // withdrawals, so the form refuses it before any request is made.
    SetWinBalance(299.5f);
    FillBank("200");
    W().Action_Withdrwal_Bank_Requrest();
    headless.Advance(0.1);
    EXPECT_EQ(W().txtWithrawaBankInfo->text, "Withdrawal amount for bank must be greater than 300 and not more than win amount.");
    EXPECT_EQ(Posts("/withdrawal_request"), 0);
    EXPECT_FALSE(HudShown());
}

TEST_F(WalletPanelsTest, RefusalsShowTheServersWordsAndAMissingDocumentOpensThePopUp) {
    // One server refusal and its outcome. popUp decides more than the pop-up: when it is true the
    // withdrawal panels must close, and when it is false they must stay open.
    struct Case {
        const char* what;
        json reply;
        bool popUp;
        const char* info;
    };
    const Case cases[] = {
        {"a boolean", json{{"status", 0}, {"message", "Upload your KYC"}, {"data", {{"isKYC", true}}}}, true, "Upload your KYC"},
        {"a text in any case", json{{"status", "0"}, {"message", "KYC please"}, {"data", {{"isKYC", "TRUE"}}}}, true, "KYC please"},
        {"false", json{{"status", 0}, {"message", "Not now"}, {"data", {{"isKYC", "false"}}}}, false, "Not now"},
        {"a number is no flag", json{{"status", 0}, {"message", "No"}, {"data", {{"isKYC", 1}}}}, false, "No"},
        {"data not an object", json{{"status", 0}, {"message", "Odd"}, {"data", json::array()}}, false, "Odd"},
        {"no message", json{{"status", 0}, {"data", {{"isKYC", false}}}}, false, ""},
    };
    SetWinBalance(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the pop-up left by an earlier case; otherwise a case that expects none would fail
        // because of its predecessor.
        title().Profile().DisableKycPopUP();
        W().Action_Open_Withdrwal();
        W().Action_Open_Paytm_With();
        EXPECT_EQ(W().inppaytmmonum->TextValue(), "9876543210");
        W().inppaytmamount->SetText("60");
        W().Action_Withdrwal_Paytm_Requrest();
        headless.Advance(0.1);
        Reply("/withdrawal_request", c.reply);
        EXPECT_EQ(title().Profile().kycConfirmPopUp->Active(), c.popUp);
        if (c.popUp) {
            EXPECT_EQ(title().Profile().kycErrorMessage->text, c.info);
        }
        // The pop-up takes the place of the Paytm form and the withdrawal panel, so the two are
        // never expected together.
        EXPECT_EQ(W().WithdrwalPaytmUI->Active(), !c.popUp);
        EXPECT_EQ(W().WithdrwalUI->Active(), !c.popUp);
        // The server's words go into the form's label even when the pop-up shows them too; a reply
        // without a message leaves it empty.
        EXPECT_EQ(W().txtWithrawaPaytmInfo->text, c.info);
        EXPECT_FALSE(HudShown());
        EXPECT_FLOAT_EQ(GameDefaults::WINAMOUNT(), 100);
    }
}

TEST_F(WalletPanelsTest, AnUnreadableReplyLeavesTheIndicatorToItsWatchdog) {
    SetWinBalance(100);
    // Four ways to be unreadable: not JSON, JSON that is an array, a status that is no number, and
    // an empty body. None may change the label or the balance.
    for (const json& body : {json("not json"), json("[1,2]"), json{{"status", "yes"}}, json("")}) {
        SCOPED_TRACE(body.dump());
        W().Action_Open_Phonepay_With();
        W().inpphonepayamount->SetText("60");
        W().inpPhonepayUPI->SetText("a@ybl");
        W().Action_Withdrwal_PhonePay_Requrest();
        headless.Advance(0.1);
        Reply("/withdrawal_request", body);
        EXPECT_TRUE(HudShown());
        EXPECT_EQ(W().txtWithdrealPhonepayInfo->text, "");
        EXPECT_FLOAT_EQ(GameDefaults::WINAMOUNT(), 100);
        // Hidden by hand, as the test does not wait for the watchdog. Left on, it would make the
        // next round's check pass without a new request.
        OrvuHud::Instance->HudHide();
    }
}

TEST_F(WalletPanelsTest, UpiFormsSendTheirOptionalFieldsAfterTheSessionAndStayOpen) {
    // Developer mode is on for this form, and the expected fields include session-data between
    // payment_type and the optional mobile_no and upi_id.
    TitleScreen::ISDeveloperMode = true;
    SetWinBalance(100);
    W().Action_Open_GooglePay_With();
    W().inpGooglepayamount->SetText("50");
    W().inpGooglepayMob->SetText("9876543210");
    W().inpGooglepayUPI->SetText("a@okaxis");
    W().Action_Withdrwal_GooglePay_Requrest();
    headless.Advance(0.1);
    EXPECT_EQ(FieldsOfLast("/withdrawal_request"),
              (std::vector<std::string>{"token", "amount", "payment_type", "session-data", "mobile_no", "upi_id"}));
    const int asked = Posts("/auto_login");
    Reply("/withdrawal_request", json{{"status", 1}, {"message", "placed"}, {"data", json::object()}});
    EXPECT_EQ(W().txtWithdrealGooglepayInfo->text, "Withdrawal request placed successfully.");
    // Only the amount is cleared. The UPI id stays and the form remains open, whereas a placed
    // bank request empties and closes its form.
    EXPECT_EQ(W().inpGooglepayamount->TextValue(), "");
    EXPECT_EQ(W().inpGooglepayUPI->TextValue(), "a@okaxis");
    EXPECT_TRUE(W().WithdrwalGooglepayUI->Active());
    EXPECT_EQ(Posts("/auto_login"), asked + 1);
}

TEST_F(WalletPanelsTest, PayoutDetailsNeverReachTheLogInTheClear) {
    std::vector<std::string> lines;
    engine::Log::SetEnabled(true);
    // The sink holds a reference to `lines`, so it has to be removed before that vector goes out
    // of scope.
    engine::Log::SetSinkForTesting([&lines](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    // Enough for both requests, 300 by bank and 60 by PhonePe, as each is checked against the win
    // balance.
    SetWinBalance(1000);
    FillBank("300");
    W().Action_Withdrwal_Bank_Requrest();
    headless.Advance(0.1);
    W().Action_Open_Phonepay_With();
    W().inpphonepayamount->SetText("60");
    W().inpphonepayMob->SetText("9123456789");
    W().inpPhonepayUPI->SetText("secret.payee@ybl");
    W().Action_Withdrwal_PhonePay_Requrest();
    headless.Advance(0.1);
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(false);
    // Both requests must really have gone out and something must have been logged; otherwise
    // finding no secret in the log would prove nothing.
    ASSERT_EQ(Posts("/withdrawal_request"), 2);
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        for (const char* secret : {"123456789012", "SBIN0001", "secret.payee", "9123456789", "KEY-1"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(WalletPanelsTest, TheHistoryShowsTheNewestFirstAndReusesItsRows) {
    // The rows show local time, so the zone is fixed to make the expected dates the same on every
    // machine; tzset makes the C library read the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // Sent oldest first, while the panel shows the last entry on top: rows[0] is the "X" entry and
    // rows[2] the bank one. The third entry has numbers and a boolean where the others have texts,
    // to see how odd types are shown.
    const json three = json::array({
        {{"created_at", "0"}, {"mode", "bank"}, {"amount", 300}, {"status", "A"}},
        {{"created_at", "1766570400000"}, {"mode", "paytm"}, {"amount", "50.5"}, {"status", "P"}},
        {{"created_at", 17}, {"mode", 5}, {"amount", true}, {"status", "X"}},
    });
    W().Action_Withdrwal_Rec_Open();
    headless.Advance(0.1);
    EXPECT_TRUE(HudShown());
    Reply("/withdrawl_history", json{{"status", 1}, {"message", ""}, {"data", three}});
    ASSERT_TRUE(W().MyWithdrwalUI->Active());
    ASSERT_EQ(W().WithdrwalElements.size(), 3u);
    const auto& rows = W().WithdrwalElements;
    EXPECT_EQ(rows[0].txtstatus->text, "X") << "an unknown status shows as sent";
    // created_at is read as a text of digits; the plain number 17 leaves the date blank.
    EXPECT_EQ(rows[0].txtdatetime->text, "");
    EXPECT_EQ(rows[0].txtmode->text, "5");
    EXPECT_EQ(rows[1].txtmode->text, "PAYTM");
    EXPECT_EQ(rows[1].txtamount->text, "50.5");
    EXPECT_EQ(rows[1].txtstatus->text, "Pending");
    // The text holds milliseconds since 1970: 1766570400000 / 1000 is 20446 whole days and 36000
    // seconds, which is 10:00 on 24/12/2025.
    EXPECT_EQ(rows[1].txtdatetime->text, "24/12/2025 10:00 AM");
    // Rows are numbered from the top as shown, so the oldest entry, first in the reply, carries 3.
    EXPECT_EQ(rows[2].txtno->text, "3");
    EXPECT_EQ(rows[2].txtdatetime->text, "01/01/1970 12:00 AM");
    EXPECT_EQ(rows[2].txtmode->text, "BANK");
    EXPECT_EQ(rows[2].txtstatus->text, "Accept");
    EXPECT_EQ(rows[2].txtstatus->color, engine::Color::Rgb(0x4cd964));
    EXPECT_GT(rows[0].Parent->localPosition.y, rows[1].Parent->localPosition.y) << "the rows stack from the top";
    EXPECT_GT(rows[1].Parent->localPosition.y, rows[2].Parent->localPosition.y);
    EXPECT_FALSE(HudShown());

    // One row, then none, then three again. Data that is not a list counts as an empty history,
    // and rows beyond the new count are switched off, not removed.
    const std::pair<json, std::size_t> loads[] = {
        {json::array({three[0]}), 1}, {json{{"not", "a list"}}, 0}, {three, 3}};
    for (const auto& [data, shown] : loads) {
        W().Action_Withdrwal_Rec_Open();
        headless.Advance(0.1);
        Reply("/withdrawl_history", json{{"status", 1}, {"message", ""}, {"data", data}});
        std::size_t active = 0;
        for (const WRecords& row : rows) active += row.Parent->Active();
        EXPECT_EQ(active, shown) << data.dump();
        EXPECT_EQ(rows.size(), 3u) << "rows are made once and reused";
    }

    // Closed first, so that the checks below show a refused load does not open the panel.
    W().Action_Withdrwal_Rec_Close();
    // An empty body also takes the indicator down here, while an unreadable reply to a withdrawal
    // request leaves it up.
    for (const json& refusal : {json{{"status", 0}, {"message", "bad key"}}, json("")}) {
        W().Action_Withdrwal_Rec_Open();
        headless.Advance(0.1);
        Reply("/withdrawl_history", refusal);
        EXPECT_FALSE(W().MyWithdrwalUI->Active());
        EXPECT_FALSE(HudShown());
    }
    // The zone applies to the whole process, so it is taken out again for the tests that run
    // later.
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace tolvani::testing
