// The account, end to end: the game's own app (real HTTP client, real match connection) against
// the stand-in servers, driven as a player would through the element tree. Replies arrive from
// real sockets, so the app runs frame by frame on its virtual clock until what the player waits
// for is on screen, with a deadline in real time.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app/AppSetup.h"
#include "engine/DeviceIdentity.h"
#include "engine/SqliteKeyValueStore.h"
#include "engine/headless/HeadlessApp.h"
#include "frontend/TitleScreen.h"
#include "net/CurlHttpClient.h"
#include "services/CheckInternet.h"
#include "services/GameDefaults.h"
#include "tests/e2e/StandInServers.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;

// A valid 1 x 1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// One start of the game on a data folder, as `tolvani --headless --data-dir FOLDER` would run it.
class GameRun {
public:
    GameRun(const testing::StandInServers& servers, const fs::path& folder, const std::string& deviceId)
        : headless_(std::make_unique<engine::SqliteKeyValueStore>(folder), engine::DeviceIdentity::Describe(folder, deviceId)) {
        AppOptions options;
        options.headless = true;
        options.apiUrl = servers.ApiUrl();
        options.socketUrl = servers.SocketUrl();
        InstallApp(headless_.Application(), options);
        headless_.Application().Start(0);
    }
    ~GameRun() { UninstallApp(); }

    engine::HeadlessApp& App() { return headless_; }
    TitleScreen* Title() const { return TitleScreen::Instance; }

    // Runs frames until `done` holds; false when the real-time deadline passes first.
    bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
        auto* http = dynamic_cast<net::CurlHttpClient*>(headless_.Application().Find<net::HttpClient>());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            headless_.Advance(engine::HeadlessApp::kFrameStep);
            // Network replies come in real time: give them a moment without spinning.
            if (http) http->WaitForNews(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool Shown(const std::string& path) {
        engine::Element* element = headless_.Locate(path);
        return element && element->ActiveInHierarchy();
    }
    bool Hud() const { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }
    bool OnTitle() { return headless_.Application().CurrentSceneNumber() == 1 && Title(); }
    std::string Tap(const std::string& path) { return headless_.Tap(path); }
    void Type(const std::string& path, const std::string& text) {
        auto* field = dynamic_cast<engine::InputField*>(headless_.Locate(path));
        ASSERT_NE(field, nullptr) << path;
        field->SetText(text);
    }
    std::string Text(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(headless_.Locate(path));
        return text ? text->text : std::string();
    }

    // A GET through the app's own HTTP client (the servers' development endpoints).
    nlohmann::json Get(const std::string& url) {
        nlohmann::json answer;
        bool done = false;
        headless_.Application().Find<net::HttpClient>()->Send(net::HttpRequest::Get(url), [&](net::HttpReply reply) {
            answer = nlohmann::json::parse(reply.body, nullptr, false);
            done = true;
        }).Detach();
        RunUntil([&] { return done; });
        return answer;
    }

private:
    engine::HeadlessApp headless_;
};

class AccountEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tolvani-e2e-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        picture = folder / "picked.png";
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    }
    void TearDown() override { fs::remove_all(folder); }

    void StartServers(const nlohmann::json& options = nlohmann::json::object()) {
        servers = std::make_unique<testing::StandInServers>(options);
        if (!servers->Started()) GTEST_SKIP() << "the stand-in servers did not start (is Node.js with server/node_modules there?)";
    }

    std::string Otp(GameRun& run, const std::string& mobile, const std::string& purpose) {
        auto reply = run.Get(servers->ApiUrl() + "dev/otp?mobile_no=" + mobile + "&purpose=" + purpose);
        return reply.is_object() ? reply["data"].value("otp", "") : "";
    }

    // Signs up a new user with a picture and verifies the number, as a player would.
    void SignUp(GameRun& run, const std::string& mobile, const std::string& email) {
        ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Shown("TitleUI/btnSignup"); }));
        ASSERT_EQ(run.Tap("TitleUI/btnSignup"), "");
        ASSERT_TRUE(run.RunUntil([&] { return run.Shown("SignupUI/Panel/btnSignUp"); }));
        ASSERT_EQ(run.Tap("SignupUI/Panel/btnPicture"), "");
        ASSERT_TRUE(run.App().Device().PickerOpen());
        run.App().Device().AnswerPicker(picture.string());
        run.Type("SignupUI/Panel/inpsignname", "Asha Rao");
        run.Type("SignupUI/Panel/inpsignusername", "asha" + mobile.substr(mobile.size() - 4));
        run.Type("SignupUI/Panel/inpsignnemail", email);
        run.Type("SignupUI/Panel/inpmobile", mobile);
        ASSERT_EQ(run.Tap("SignupUI/Panel/tglSinupT_C"), "");
        ASSERT_EQ(run.Tap("SignupUI/Panel/btnSignUp"), "");
        ASSERT_TRUE(run.RunUntil([&] { return run.Shown("OtpUI/Panel/btnOtpOk") && !run.Hud(); }))
            << run.Text("SignupUI/Panel/txtsignupinfo");
        EXPECT_EQ(run.Text("OtpUI/Panel/txtOptinfo").rfind("OTP sent", 0), 0u) << run.Text("OtpUI/Panel/txtOptinfo");
        const std::string otp = Otp(run, mobile, "verify");
        ASSERT_FALSE(otp.empty());
        run.Type("OtpUI/Panel/inpOtp", otp);
        ASSERT_EQ(run.Tap("OtpUI/Panel/btnOtpOk"), "");
        ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LobbyUI") && !run.Hud(); })) << run.Text("OtpUI/Panel/txtOptinfo");
    }

    fs::path folder;
    fs::path picture;
    std::unique_ptr<testing::StandInServers> servers;
};

TEST_F(AccountEndToEndTest, SignUpWithAPictureThenTheNextStartSignsInAndRegisters) {
    StartServers();
    {
        GameRun run(*servers, folder / "phone", "device-a");
        SignUp(run, "9876500001", "asha1@example.test");
        EXPECT_FALSE(GameDefaults::AUTH_KEY().empty());
        EXPECT_EQ(GameDefaults::PHONE(), "9876500001");
        ASSERT_FALSE(GameDefaults::PROFILEPIC().empty()) << "the picture was uploaded";
        // The uploaded picture comes back by its address and is drawn in the lobby's slot.
        ASSERT_TRUE(run.RunUntil([&] {
            auto* slot = dynamic_cast<engine::Image*>(run.App().Locate("LobbyUI/Panel/PlayerStrip/AvatarRing/ProfilePicture"));
            return slot && slot->sprite.rfind("remote/", 0) == 0;
        }));
    }
    GameRun next(*servers, folder / "phone", "device-a");
    ASSERT_TRUE(next.RunUntil([&] { return next.OnTitle() && next.Title()->ISRegistred && !next.Hud(); }));
    EXPECT_TRUE(next.Shown("LobbyUI"));
    EXPECT_EQ(next.Text("LobbyUI/Panel/PlayerStrip/txtusername"), "asha0001");
    EXPECT_EQ(next.Text("LobbyUI/Panel/PlayerStrip/txtWallet").empty(), false);
    EXPECT_GT(next.Title()->serverdateTime.time_since_epoch().count(), 0);
}

TEST_F(AccountEndToEndTest, LoginByOneTimePasswordOnASecondPhoneThenSignOut) {
    StartServers();
    {
        GameRun first(*servers, folder / "first", "device-a");
        SignUp(first, "9876500002", "asha2@example.test");
    }
    GameRun run(*servers, folder / "second", "device-b");
    ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Shown("TitleUI/btnLogin"); }));
    EXPECT_FALSE(run.Shown("LobbyUI"));
    ASSERT_EQ(run.Tap("TitleUI/btnLogin"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LoginUI/Panel/btnLogin"); }));
    run.Type("LoginUI/Panel/inploginPhone", "9876500002");
    ASSERT_EQ(run.Tap("LoginUI/Panel/btnLogin"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("OtpUI/Panel/btnOtpOk") && !run.Hud(); }))
        << run.Text("LoginUI/Panel/LoginFailedInfo");
    run.Type("OtpUI/Panel/inpOtp", Otp(run, "9876500002", "login"));
    ASSERT_EQ(run.Tap("OtpUI/Panel/btnOtpOk"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LobbyUI") && !run.Hud() && run.Title()->ISRegistred; }))
        << run.Text("LoginUI/Panel/LoginFailedInfo");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha0002");

    // Sign-out: the store is emptied and the splash brings back the signed-out title screen.
    ASSERT_EQ(run.Tap("LobbyUI/Panel/PlayerStrip/btnSettings"), "");
    ASSERT_EQ(run.Tap("SettingsUI/Panel/btnLogOut"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.App().Application().CurrentSceneNumber() == 0; }));
    ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Shown("TitleUI/btnLogin"); }));
    EXPECT_FALSE(run.Shown("LobbyUI"));
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "");
    EXPECT_EQ(run.Title()->inploginPhone->TextValue(), "");
}

TEST_F(AccountEndToEndTest, PasswordResetThenChange) {
    StartServers();
    GameRun run(*servers, folder / "phone", "device-a");
    SignUp(run, "9876500003", "asha3@example.test");
    TitleScreen& title = *run.Title();
    title.Action_ForgotOpen();
    run.Type("ForgotUI/Panel/inpforgotemail", "asha3@example.test");
    title.Action_Forgot();
    ASSERT_TRUE(run.RunUntil([&] { return !run.Text("ForgotUI/Panel/txtforgotinfo").empty() && !run.Hud(); }));
    EXPECT_EQ(run.Text("ForgotUI/Panel/txtforgotinfo"), "A new password has been sent to your email");
    const auto mail = run.Get(servers->ApiUrl() + "dev/mail?email=asha3%40example.test");
    const std::string text = mail.is_object() ? mail["data"].value("text", "") : "";
    const std::string prefix = "Your new password is ";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    const std::string mailed = text.substr(prefix.size());

    title.Action_Settings_Open();
    ASSERT_EQ(run.Tap("SettingsUI/Panel/btnchangepws"), "");
    struct Step {
        std::string oldPassword, newPassword, shown;
    };
    const Step steps[] = {
        {"not-it", "brand-new-1", "Old password is incorrect"},
        {mailed, "brand-new-1", "Password changed successfully"},
        {"brand-new-1", "brand-new-2", "Password changed successfully"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.oldPassword);
        run.Type("ChangePasswordUI/Panel/inpCPOldPws", step.oldPassword);
        run.Type("ChangePasswordUI/Panel/inpCPNewPws1", step.newPassword);
        run.Type("ChangePasswordUI/Panel/inpCPNewPws2", step.newPassword);
        ASSERT_EQ(run.Tap("ChangePasswordUI/Panel/btnChange"), "");
        ASSERT_TRUE(run.RunUntil([&] { return !run.Text("ChangePasswordUI/Panel/txtChangePwsinfo").empty() && !run.Hud(); }));
        EXPECT_EQ(run.Text("ChangePasswordUI/Panel/txtChangePwsinfo"), step.shown);
        run.Title()->Action_Close_ChangePws();
        run.Title()->Action_Open_ChangePws();
    }
}

TEST_F(AccountEndToEndTest, AnOldVersionAndMaintenanceRaiseTheirNotices) {
    StartServers({{"versionCode", 5}, {"maintenance", true}, {"maintenanceNote", "Back at noon"}, {"apkLink", "https://get.test/t.apk"}});
    GameRun run(*servers, folder / "phone", "device-a");
    ASSERT_TRUE(run.RunUntil([&] {
        return CheckInternet::Instance && CheckInternet::Instance->VersionUI->Active() &&
               CheckInternet::Instance->UnderMaintanceUI->Active();
    }));
    EXPECT_EQ(CheckInternet::Instance->txtUnderMaintMesssage->text, "Back at noon");
    EXPECT_EQ(run.Title()->New_version_Link, "https://get.test/t.apk");
}

}  // namespace
}  // namespace tolvani
