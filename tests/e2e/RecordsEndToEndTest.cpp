// The account's records, end to end: the game's own app against the stand-in servers. A new
// user plays (seeded games against a practice partner), deposits on the deposit page, withdraws
// and refers a friend; the three lists then show exactly that, newest first, and scroll.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "app/AppSetup.h"
#include "engine/DeviceIdentity.h"
#include "engine/SqliteKeyValueStore.h"
#include "engine/headless/HeadlessApp.h"
#include "frontend/TitleScreen.h"
#include "net/CurlHttpClient.h"
#include "services/GameDefaults.h"
#include "tests/e2e/StandInServers.h"
#include "ui/OrvuHud.h"
#include "wallet/RecordsPanels.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own temporary folder, its own server process and a freshly installed app.
// Every helper drives that app through its frames on the test's thread, so nothing in the app
// moves on unless a helper advances it.
class RecordsEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // stored data.
        folder = fs::temp_directory_path() / ("tolvani-records-e2e-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        servers = std::make_unique<testing::StandInServers>();
        // A skip returns from SetUp here with headless still null; TearDown runs all the same,
        // which is why it tests the pointer.
        if (!servers->Started()) GTEST_SKIP() << "the stand-in servers did not start (is Node.js with server/node_modules there?)";
        headless = std::make_unique<engine::HeadlessApp>(std::make_unique<engine::SqliteKeyValueStore>(folder / "phone"),
                                                        engine::DeviceIdentity::Describe(folder / "phone", "device-r"));
        AppOptions options;
        options.headless = true;
        options.apiUrl = servers->ApiUrl();
        options.socketUrl = servers->SocketUrl();
        InstallApp(headless->Application(), options);
        headless->Application().Start(0);
    }
    void TearDown() override {
        // The app goes before UninstallApp and before the folder is removed, since its key-value
        // store lives in that folder. The servers stop later, with the fixture, so they outlive
        // the app.
        if (headless) {
            headless.reset();
            UninstallApp();
        }
        fs::remove_all(folder);
    }

    // Frames until `done`, with the virtual clock keeping pace with real time; false at the deadline.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        // Null if the app was set up with another kind of client; the loop then advances frames
        // without waiting on the network.
        auto* http = dynamic_cast<net::CurlHttpClient*>(headless->Application().Find<net::HttpClient>());
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        auto last = Clock::now();
        while (Clock::now() < deadline) {
            // Tested before any frame runs, so a condition that already holds returns at once and
            // leaves the clock alone.
            if (done()) return true;
            const auto now = Clock::now();
            const double real = std::chrono::duration<double>(now - last).count();
            last = now;
            // The larger of the two steps is taken: a pass that took 0.1 s of real time moves the
            // virtual clock by 0.1 s if a frame step is shorter, and a quick pass still moves it
            // by one whole step.
            headless->Advance(std::max(engine::HeadlessApp::kFrameStep, real));
            if (http) http->WaitForNews(std::chrono::milliseconds(2));
        }
        // The last Advance may have met the condition just as time ran out, so it gets one more
        // look.
        return done();
    }
    bool Shown(const std::string& path) {
        engine::Element* element = headless->Locate(path);
        // An element that cannot be found counts as not shown, so tests can wait for screens that
        // do not exist yet.
        return element && element->ActiveInHierarchy();
    }
    bool Hud() const { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }
    void Type(const std::string& path, const std::string& text) {
        auto* field = dynamic_cast<engine::InputField*>(headless->Locate(path));
        // A fatal assertion leaves only this helper; the caller carries on and fails later, for
        // instance when the form is not accepted.
        ASSERT_NE(field, nullptr) << path;
        field->SetText(text);
    }
    // A request through the app's own HTTP client; the reply read as JSON (null when it is not).
    json Send(net::HttpRequest request) {
        json answer;
        bool done = false;
        headless->Application().Find<net::HttpClient>()->Send(std::move(request), [&](net::HttpReply reply) {
            // Exceptions are off, so a body that is not JSON does not throw inside the callback;
            // is_object() is false for the result.
            answer = json::parse(reply.body, nullptr, false);
            done = true;
        }).Detach();
        // The reply arrives through the app's own frames, so they have to keep running while the
        // test waits for it.
        RunUntil([&] { return done; });
        return answer;
    }
    json Post(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
        net::HttpForm form;
        for (auto& [name, value] : fields) form.Add(name, value);
        // ApiUrl() ends in a slash, so paths are given without a leading one.
        return Send(net::HttpRequest::Post(servers->ApiUrl() + path, std::move(form)));
    }

    // A sign-up without a picture and the number verified, through the title screen.
    void SignUp(const std::string& mobile) {
        ASSERT_TRUE(RunUntil([&] { return headless->Application().CurrentSceneNumber() == 1 && Shown("TitleUI/btnSignup"); }));
        ASSERT_EQ(headless->Tap("TitleUI/btnSignup"), "");
        ASSERT_TRUE(RunUntil([&] { return Shown("SignupUI/Panel/btnSignUp"); }));
        Type("SignupUI/Panel/inpsignname", "Asha Rao");
        // The last four digits tie the name to the number: 9876512345 gives records2345.
        Type("SignupUI/Panel/inpsignusername", "records" + mobile.substr(mobile.size() - 4));
        Type("SignupUI/Panel/inpsignnemail", "records" + mobile.substr(mobile.size() - 4) + "@example.test");
        Type("SignupUI/Panel/inpmobile", mobile);
        ASSERT_EQ(headless->Tap("SignupUI/Panel/tglSinupT_C"), "");
        ASSERT_EQ(headless->Tap("SignupUI/Panel/btnSignUp"), "");
        ASSERT_TRUE(RunUntil([&] { return Shown("OtpUI/Panel/btnOtpOk") && !Hud(); }));
        const json otp = Send(net::HttpRequest::Get(servers->ApiUrl() + "dev/otp?mobile_no=" + mobile + "&purpose=verify"));
        ASSERT_TRUE(otp.is_object());
        Type("OtpUI/Panel/inpOtp", otp["data"].value("otp", ""));
        ASSERT_EQ(headless->Tap("OtpUI/Panel/btnOtpOk"), "");
        ASSERT_TRUE(RunUntil([&] { return Shown("LobbyUI") && !Hud(); }));
    }

    // Looked up afresh on each call; null when the scene has no such element.
    AccountRecords* Records() {
        engine::Element* area = headless->Locate("AccountRecords");
        return area ? area->GetBehaviour<AccountRecords>() : nullptr;
    }
    // Opens one list from the account panel and waits for the reply to be shown.
    void OpenList(const std::string& button, engine::Element* AccountRecords::*panel) {
        ASSERT_EQ(headless->Tap("MyAccountUI/Panel/" + button), "");
        // The pointer to member picks the panel to wait for, so one helper serves all three lists.
        // Records() is not checked here: the test must have found it before.
        ASSERT_TRUE(RunUntil([&] { return (Records()->*panel)->Active() && !Hud(); })) << button;
    }
    // Keeps only the rows whose parent is active. The pointers lead into the caller's vector, so
    // they hold until it is resized, and subtracting data() from one gives the row's index.
    template <typename Row>
    static std::vector<Row*> ShownRows(std::vector<Row>& rows) {
        std::vector<Row*> shown;
        for (Row& row : rows)
            if (row.Parent->Active()) shown.push_back(&row);
        return shown;
    }

    fs::path folder;
    std::unique_ptr<testing::StandInServers> servers;
    std::unique_ptr<engine::HeadlessApp> headless;
};

TEST_F(RecordsEndToEndTest, HistoriesListWhatHappenedAndScroll) {
    if (IsSkipped()) return;
    const std::string mobile = "9876512345";
    SignUp(mobile);
    // A failed assertion in SignUp ends only SignUp, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    const std::string token = GameDefaults::AUTH_KEY();

    // Sixty games, won and lost in turn, the first with a fee of 10 and won.
    json seeded = Post("dev/history", {{"mobile_no", mobile}, {"games", "60"}});
    ASSERT_EQ(seeded.value("status", 0), 1) << seeded.dump();
    // The reply is not looked at; the +75 row in the transaction list shows that the payment
    // arrived. It is sent before the withdrawal, which must be the newest entry.
    Send(net::HttpRequest::Post(servers->ApiUrl() + "testtxn/" + GameDefaults::USERID(),
                                       net::HttpForm().Add("action", "pay").Add("amount", "75")));
    json withdrawn = Post("withdrawal_request", {{"token", token}, {"payment_type", "phonepe"}, {"mobile_no", mobile},
                                                 {"amount", "60"}});
    ASSERT_EQ(withdrawn.value("status", 0), 1) << withdrawn.dump();
    // The friend signs up by a bare request instead of the app's screens. The referral code is
    // this account's own, which is what puts the friend on its referral list.
    json friendSignup = Post("signup", {{"email", "friend@example.test"}, {"mobile_no", "9876512399"}, {"name", "Ravi"},
                                        {"app_version", "6"}, {"referral_code", GameDefaults::REFCODE()},
                                        {"username", "ravifriend"}, {"platform", "Android"}, {"device_id", "d2"}});
    ASSERT_EQ(friendSignup.value("status", 0), 1) << friendSignup.dump();

    AccountRecords* records = Records();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(headless->Tap("LobbyUI/Panel/btnMyAccount"), "");
    ASSERT_TRUE(Shown("MyAccountUI"));

    // Transactions: the withdrawal, then the deposit, then the games' money.
    OpenList("btnTransactions", &AccountRecords::MyTransactionUI);
    // Two entries for each of the 60 games, one more for each of the 30 won, and the deposit and
    // the withdrawal: 120 + 30 + 2 = 152.
    EXPECT_EQ(records->TransactionRecord.size(), 60u * 2 + 30 + 2);
    auto rows = ShownRows(records->TransacationElements);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0]->txtNo->text, "1");
    EXPECT_EQ(rows[0]->txtCreditDebit->text, "-60");
    EXPECT_EQ(rows[0]->txtStatus->text, "Pending");
    EXPECT_EQ(rows[1]->txtCreditDebit->text, "+75");
    EXPECT_EQ(rows[1]->txtStatus->text, "Success");
    EXPECT_NE(rows[0]->txtDatetime->text, "--");
    // Row 0 is the withdrawal, so the detail panel must repeat its -60.
    ASSERT_EQ(headless->Tap("TransParent/Content/TRecords_0/btnview"), "");
    EXPECT_EQ(records->txttransType->text, "OTHER");
    EXPECT_EQ(records->txttranswinamount->text, "-60");
    EXPECT_EQ(records->txttransmainamount->text, "0");
    ASSERT_EQ(headless->Tap("TransDetailUI/Panel/btnClose"), "");
    ASSERT_EQ(headless->Tap("MyTransactionUI/Panel/btnClose"), "");

    // Game records: newest first; scrolled to the end, the first game (fee 10, won).
    OpenList("btnRecords", &AccountRecords::RecordUI);
    EXPECT_EQ(records->GameRecordsShown().size(), 60u);
    auto games = ShownRows(records->RecordsElement);
    ASSERT_FALSE(games.empty());
    // The list has fewer row elements than records and shows other records in them as it scrolls.
    EXPECT_LT(records->RecordsElement.size(), 60u);
    EXPECT_EQ(games[0]->txtmatchamount->text, "50");  // game 60: fee 10 * (1 + 59 % 5), lost
    EXPECT_EQ(games[0]->txtwinlossamount->text, "-50");
    // A distance far beyond the list's length, to end up at its last record.
    records->RecordParent->ScrollBy(1e9f);
    RunUntil([] { return true; });
    // The rows are read only after a frame has run with the new scroll position.
    headless->Advance(engine::HeadlessApp::kFrameStep);
    bool firstGame = false;
    // A row's place in the vector says nothing about its record after scrolling, so RecordOf
    // translates it. Newest first, record 0 is game 60 and record 59 is game 1, with a fee of 10 *
    // (1 + 0 % 5) = 10.
    for (GRecords* row : ShownRows(records->RecordsElement))
        firstGame |= records->GameList()->RecordOf(static_cast<std::size_t>(row - records->RecordsElement.data())) == 59 &&
                     row->txtmatchamount->text == "10" && row->txtwinlossamount->text == "+10";
    EXPECT_TRUE(firstGame);
    ASSERT_EQ(headless->Tap("RecordUI/Panel/btnClose"), "");

    // Referrals: the friend, not yet verified, so no bonus.
    OpenList("btnReferrals", &AccountRecords::MyRefralUI);
    auto friends = ShownRows(records->RefralElements);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]->txtno->text, "1");
    // The list shows the username from the sign-up, not the name Ravi.
    EXPECT_EQ(friends[0]->txtplayernameid->text, "ravifriend");
    EXPECT_EQ(friends[0]->txtamount->text, "0");
}

}  // namespace
}  // namespace tolvani
