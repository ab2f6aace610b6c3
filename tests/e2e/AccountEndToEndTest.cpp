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
#include "engine/Log.h"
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

// A small PNG that any decoder reads: RGBA rows in one stored (uncompressed) deflate block.
std::string MakePng(std::uint32_t width, std::uint32_t height) {
    // The CRC-32 that PNG requires, worked out bit by bit without a table.
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xffffffffu;
        for (unsigned char b : bytes) {
            c ^= b;
            // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the
            // polynomial is applied just when the bit shifted out is 1.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores its numbers with the high byte first. Each cast keeps the lowest eight bits of
    // the shifted value.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // A chunk's length counts the data alone, while its CRC covers the type and the data. Mixing
    // these up makes a decoder reject the file.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
    };
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter type, 0 for unfiltered bytes. An 8 by 8 picture thus has
        // 8 rows of 1 + 32 bytes, 264 in all.
        raw.push_back('\0');
        // Green rises by 8 per column, from 0x80 to 0xb8 at width 8, and the alpha byte is opaque.
        // Past 16 columns the green byte would wrap to 0.
        for (std::uint32_t x = 0; x < width; ++x) raw += std::string{'\x30', static_cast<char>(0x80 + x * 8), '\x7f', '\xff'};
    }
    // Adler-32 over the uncompressed bytes, the checksum that closes a zlib stream: a is the
    // running sum starting at 1, b the sum of the a values.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block gives its length in 16 bits, so this one-block layout holds at most 65535 raw
    // bytes. The 264 used here fit easily; a much larger picture would need several blocks.
    const auto length = static_cast<std::uint16_t>(raw.size());
    // Two zlib header bytes, then 1 for a final stored block, then the length and its complement
    // with the low byte first. For 264, which is 0x0108, the length bytes are 08 01 and the
    // complement f7 fe.
    std::string zlib = {'\x78', '\x01', '\x01', static_cast<char>(length & 0xff), static_cast<char>(length >> 8),
                        static_cast<char>(~length & 0xff), static_cast<char>((~length >> 8) & 0xff)};
    zlib += raw + be32((b << 16) | a);
    // After the size come bit depth 8, colour type 6 for RGBA, and zeros for compression, filter
    // and interlace. The brace list keeps those zero bytes, which a plain C string would cut off.
    const std::string header = be32(width) + be32(height) + std::string{'\x08', '\x06', '\0', '\0', '\0'};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// One start of the game on a data folder, as `tolvani --headless --data-dir FOLDER` would run it.
class GameRun {
public:
    // The folder holds the saved store and the device identity is described from it, so a second
    // run on the same folder acts as a restart of one phone, and a new folder as another phone.
    GameRun(const testing::StandInServers& servers, const fs::path& folder, const std::string& deviceId)
        : headless_(std::make_unique<engine::SqliteKeyValueStore>(folder), engine::DeviceIdentity::Describe(folder, deviceId)) {
        AppOptions options;
        options.headless = true;
        options.apiUrl = servers.ApiUrl();
        options.socketUrl = servers.SocketUrl();
        // Setting E2E_LOG in the environment, to any value, turns the development log on for a
        // failing run.
        options.developmentLog = std::getenv("E2E_LOG") != nullptr;
        InstallApp(headless_.Application(), options);

        // The app must be installed before the first scene starts. Scene 0 is the splash, which
        // leads on to the title.
        headless_.Application().Start(0);
    }
    // The body runs before headless_ is destroyed, so the app is uninstalled while its application
    // still exists.
    ~GameRun() { UninstallApp(); }

    engine::HeadlessApp& App() { return headless_; }
    // The title screen is reached through one global instance, so runs must not overlap; tests end
    // the first run in its own block before starting the next.
    TitleScreen* Title() const { return TitleScreen::Instance; }

    // Runs frames until `done` holds; false when the real-time deadline passes first. The virtual
    // clock keeps pace with real time (at least a frame a turn), so that the connection's ping
    // watchdog sees the server's pings as a phone would.
    bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
        // The cast gives null if another kind of client is installed; the loop then runs without
        // the short wait for replies.
        auto* http = dynamic_cast<net::CurlHttpClient*>(headless_.Application().Find<net::HttpClient>());
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        auto last = Clock::now();
        while (Clock::now() < deadline) {
            // Checked before each frame, so a condition that already holds returns without
            // advancing the game.
            if (done()) return true;
            const auto now = Clock::now();
            const double real = std::chrono::duration<double>(now - last).count();
            last = now;
            // After a slow turn of, say, 0.2 real seconds the virtual clock moves 0.2 too; after a
            // quick one it still moves a full frame step.
            headless_.Advance(std::max(engine::HeadlessApp::kFrameStep, real));
            // Network replies come in real time: give them a moment without spinning.
            if (http) http->WaitForNews(std::chrono::milliseconds(2));
        }
        // The last frame may have met the condition just as time ran out, so it is asked once
        // more.
        return done();
    }
    bool Shown(const std::string& path) {
        engine::Element* element = headless_.Locate(path);
        // An element that is itself switched on but sits under a hidden parent does not count as
        // shown. A path that leads nowhere gives false, so waits can start before the screen is
        // built.
        return element && element->ActiveInHierarchy();
    }
    bool Hud() const { return OrvuHud::Instance && OrvuHud::Instance->Shown(); }
    // Both parts are needed: scene 1 is the title scene, and the instance must exist before a test
    // uses Title().
    bool OnTitle() { return headless_.Application().CurrentSceneNumber() == 1 && Title(); }
    // An empty result means the tap worked; otherwise the text says why, which is why tests
    // compare it with an empty string.
    std::string Tap(const std::string& path) { return headless_.Tap(path); }
    void Type(const std::string& path, const std::string& text) {
        auto* field = dynamic_cast<engine::InputField*>(headless_.Locate(path));
        // A failed ASSERT leaves just this helper, and the calling test carries on with the field
        // untouched.
        ASSERT_NE(field, nullptr) << path;
        field->SetText(text);
    }
    std::string Text(const std::string& path) {
        auto* text = dynamic_cast<engine::Text*>(headless_.Locate(path));
        // A missing element reads as empty text, the same as one with nothing written, so a wait
        // for non-empty text covers both.
        return text ? text->text : std::string();
    }

    // A GET through the app's own HTTP client (the servers' development endpoints).
    nlohmann::json Get(const std::string& url) {
        nlohmann::json answer;
        bool done = false;
        headless_.Application().Find<net::HttpClient>()->Send(net::HttpRequest::Get(url), [&](net::HttpReply reply) {
            // Parsing without exceptions turns a bad body into a discarded value. Callers
            // therefore ask is_object() before reading the answer.
            answer = nlohmann::json::parse(reply.body, nullptr, false);
            done = true;
        }).Detach();
        // Waiting here runs the game's frames as well, so the screen may have moved on by the time
        // the answer is returned.
        RunUntil([&] { return done; });
        return answer;
    }

private:
    engine::HeadlessApp headless_;
};

class AccountEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        // A random suffix gives each test its own folder, so saved sign-ins from one test do not
        // reach another.
        folder = fs::temp_directory_path() / ("tolvani-e2e-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        picture = folder / "picked.png";
        const std::string png = MakePng(8, 8);
        std::ofstream(picture, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    // The test's GameRun objects are locals and are already gone here, so their store is closed
    // before the folder is removed.
    void TearDown() override { fs::remove_all(folder); }

    void StartServers(const nlohmann::json& options = nlohmann::json::object()) {
        servers = std::make_unique<testing::StandInServers>(options);
        // The skip returns from this function alone, so each test must ask IsSkipped() right after
        // the call and return before it uses the servers.
        if (!servers->Started()) GTEST_SKIP() << "the stand-in servers did not start (is Node.js with server/node_modules there?)";
    }

    std::string Otp(GameRun& run, const std::string& mobile, const std::string& purpose) {
        // Takes the code from a development endpoint in place of a text message. The purpose must
        // match the step: verify for a new number, login for a known one.
        auto reply = run.Get(servers->ApiUrl() + "dev/otp?mobile_no=" + mobile + "&purpose=" + purpose);
        return reply.is_object() ? reply["data"].value("otp", "") : "";
    }

    // Signs up a new user with a picture and verifies the number, as a player would.
    void SignUp(GameRun& run, const std::string& mobile, const std::string& email) {
        // Replies and scene changes take time, so each step first waits for the control it needs
        // and then taps it.
        ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Shown("TitleUI/btnSignup"); }));
        ASSERT_EQ(run.Tap("TitleUI/btnSignup"), "");
        ASSERT_TRUE(run.RunUntil([&] { return run.Shown("SignupUI/Panel/btnSignUp"); }));
        ASSERT_EQ(run.Tap("SignupUI/Panel/btnPicture"), "");
        ASSERT_TRUE(run.App().Device().PickerOpen());
        // The tap has opened the device's picture picker, and the test answers it with the PNG
        // that SetUp wrote.
        run.App().Device().AnswerPicker(picture.string());
        run.Type("SignupUI/Panel/inpsignname", "Asha Rao");
        // The last four digits make the username, so 9876500001 gives asha0001. Later checks rely
        // on this.
        run.Type("SignupUI/Panel/inpsignusername", "asha" + mobile.substr(mobile.size() - 4));
        run.Type("SignupUI/Panel/inpsignnemail", email);
        run.Type("SignupUI/Panel/inpmobile", mobile);
        ASSERT_EQ(run.Tap("SignupUI/Panel/tglSinupT_C"), "");
        ASSERT_EQ(run.Tap("SignupUI/Panel/btnSignUp"), "");
        // The panel alone is not enough: the wait also requires the HUD to be gone before the code
        // is typed.
        ASSERT_TRUE(run.RunUntil([&] { return run.Shown("OtpUI/Panel/btnOtpOk") && !run.Hud(); }))
            << run.Text("SignupUI/Panel/txtsignupinfo");
        // Finding the words at position 0 makes this a test of the beginning, so the rest of the
        // message may vary.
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
    if (IsSkipped()) return;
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
    ASSERT_TRUE(next.RunUntil([&] { return next.OnTitle() && next.Title()->Session().ISRegistred && !next.Hud(); }));
    EXPECT_TRUE(next.Shown("LobbyUI"));
    EXPECT_EQ(next.Text("LobbyUI/Panel/PlayerStrip/txtusername"), "asha0001");
    EXPECT_EQ(next.Text("LobbyUI/Panel/PlayerStrip/txtWallet").empty(), false);
    EXPECT_GT(next.Title()->Session().serverdateTime.time_since_epoch().count(), 0);
}

TEST_F(AccountEndToEndTest, LoginByOneTimePasswordOnASecondPhoneThenSignOut) {
    StartServers();
    if (IsSkipped()) return;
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
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LobbyUI") && !run.Hud() && run.Title()->Session().ISRegistred; }))
        << run.Text("LoginUI/Panel/LoginFailedInfo");
    EXPECT_EQ(GameDefaults::USERNAME(), "asha0002");

    // Sign-out: the store is emptied and the splash brings back the signed-out title screen.
    ASSERT_EQ(run.Tap("LobbyUI/Panel/PlayerStrip/btnSettings"), "");
    ASSERT_EQ(run.Tap("SettingsUI/Panel/btnLogOut"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.App().Application().CurrentSceneNumber() == 0; }));
    ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Shown("TitleUI/btnLogin"); }));
    EXPECT_FALSE(run.Shown("LobbyUI"));
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "");
    EXPECT_EQ(run.Title()->Login().inploginPhone->TextValue(), "");
}

TEST_F(AccountEndToEndTest, PasswordResetThenChange) {
    StartServers();
    if (IsSkipped()) return;
    {
        GameRun first(*servers, folder / "phone", "device-a");
        SignUp(first, "9876500003", "asha3@example.test");
    }
    // The sign-up does not register the user on the match connection; the next start does, and
    // only a registered connection is the server's to drop.
    GameRun run(*servers, folder / "phone", "device-a");
    ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && run.Title()->Session().ISRegistred && !run.Hud(); }));
    run.Title()->Login().Action_ForgotOpen();
    run.Type("ForgotUI/Panel/inpforgotemail", "asha3@example.test");
    run.Title()->Login().Action_Forgot();
    ASSERT_TRUE(run.RunUntil([&] { return !run.Text("ForgotUI/Panel/txtforgotinfo").empty() && !run.Hud(); }));
    EXPECT_EQ(run.Text("ForgotUI/Panel/txtforgotinfo"), "A link to reset your password has been sent to your email");

    // The owner follows the mailed link and sets a password on the server's page.
    const auto mail = run.Get(servers->ApiUrl() + "dev/mail?email=asha3%40example.test");
    const std::string text = mail.is_object() ? mail["data"].value("text", "") : "";
    const auto at = text.find("token=");
    ASSERT_NE(at, std::string::npos) << text;
    net::HttpForm reset;
    reset.Add("token", text.substr(at + 6)).Add("new_password", "reset-pass-1").Add("repeat_password", "reset-pass-1");
    bool posted = false;
    run.App().Application().Find<net::HttpClient>()->Send(
        net::HttpRequest::Post(servers->ApiUrl() + "password_reset", reset), [&](net::HttpReply) { posted = true; }).Detach();
    ASSERT_TRUE(run.RunUntil([&] { return posted; }));

    // A reset ends every sign-in key: the match server drops the connection, the game goes back to
    // the splash, and the refused key leaves the player on the title panel to log in again.
    ASSERT_TRUE(run.RunUntil([&] { return run.OnTitle() && !run.Hud() && run.Shown("TitleUI/btnLogin") && !run.Shown("LobbyUI"); }));
    ASSERT_EQ(run.Tap("TitleUI/btnLogin"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LoginUI/Panel/btnLogin"); }));
    run.Type("LoginUI/Panel/inploginPhone", "9876500003");
    ASSERT_EQ(run.Tap("LoginUI/Panel/btnLogin"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("OtpUI/Panel/btnOtpOk") && !run.Hud(); }))
        << run.Text("LoginUI/Panel/LoginFailedInfo");
    run.Type("OtpUI/Panel/inpOtp", Otp(run, "9876500003", "login"));
    ASSERT_EQ(run.Tap("OtpUI/Panel/btnOtpOk"), "");
    ASSERT_TRUE(run.RunUntil([&] { return run.Shown("LobbyUI") && !run.Hud(); })) << run.Text("LoginUI/Panel/LoginFailedInfo");

    run.Title()->Session().Action_Settings_Open();
    ASSERT_EQ(run.Tap("SettingsUI/Panel/btnchangepws"), "");
    struct Step {
        std::string oldPassword, newPassword, shown;
    };
    const Step steps[] = {
        {"not-it", "brand-new-1", "Old password is incorrect"},
        {"reset-pass-1", "brand-new-1", "Password changed successfully"},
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
        run.Title()->Login().Action_Close_ChangePws();
        run.Title()->Login().Action_Open_ChangePws();
    }
    // The change kept the key that made it: the player stays signed in.
    EXPECT_TRUE(run.Shown("LobbyUI"));
}

TEST_F(AccountEndToEndTest, AnOldVersionAndMaintenanceRaiseTheirNotices) {
    StartServers({{"versionCode", 5}, {"maintenance", true}, {"maintenanceNote", "Back at noon"}, {"apkLink", "https://get.test/t.apk"}});
    if (IsSkipped()) return;
    GameRun run(*servers, folder / "phone", "device-a");
    ASSERT_TRUE(run.RunUntil([&] {
        return CheckInternet::Instance && CheckInternet::Instance->VersionUI->Active() &&
               CheckInternet::Instance->UnderMaintanceUI->Active();
    }));
    EXPECT_EQ(CheckInternet::Instance->txtUnderMaintMesssage->text, "Back at noon");
    EXPECT_EQ(run.Title()->Session().New_version_Link, "https://get.test/t.apk");
}

}  // namespace
}  // namespace tolvani
