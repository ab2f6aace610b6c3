// The title screen's account flows against the fake web API and the fake match server: the
// start sequence, the version check, the registration, login, sign-up, passwords, settings,
// sign-out, and what every operation does with a broken reply.

#include <gtest/gtest.h>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "services/SoundManager.h"
#include "tests/frontend/TitleTestApp.h"

namespace tolvani {
namespace {

using nlohmann::json;

using testing::Record;

// Builds a reply in the server's usual shape. Left out, the data is an empty object and not null,
// so a handler finds a data object with no keys in it.
std::string Envelope(int status, const std::string& message, json data = json::object()) {
    return json{{"status", status}, {"message", message}, {"data", data}}.dump();
}

// Plays both servers for the title screen. The usual path is SignedInBefore, StartTitle, a reply
// to "auto_login", two seconds of waiting, and then AnswerJoin for the match server's side. Tests
// stop the path at different points to see what has been stored and shown by then.
class TitleAccountTest : public testing::TitleTestApp {
protected:
    // Must run before StartTitle, because the stored key is what makes the start post
    // "auto_login". The name differs from the "asha" of Record, so a test can tell whether the
    // reply's name was stored.
    void SignedInBefore(const std::string& key = "KEY-1") {
        GameDefaults::AUTH_KEY(key);
        GameDefaults::USERNAME("old-name");
    }
    // The server acknowledges the "join" with this answer.
    void AnswerJoin(const json& ack) {
        // A fatal assertion in a helper leaves the helper and not the test, so the caller's later
        // checks still run after a failure here.
        ASSERT_NE(socket->LastSent("join"), nullptr) << "no join was sent";
        ASSERT_TRUE(socket->AnswerLast("join", ack));
        app.Advance(0.1);
    }
};

TEST_F(TitleAccountTest, AFirstRunAsksOnlyForTheVersionAndTheServerTime) {
    StartTitle();
    app.Advance(1);
    // With no key stored there is no "auto_login"; the version check is the single web request,
    // and the server time is asked for over the socket.
    ASSERT_EQ(http->Requests().size(), 1u);
    EXPECT_EQ(http->Requests()[0].method, net::HttpMethod::Get);
    EXPECT_EQ(http->Requests()[0].url, "http://api.test/app_version");
    // The event name is matched letter by letter, in the spelling the client sends.
    EXPECT_NE(socket->LastSent("srever_time"), nullptr);
    EXPECT_EQ(socket->LastSent("join"), nullptr);
    EXPECT_TRUE(Shown("TitleUI"));
    EXPECT_FALSE(HudShown());
    EXPECT_EQ(Title().Login().inploginPhone->TextValue(), "");
}

TEST_F(TitleAccountTest, AutomaticSignInFollowsTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        bool lobbyShown;
        bool hudShown;  // just after the reply
        const char* storedKey;
        const char* storedName;
    };
    // The stored key and name show how far each reply was handled. The token is stored first, then
    // the verified flag is read, then the name is stored: a numeric flag leaves KEY-2 with
    // "old-name", while an absent e-mail leaves KEY-2 with "asha". The referral code and the win
    // balance may be absent without stopping the sign-in.
    const Case cases[] = {
        {"empty reply", "", false, false, "KEY-1", "old-name"},
        {"refused", Envelope(0, "Session expired"), false, false, "KEY-1", "old-name"},
        {"status as text", json{{"status", "1"}, {"message", ""}, {"data", json::parse(Record())["data"]}}.dump(),
         true, true, "KEY-2", "asha"},
        {"not JSON", "<html>bad gateway</html>", false, true, "KEY-1", "old-name"},
        {"required key missing", Record({{"email", "<remove>"}}), false, true, "KEY-2", "asha"},
        {"verified flag as a number", Record({{"otp_verified", 1}}), false, true, "KEY-2", "old-name"},
        {"null counts as missing", Record({{"mobileno", nullptr}}), false, true, "KEY-2", "asha"},
        {"optional keys missing", Record({{"referral_code", "<remove>"}, {"win_wallet", "<remove>"}}), true, true,
         "KEY-2", "asha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have stored KEY-2 and "asha", so each case starts again from KEY-1 and
        // "old-name".
        app.Store().DeleteAll();
        SignedInBefore();
        // Requests add up over the cases, so the check below looks for growth past this count.
        const std::size_t versionChecks = Count("app_version");
        StartTitle();
        ASSERT_TRUE(HudShown());
        EXPECT_EQ(Field("auto_login", "token"), "KEY-1");
        Answer("auto_login", c.reply);
        EXPECT_EQ(Shown("LobbyUI"), c.lobbyShown);
        EXPECT_EQ(HudShown(), c.hudShown);
        EXPECT_EQ(GameDefaults::AUTH_KEY(), c.storedKey);
        EXPECT_EQ(GameDefaults::USERNAME(), c.storedName);
        // Only a complete sign-in goes on to the version check and the registration.
        const bool signedIn = c.lobbyShown;
        // The version check follows a completed sign-in and also an empty or refused reply, which
        // takes the indicator down. For "not JSON" the lobby is hidden and the indicator is up, so
        // this is false and no version check is expected.
        const bool reachedTheEnd = signedIn || !c.hudShown;
        EXPECT_EQ(Count("app_version") > versionChecks, reachedTheEnd);
        // Just past the two seconds that the registration waits after a sign-in.
        app.Advance(2.1);
        EXPECT_EQ(socket->LastSent("join") != nullptr, signedIn);
        if (c.hudShown && !signedIn) {
            // Nothing but the watchdog ends a stopped start: "Failed", then the splash.
            EXPECT_TRUE(OrvuHud::Instance->WatchdogRunning());
            // With the 2.1 s above, more than 21 s have passed since the reply, enough for the
            // watchdog to run out and load scene 0.
            app.Advance(19);
            EXPECT_EQ(Scene(), 0);
        }
        // Empties the list of sent messages, so a "join" from this case cannot be taken for one of
        // the next.
        socket->TakeSent();
    }
}

TEST_F(TitleAccountTest, TheIndicatorStaysUpUntilTheRegistrationIsAcknowledged) {
    SignedInBefore();
    StartTitle();
    Answer("auto_login", Record());
    ASSERT_TRUE(Shown("LobbyUI"));
    app.Advance(1.5);
    EXPECT_EQ(socket->LastSent("join"), nullptr) << "the registration waits two seconds";
    // 1.5 + 0.6 = 2.1 seconds, so the join falls between the two checks.
    app.Advance(0.6);
    ASSERT_NE(socket->LastSent("join"), nullptr);
    // The join carries the key from the reply, not the KEY-1 that was stored before the start.
    EXPECT_EQ(socket->LastSent("join")->data, (json{{"token", "KEY-2"}}));
    EXPECT_TRUE(HudShown());
    // The server time is sent as text holding milliseconds; a plain number is not accepted, as the
    // next test shows. This acknowledgement, not the sign-in reply, is what takes the indicator
    // down.
    AnswerJoin({{"status", 1}, {"server_time", "1766534400000"}, {"joined", 0}});
    EXPECT_FALSE(HudShown());
    EXPECT_TRUE(Title().Session().ISRegistred);
    EXPECT_EQ(Title().Session().serverdateTime.time_since_epoch().count(), 1766534400000);
    ASSERT_NE(socket->LastSent("get_online_players"), nullptr);
    ASSERT_TRUE(socket->AnswerLast("get_online_players", {{"count", 57}}));
    app.Advance(0.1);
    EXPECT_EQ(TextOf("LobbyUI/Panel/PlayerStrip/txtOnlinePlayerCount"), "57");
    EXPECT_EQ(TextOf("LobbyUI/Panel/PlayerStrip/txtusername"), "asha");
    EXPECT_FALSE(Shown("LobbyUI/Panel/btnClose")) << "signed in, the lobby is the home screen";
    // The clock runs on, and a new server time restarts it rather than adding a second clock.
    app.Advance(3);
    // The clock moves in whole seconds: three ticks of 1000 ms on top of the acknowledged time.
    // The few tenths advanced since then do not show.
    EXPECT_EQ(Title().Session().serverdateTime.time_since_epoch().count(), 1766534403000);
    // Starting from 2000, two seconds give 4000. If the first clock were still running beside the
    // new one, the value would run ahead of that.
    ASSERT_TRUE(Title().Session().SetServerTime(json("2000")));
    app.Advance(2);
    EXPECT_EQ(Title().Session().serverdateTime.time_since_epoch().count(), 4000);
}

TEST_F(TitleAccountTest, TheJoinAcknowledgementDecidesTheSession) {
    struct Case {
        const char* name;
        json ack;
        bool registered;
        int sceneAfter;
        bool storeKept;
    };
    // Here status has to be the number 1; the text "1" that the web reply allows is not enough. An
    // unusable acknowledgement leaves the player on the title scene with the key kept, a status of
    // 0 empties the store and goes to scene 0, and a player still seated is registered and taken
    // to scene 3.
    const Case cases[] = {
        {"server time as a number", {{"status", 1}, {"server_time", 1766534400000}, {"joined", 0}}, false, 1, true},
        {"server time not a number", {{"status", 1}, {"server_time", "soon"}, {"joined", 0}}, false, 1, true},
        {"refused key", {{"status", 0}}, false, 0, false},
        {"still seated at a table", {{"status", 1}, {"server_time", "5000"}, {"joined", 1}}, true, 3, true},
        {"status as text", {{"status", "1"}, {"server_time", "5000"}, {"joined", 0}}, false, 1, true},
        {"not an object", "registered", false, 1, true},
        {"no status", {{"server_time", "5000"}}, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Store().DeleteAll();
        SignedInBefore();
        StartTitle();
        Answer("auto_login", Record());
        app.Advance(2.1);
        AnswerJoin(c.ack);
        // A refusal can already have unloaded the title, so the instance is tested before its
        // session is read.
        EXPECT_EQ(TitleScreen::Instance && TitleScreen::Instance->Session().ISRegistred, c.registered);
        // The move to the table comes later than the registration, so the scene is read after a
        // further wait.
        app.Advance(2.1);
        EXPECT_EQ(Scene(), c.sceneAfter);
        EXPECT_EQ(!GameDefaults::AUTH_KEY().empty(), c.storeKept);
        if (c.sceneAfter == 3) {
            EXPECT_TRUE(TitleScreen::AlreadyJoined);
        }
        socket->TakeSent();
    }
}

TEST_F(TitleAccountTest, AnUnverifiedNumberGetsTheVerificationPanelWithItsCountdown) {
    SignedInBefore();
    StartTitle();
    // The flag is accepted as text in capitals as well as a JSON boolean; either form of false
    // leads to the code request instead of the lobby.
    Answer("auto_login", Record({{"otp_verified", "FALSE"}}));
    EXPECT_EQ(Field("send_otp", "token"), "KEY-2");
    Answer("send_otp", Envelope(1, "OTP sent to 98765"));
    app.Advance(0.5);
    EXPECT_TRUE(Shown("OtpUI"));
    EXPECT_EQ(TextOf("OtpUI/Panel/txtOptinfo"), "OTP sent to 98765");
    // These two names choose what the shared code panel does: "otp_verify" is the endpoint the OK
    // button posts to, and "Otp_Resend_Process" makes the resend button post to "send_otp".
    EXPECT_EQ(Title().Login().VerifyProcess, "otp_verify");
    EXPECT_EQ(Title().Login().ResendProcess, "Otp_Resend_Process");
    EXPECT_FALSE(HudShown());
    // The resend button stays locked while the countdown that came with the panel runs.
    EXPECT_FALSE(Title().Login().btnotpresend->interactable);
}

TEST_F(TitleAccountTest, AnUnansweredVerificationCodeIsLeftToTheWatchdog) {
    SignedInBefore();
    StartTitle();
    Answer("auto_login", Record({{"otp_verified", false}}));
    // An empty reply neither opens the code panel nor takes the indicator down, so the watchdog is
    // the one way on from here.
    Answer("send_otp", "");
    EXPECT_FALSE(Shown("OtpUI"));
    EXPECT_TRUE(HudShown());
    EXPECT_EQ(Count("app_version"), 1u) << "the start still ends with its version check";
    app.Advance(21);
    EXPECT_EQ(Scene(), 0);
}

TEST_F(TitleAccountTest, TheResendCountdownCountsSixtySeconds) {
    StartTitle();
    Type("LoginUI/Panel/inploginPhone", "98765");
    Title().Login().Action_Login();
    Answer("send_login_otp", Envelope(1, "OTP sent"));
    // The answer came 0.1 s after the countdown began.
    engine::Text* label = Title().Login().btnotpresendLabel;
    // The checks fall at 1.05, 59.05 and 60.05 seconds of the countdown, each just after a tick:
    // the label reads 60, then 2, and then the button is released. Staying 0.05 s past the tick
    // keeps the test away from the exact moment of change.
    app.Advance(0.95);
    EXPECT_EQ(label->text, "RESEND (60)");
    // The label is smaller while the number is shown and gets its full size of 20 back when the
    // countdown ends.
    EXPECT_FLOAT_EQ(label->fontSize, 17);
    app.Advance(58);
    EXPECT_EQ(label->text, "RESEND (2)");
    EXPECT_FALSE(Title().Login().btnotpresend->interactable);
    app.Advance(1);
    EXPECT_EQ(label->text, "RESEND");
    EXPECT_FLOAT_EQ(label->fontSize, 20);
    EXPECT_TRUE(Title().Login().btnotpresend->interactable);
}

TEST_F(TitleAccountTest, TheVersionReplyRaisesTheNotices) {
    struct Case {
        const char* name;
        json data;
        bool developerMode;
        bool versionPanel;
        bool maintenancePanel;
    };
    // The app posts its own version as 6 at sign-up, and a value of 5 raises the version panel, as
    // text or as a number. Maintenance needs a capital "Y" and is passed over in developer mode.
    // With no value the reply is dropped before the maintenance flag takes effect.
    const Case cases[] = {
        {"current version", {{"value", 6}, {"undermaintenance", "N"}}, false, false, false},
        {"older app", {{"value", "5"}, {"apk_link", "https://get.test/app.apk"}}, false, true, false},
        {"maintenance", {{"value", 6}, {"undermaintenance", "Y"}, {"note", "Back at noon"}}, false, false, true},
        {"maintenance in developer mode", {{"value", 6}, {"undermaintenance", "Y"}}, true, false, false},
        {"lower-case flag", {{"value", 6}, {"undermaintenance", "y"}}, false, false, false},
        {"value missing", {{"undermaintenance", "Y"}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleScreen::ISDeveloperMode = c.developerMode;
        // CheckInternet exists before the title starts, so a panel raised by the case before has
        // to be put away by hand.
        CheckInternet::Instance->VersionUI->SetActive(false);
        CheckInternet::Instance->UnderMaintanceUI->SetActive(false);
        StartTitle();
        Answer("app_version", Envelope(1, "", c.data));
        EXPECT_EQ(CheckInternet::Instance->VersionUI->Active(), c.versionPanel);
        EXPECT_EQ(CheckInternet::Instance->UnderMaintanceUI->Active(), c.maintenancePanel);
    }
    // The note came from the third case, and none of the later replies replaces it.
    EXPECT_EQ(CheckInternet::Instance->txtUnderMaintMesssage->text, "Back at noon");
    // The version panel's button opens the update link in the system browser.
    TitleScreen::ISDeveloperMode = false;
    StartTitle();
    Answer("app_version", Envelope(1, "", {{"value", 5}, {"apk_link", "https://get.test/app.apk"}, {"number", "+91 1"},
                                           {"email", "help@x.in"}}));
    // Cleared so that the entries collected below come from the tap alone. Comparing the whole
    // list also proves that the link is opened exactly once.
    engine::EventLog::Instance().Clear();
    ASSERT_EQ(app.Tap("CheckInternet/VersionUI/Panel/btnUpdate"), "");
    std::vector<json> opened;
    for (const json& entry : engine::EventLog::Instance().Peek())
        if (entry["kind"] == "browser") opened.push_back(entry["detail"]);
    EXPECT_EQ(opened, std::vector<json>{"https://get.test/app.apk"});
    EXPECT_EQ(GameDefaults::WHATSUPNO(), "+91 1");
    EXPECT_EQ(GameDefaults::CONTACTEMAIL(), "help@x.in");
}

// Follows the code login from an empty form to the registration, with a refusal at both the number
// and the code. Each refusal leaves its panel usable, so the same button is tapped again with the
// fields as they were.
TEST_F(TitleAccountTest, LoginByOneTimePassword) {
    StartTitle();
    Tap("TitleUI/btnLogin");
    app.Advance(0.5);
    ASSERT_TRUE(Shown("LoginUI"));
    EXPECT_FALSE(Shown("TitleUI"));
    // The phone field is still empty, so the tap is refused on the spot and no request goes out.
    Tap("LoginUI/Panel/btnLogin");
    EXPECT_EQ(TextOf("LoginUI/Panel/LoginFailedInfo"), "Incorrect mobile no. or password");
    EXPECT_EQ(Count("send_login_otp"), 0u);

    Type("LoginUI/Panel/inploginPhone", "98765");
    Tap("LoginUI/Panel/btnLogin");
    EXPECT_TRUE(HudShown());
    EXPECT_EQ(FieldNames("send_login_otp"), (std::vector<std::string>{"mobile_no"}));
    Answer("send_login_otp", Envelope(0, "This mobile number is not registered"));
    EXPECT_EQ(TextOf("LoginUI/Panel/LoginFailedInfo"), "This mobile number is not registered");
    EXPECT_FALSE(HudShown());

    Tap("LoginUI/Panel/btnLogin");
    Answer("send_login_otp", Envelope(1, "OTP sent to 98765"));
    app.Advance(0.5);
    // The number is kept once the server has accepted it, and the verification below sends it
    // along with the code.
    EXPECT_EQ(LoginSignup::Mobile(), "98765");
    EXPECT_TRUE(Shown("OtpUI"));
    EXPECT_FALSE(Shown("LoginUI"));
    EXPECT_EQ(Title().Login().VerifyProcess, "verify_login_otp");

    Tap("OtpUI/Panel/btnOtpOk");
    EXPECT_EQ(Count("verify_login_otp"), 0u) << "an empty code sends nothing";
    Type("OtpUI/Panel/inpOtp", "123456");
    Tap("OtpUI/Panel/btnOtpOk");
    EXPECT_EQ(FieldNames("verify_login_otp"),
              (std::vector<std::string>{"mobile_no", "otp", "device_id", "platform", "onesignal_id", "deviceName",
                                        "deviceModel", "os", "processorType", "systemMemorySize"}));
    EXPECT_EQ(Field("verify_login_otp", "mobile_no"), "98765");
    Answer("verify_login_otp", Envelope(0, "Wrong code"));
    EXPECT_EQ(TextOf("LoginUI/Panel/LoginFailedInfo"), "Wrong code");
    EXPECT_TRUE(Shown("OtpUI")) << "a refused code keeps the panel open";

    Tap("OtpUI/Panel/btnOtpOk");
    Answer("verify_login_otp", Record({{"facebook_id", "fb-1"}}));
    app.Advance(0.5);
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "KEY-2");
    EXPECT_TRUE(Shown("LobbyUI"));
    EXPECT_FALSE(Shown("OtpUI"));
    // Unlike the automatic sign-in, this route takes the indicator down before the join has even
    // been sent.
    EXPECT_FALSE(HudShown());
    EXPECT_FALSE(Title().Session().btnchangepws->Active()) << "a Facebook account has no password to change";
    Title().Session().Action_Settings_Open();
    EXPECT_FALSE(Shown("SettingsUI/Panel/btnchangepws")) << "opening the settings keeps it hidden";
    EXPECT_TRUE(Shown("SettingsUI/Panel/btnLogOut"));
    // Completes the two-second wait after the accepted code, after which this route registers as
    // the automatic one does.
    app.Advance(2);
    EXPECT_NE(socket->LastSent("join"), nullptr);
}

TEST_F(TitleAccountTest, SignUpChecksItsFieldsBeforePosting) {
    struct Case {
        const char* name;
        const char* fullName;
        const char* email;
        const char* pass1;
        const char* pass2;
        bool terms;
        const char* message;  // nullptr: posted
    };
    // A name or an e-mail alone is enough, and two empty passwords count as matching. Passwords
    // are compared without trimming, so "secret" and "secret " differ, while the e-mail is trimmed
    // before it is posted.
    const Case cases[] = {
        {"nothing filled", "", "", "", "", true, "Please check the entered data"},
        {"passwords differ by a space", "Asha", "", "secret", "secret ", true, "both password not matching"},
        {"terms not accepted", "Asha", "", "", "", false, "Please Select T&C"},
        {"only the name, no passwords", "Asha", "", "", "", true, nullptr},
        {"e-mail with a leading space", "", " asha@x.in", "p", "p", true, nullptr},
    };
    // One start serves all the cases, so each case types every field and sets the toggle, leaving
    // nothing over from the one before.
    StartTitle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Title().Login().Action_SignupOpen();
        app.Advance(0.6);
        const std::size_t before = Count("signup");
        Type("SignupUI/Panel/inpsignname", c.fullName);
        Type("SignupUI/Panel/inpsignnemail", c.email);
        Type("SignupUI/Panel/inpsignpass1", c.pass1);
        Type("SignupUI/Panel/inpsignpass2", c.pass2);
        Title().Login().tglSinupT_C->SetIsOn(c.terms);
        Tap("SignupUI/Panel/btnSignUp");
        if (c.message) {
            EXPECT_EQ(TextOf("SignupUI/Panel/txtsignupinfo"), c.message);
            EXPECT_EQ(Count("signup"), before);
        } else {
            ASSERT_EQ(Count("signup"), before + 1);
            // Ends the request, so the next case does not begin with a sign-up still open.
            Answer("signup", "");
        }
    }
    // This reads the last post, the one from the e-mail case, where the leading space has been
    // dropped.
    EXPECT_EQ(Field("signup", "email"), "asha@x.in");
    EXPECT_EQ(FieldNames("signup"),
              (std::vector<std::string>{"email", "mobile_no", "name", "app_version", "referral_code", "username",
                                        "profile_pic", "platform", "device_id", "onesignal_id", "deviceName",
                                        "deviceModel", "os", "processorType", "systemMemorySize"}));
    EXPECT_TRUE(http->Last("signup")->form.HasFiles()) << "the picture goes as a file field";
    EXPECT_EQ(Field("signup", "app_version"), "6");
    // A find result of 0 means that the name begins with "pass", so any such field in the form
    // fails the test.
    for (const auto& field : http->Last("signup")->form.Fields())
        EXPECT_NE(field.name.find("pass"), 0u) << "the sign-up sends no password";
}

TEST_F(TitleAccountTest, SignUpThenMobileVerification) {
    StartTitle();
    // SendSignUp can fail with a fatal assertion that ends only the helper; the macro stops the
    // test here as well, instead of letting it go on without a post.
    ASSERT_NO_FATAL_FAILURE(SendSignUp("  Asha Rao ", "98765"));
    EXPECT_EQ(Field("signup", "name"), "Asha Rao");
    Answer("signup", Envelope(0, "This mobile number is already registered"));
    EXPECT_EQ(TextOf("SignupUI/Panel/txtsignupinfo"), "This mobile number is already registered");

    // The refusal left the form filled in, so a second tap sends the same data again.
    Tap("SignupUI/Panel/btnSignUp");
    // The key and the numeric id are stored as soon as the sign-up is accepted, before the number
    // is verified, because the "otp_verify" form is built from them.
    Answer("signup", Envelope(1, "OTP sent to 98765", {{"token", "KEY-NEW"}, {"numeric_id", "77"}}));
    app.Advance(0.5);
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "KEY-NEW");
    EXPECT_EQ(GameDefaults::USERID(), "77");
    EXPECT_TRUE(Shown("OtpUI"));
    EXPECT_EQ(TextOf("OtpUI/Panel/txtOptinfo"), "OTP sent to 98765");

    Type("OtpUI/Panel/inpOtp", "654321");
    Tap("OtpUI/Panel/btnOtpOk");
    EXPECT_EQ(FieldNames("otp_verify"), (std::vector<std::string>{"token", "numeric_id", "otp"}));
    EXPECT_EQ(Field("otp_verify", "numeric_id"), "77");
    Answer("otp_verify", Envelope(0, "Wrong code"));
    // A refused code shows its reason on the code panel itself here, whereas the login route
    // writes it to LoginFailedInfo.
    EXPECT_EQ(TextOf("OtpUI/Panel/txtOptinfo"), "Wrong code");

    Tap("OtpUI/Panel/btnOtpOk");
    // The permission flags are read from a JSON false and from the text "False" alike.
    Answer("otp_verify", Record({{"token", "KEY-NEW"}, {"can_withdraw", false}, {"can_deposit", "False"}}));
    EXPECT_TRUE(Shown("LobbyUI"));
    EXPECT_FALSE(HudShown());
    EXPECT_FALSE(Title().Wallet().CanWithdraw());
    EXPECT_FALSE(Title().Wallet().CanDeposit());
    EXPECT_TRUE(Title().Wallet().CanRefer());
    // Longer than the two-second wait of the other routes, so a delayed join would have been seen.
    app.Advance(3);
    EXPECT_EQ(socket->LastSent("join"), nullptr) << "the verification does not register; the next start does";
}

TEST_F(TitleAccountTest, PasswordsAndEmailShowTheirOwnTextsOrTheServers) {
    SignedInBefore();
    StartTitle();
    Answer("auto_login", Record());
    Title().Login().Action_Open_ChangePws();
    struct Case {
        const char* oldPassword;
        const char* new1;
        const char* new2;
        const char* reply;  // nullptr: nothing is sent
        const char* error;
        const char* shown;
    };
    // The first two rows fail the form's own checks and send nothing. An empty body with a
    // connection error shows the form's own failure text, and any other reply shows the server's
    // message, for a refusal as for a success.
    const Case cases[] = {
        {"", "", "", nullptr, "", "Details Missing"},
        {"old", "new-one", "new-two", nullptr, "", "Both password not match"},
        {"old", "new-one", "new-one", "", "connection refused", "Password Change failed"},
        {"old", "new-one", "new-one", R"({"status":0,"message":"Wrong old password"})", "", "Wrong old password"},
        {"old", "new-one", "new-one", R"({"status":1,"message":"Password changed"})", "", "Password changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Type("ChangePasswordUI/Panel/inpCPOldPws", c.oldPassword);
        Type("ChangePasswordUI/Panel/inpCPNewPws1", c.new1);
        Type("ChangePasswordUI/Panel/inpCPNewPws2", c.new2);
        const std::size_t before = Count("password_update");
        Tap("ChangePasswordUI/Panel/btnChange");
        if (c.reply) {
            ASSERT_EQ(Count("password_update"), before + 1);
            EXPECT_EQ(FieldNames("password_update"), (std::vector<std::string>{"token", "old_password", "new_password"}));
            EXPECT_EQ(http->Last("password_update")->url, "http://api.test/password_update");
            // The third argument is the connection error, which goes with an empty body in the
            // failing row.
            Answer("password_update", c.reply, c.error);
            EXPECT_FALSE(HudShown());
        } else {
            EXPECT_EQ(Count("password_update"), before);
        }
        EXPECT_EQ(TextOf("ChangePasswordUI/Panel/txtChangePwsinfo"), c.shown);
    }
    // The last row succeeded. The rows before it type all three fields again, so clearing matters
    // for what the player finds afterwards.
    EXPECT_EQ(Title().Login().inpCPOldPws->TextValue(), "") << "a changed password clears the fields";

    Title().Login().Action_ForgotOpen();
    Title().Login().Action_Forgot();
    // The forgotten-password form follows the same rule: its own "Failed" for an empty reply, the
    // server's text for a refusal.
    Answer("reset_password", "");
    EXPECT_EQ(TextOf("ForgotUI/Panel/txtforgotinfo"), "Failed");
    Title().Login().Action_Forgot();
    Answer("reset_password", Envelope(0, "Unknown address"));
    EXPECT_EQ(TextOf("ForgotUI/Panel/txtforgotinfo"), "Unknown address");

    Title().Login().Action_Email_Veri_Open();
    // The field opens filled with the address from the sign-in record; it is emptied next to reach
    // the check for a missing address.
    EXPECT_EQ(Title().Login().inpVerifyEmail->TextValue(), "asha@x.in");
    Type("VerifyEmailUI/Panel/inpVerifyEmail", "");
    Title().Login().Action_Verify_Email();
    EXPECT_EQ(TextOf("VerifyEmailUI/Panel/txtVerifyemailInfo"), "Enter your Email ID");
    Type("VerifyEmailUI/Panel/inpVerifyEmail", "asha@x.in");
    Title().Login().Action_Verify_Email();
    EXPECT_EQ(FieldNames("resend_verify_email"), (std::vector<std::string>{"email", "token"}));
    Answer("resend_verify_email", Envelope(0, "Already verified"));
    EXPECT_EQ(TextOf("VerifyEmailUI/Panel/txtVerifyemailInfo"), "Already verified");
    // A refusal is told twice: the general "Failed" on the indicator and the server's reason on
    // the panel.
    EXPECT_EQ(OrvuHud::Instance->HudMessage->text, "Failed");
    EXPECT_FALSE(HudShown());
}

TEST_F(TitleAccountTest, SettingsStoreTheirStateWhateverTheServerSays) {
    SignedInBefore();
    // Stored as true before the start so that the toggle has something to read, and so that
    // switching it off is a real change.
    GameDefaults::NOTIFICATION(true);
    StartTitle();
    Answer("auto_login", Record());
    EXPECT_TRUE(Title().Session().TglNotification->IsOn());
    Title().Session().Action_Settings_Open();
    ASSERT_TRUE(Shown("SettingsUI"));
    // Setting the toggle works as the player's tap would: the switch is stored at once and then
    // posted, with the state written as the text "False".
    Title().Session().TglNotification->SetIsOn(false);
    EXPECT_FALSE(GameDefaults::NOTIFICATION());
    EXPECT_TRUE(HudShown());
    EXPECT_EQ(FieldNames("profile_update"), (std::vector<std::string>{"token", "push_status"}));
    EXPECT_EQ(Field("profile_update", "push_status"), "False");
    // The post fails, yet the stored switch is not turned back: the choice on the device stands
    // whatever the server answers.
    Answer("profile_update", "", "connection refused");
    EXPECT_FALSE(HudShown());
    EXPECT_FALSE(GameDefaults::NOTIFICATION());
    Title().Session().TglVibration->SetIsOn(true);
    EXPECT_TRUE(GameDefaults::VIBRATION());
    Title().Session().TglSound->SetIsOn(false);
    // The sound switch is kept in a static and in the store, where off is written as "0". The
    // start below has to read it from there.
    EXPECT_FALSE(SoundManager::SoundStateMusic);
    EXPECT_EQ(app.Store().Get("SoundStateMusic"), "0");
    // The next start reads the stored switch back into the toggle.
    StartTitle();
    Answer("auto_login", Record());
    EXPECT_FALSE(Title().Session().TglSound->IsOn());
    EXPECT_TRUE(Title().Session().TglVibration->IsOn());
}

// Both ways out empty the store and load scene 0, but they differ in the connection: signing out
// closes it, and a rejected key leaves it open.
TEST_F(TitleAccountTest, SignOutAndRejectedKeysGoBackToTheSplashWithAnEmptyStore) {
    for (bool viaButton : {true, false}) {
        SCOPED_TRACE(viaButton ? "sign-out" : "rejected key");
        SignedInBefore();
        LoginSignup::Mobile("98765");
        StartTitle();
        Answer("auto_login", Record());
        if (viaButton) Title().Session().Action_LogOut();
        else Title().Session().DeleteSession();
        app.Advance(0.1);
        EXPECT_EQ(Scene(), 0);
        EXPECT_EQ(GameDefaults::AUTH_KEY(), "");
        EXPECT_EQ(LoginSignup::Mobile(), "") << "the stored mobile number goes too";
        EXPECT_EQ(connection->Client().IsConnected(), !viaButton) << "only sign-out closes the connection";
        // Brings back the connection that signing out closed, because the second pass expects to
        // find it still open after the key is rejected.
        connection->EnsureConnected();
        connection->Poll();
    }
}

TEST_F(TitleAccountTest, AGuestsSettingsOfferNoAccountButtons) {
    // No key is stored, so the player is a guest: the account buttons are hidden while the sound
    // switch and the terms remain.
    StartTitle();
    Title().Session().Action_Settings_Open();
    ASSERT_TRUE(Shown("SettingsUI"));
    for (const char* button : {"btnchangepws", "btnVerifyEmail", "btnLogOut"})
        EXPECT_FALSE(Shown(std::string("SettingsUI/Panel/") + button)) << button;
    EXPECT_TRUE(Shown("SettingsUI/Panel/TglSoundRow/TglSound"));
    EXPECT_TRUE(Shown("SettingsUI/Panel/btnTerms"));
}

TEST_F(TitleAccountTest, TheBackKeyAsksBeforeQuitting) {
    StartTitle();
    Input(engine::InputEvent::Type::Back);
    app.Advance(0.1);
    ASSERT_TRUE(Shown("ExitUI"));
    // Declining closes the question without asking the device to quit. The back key then has to
    // bring the question up a second time.
    Tap("ExitUI/Panel/btnExitNo");
    EXPECT_FALSE(Shown("ExitUI"));
    EXPECT_FALSE(app.Device().QuitRequested());
    Input(engine::InputEvent::Type::Back);
    app.Advance(0.1);
    Tap("ExitUI/Panel/btnExitYes");
    EXPECT_TRUE(app.Device().QuitRequested());
}

TEST_F(TitleAccountTest, ComingBackOrLosingTheConnectionActAsTheStartSequenceSays) {
    SignedInBefore();
    StartTitle();
    Answer("auto_login", Record());
    app.Advance(2.1);
    AnswerJoin({{"status", 1}, {"server_time", "1000"}, {"joined", 0}});
    const std::size_t versionChecks = Count("app_version");
    // The start has already asked for the server time once. Emptying the list makes the check
    // after the resume prove a new request.
    socket->TakeSent();
    Input(engine::InputEvent::Type::Pause);
    app.Advance(0.1);
    EXPECT_EQ(Count("app_version"), versionChecks) << "going to the background does nothing here";
    Input(engine::InputEvent::Type::Resume);
    app.Advance(0.1);
    // Coming back repeats the version check once and asks for the server time again, since the
    // clock may have stood still in the background.
    EXPECT_EQ(Count("app_version"), versionChecks + 1);
    EXPECT_NE(socket->LastSent("srever_time"), nullptr);
    // A dropped connection clears the registration and goes back to the splash.
    socket->DropConnection();
    app.Advance(0.1);
    EXPECT_EQ(Scene(), 0);
}

TEST_F(TitleAccountTest, SecretsNeverReachTheLog) {
    std::vector<std::string> lines;
    // The log switch outlives this test, so its state is remembered and put back below.
    const bool wasEnabled = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    // The sink holds a reference to lines, so it has to be taken out again before that vector goes
    // out of scope.
    engine::Log::SetSinkForTesting([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    TitleScreen::ISDeveloperMode = true;
    // The old and the new key share the beginning "SECRET-KEY", so a single search further down
    // finds either of them.
    SignedInBefore("SECRET-KEY-1");
    StartTitle();
    Answer("auto_login", Record({{"token", "SECRET-KEY-2"}}));
    Title().Login().inploginPhone->SetText("98765");
    Title().Login().Action_Login();
    Answer("send_login_otp", Envelope(1, "sent"));
    Title().Login().inpOtp->SetText("481516");
    Title().Login().Action_Otp_Ok();
    Answer("verify_login_otp", Envelope(0, "no"));
    Title().Login().inpCPOldPws->SetText("old-secret");
    Title().Login().inpCPNewPws1->SetText("new-secret");
    Title().Login().inpCPNewPws2->SetText("new-secret");
    Title().Login().Action_Change_Password();
    Answer("password_update", Envelope(1, "changed"));
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(wasEnabled);
    bool sawPosts = false;
    for (const std::string& line : lines) {
        // Just the first 24 characters of the session data are looked for, so a shortened copy in
        // a log line is found as well.
        const std::vector<std::string> secrets = {"SECRET-KEY", "481516", "old-secret", "new-secret",
                                                  std::string(GameDefaults::SESSION_DATA).substr(0, 24)};
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // Guards against an empty pass: without a logged post, the search for secrets would
        // succeed on a log that recorded nothing.
        sawPosts |= line.find("POST http://api.test/send_login_otp") != std::string::npos;
    }
    EXPECT_TRUE(sawPosts) << "the posts were logged, masked";
    const auto* change = http->Last("password_update");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->url.find("secret"), std::string::npos) << "passwords go in the body, never the address";
}

TEST_F(TitleAccountTest, TheWebViewRefreshesTheDataWhenItCloses) {
    SignedInBefore();
    StartTitle();
    Answer("auto_login", Record());
    Title().Session().Action_Open_WebView("https://pages.test/offers");
    ASSERT_TRUE(app.Device().WebViewOpen());
    const std::size_t before = Count("auto_login");
    // The page closes the view by sending "cancel", and that starts the same refresh of the
    // account data that RefreshData starts directly below.
    app.Device().DeliverWebViewMessage("cancel");
    app.Advance(0.1);
    ASSERT_EQ(Count("auto_login"), before + 1);
    // The refresh is stricter than the sign-in, which does without the win balance. The name is
    // stored before that key is needed and the match total after it, so the total keeps the 7 of
    // the first record and not 99.
    Answer("auto_login", Record({{"username", "asha2"}, {"total_match", 99}, {"win_wallet", "<remove>"}}));
    EXPECT_EQ(GameDefaults::USERNAME(), "asha2") << "stored before the missing key";
    EXPECT_EQ(GameDefaults::TOTALMATCH(), 7) << "the refresh requires the win balance and stops there";
    EXPECT_TRUE(HudShown()) << "left to the watchdog";
    Title().RefreshData();
    // The deposit permission may be absent: the refresh runs to its end and takes the indicator
    // down.
    Answer("auto_login", Record({{"username", "asha2"}, {"can_deposit", "<remove>"}}));
    EXPECT_EQ(GameDefaults::USERNAME(), "asha2");
    EXPECT_FALSE(HudShown());
}

// Every operation, fed a broken reply, changes only what it stores before the break and never crashes.
TEST_F(TitleAccountTest, BrokenRepliesChangeNothingAndNeverCrash) {
    // One row for each operation: how to start it and the endpoint where its request must then be
    // waiting. The start function takes the test as a parameter, so the table's lambdas need no
    // captures.
    struct Operation {
        const char* name;
        const char* endpoint;
        std::function<void(TitleAccountTest&)> start;
    };
    // Each operation meets each reply, 12 times 9 or 108 runs in one scene. The starts fill in
    // just enough for the form's own checks to pass, since a form that refuses by itself would
    // send nothing to break.
    const Operation operations[] = {
        {"refresh", "auto_login", [](TitleAccountTest& t) { t.Title().RefreshData(); }},
        {"version", "app_version", [](TitleAccountTest& t) { t.Title().Session().CheckGameVersion(); }},
        {"login request", "send_login_otp",
         [](TitleAccountTest& t) {
             t.Title().Login().inploginPhone->SetText("98765");
             t.Title().Login().Action_Login();
         }},
        {"login code", "verify_login_otp",
         [](TitleAccountTest& t) {
             // Set by hand, because no accepted login request has come before to choose the
             // endpoint for the code.
             t.Title().Login().VerifyProcess = "verify_login_otp";
             t.Title().Login().inpOtp->SetText("1");
             t.Title().Login().Action_Otp_Ok();
         }},
        {"verification code", "otp_verify",
         [](TitleAccountTest& t) {
             t.Title().Login().VerifyProcess = "otp_verify";
             t.Title().Login().inpOtp->SetText("1");
             t.Title().Login().Action_Otp_Ok();
         }},
        {"sign-up", "signup",
         [](TitleAccountTest& t) {
             t.Title().Login().inpsignname->SetText("A");
             t.Title().Login().tglSinupT_C->SetIsOn(true);
             t.Title().Login().Action_SignUp();
             // The sign-up gets a step of its own before the loop goes on to look for its request.
             t.app.Advance(0.05);
         }},
        {"resend", "send_otp",
         [](TitleAccountTest& t) {
             // The resend button serves both routes; this name sends it to "send_otp", and the one
             // in the next row to "send_login_otp".
             t.Title().Login().ResendProcess = "Otp_Resend_Process";
             t.Title().Login().Action_Otp_Resend();
         }},
        {"login resend", "send_login_otp",
         [](TitleAccountTest& t) {
             t.Title().Login().ResendProcess = "login_otp_Resend_Process";
             t.Title().Login().Action_Otp_Resend();
         }},
        {"forgot", "reset_password", [](TitleAccountTest& t) { t.Title().Login().Action_Forgot(); }},
        {"password", "password_update",
         [](TitleAccountTest& t) {
             t.Title().Login().inpCPOldPws->SetText("a");
             t.Title().Login().inpCPNewPws1->SetText("b");
             t.Title().Login().inpCPNewPws2->SetText("b");
             t.Title().Login().Action_Change_Password();
         }},
        {"e-mail", "resend_verify_email",
         [](TitleAccountTest& t) {
             t.Title().Login().inpVerifyEmail->SetText("a@b.c");
             t.Title().Login().Action_Verify_Email();
         }},
        {"push setting", "profile_update", [](TitleAccountTest& t) { t.Title().Session().ChangeSettings_Notification(true); }},
    };
    // The replies break one layer at a time: no body, no JSON, no object, no usable status, then a
    // success whose data is absent or of the wrong type, and last a refusal whose message is not
    // text.
    const std::pair<const char*, std::string> replies[] = {
        {"empty", ""},
        {"not JSON", "Service Unavailable"},
        {"an array", "[1,2,3]"},
        {"no status", R"({"message":"hi","data":{}})"},
        {"status of the wrong type", R"({"status":[1],"message":"hi"})"},
        {"success without data", R"({"status":1,"message":"ok"})"},
        {"success with data of the wrong type", R"({"status":1,"message":"ok","data":"token"})"},
        {"success with a record of wrong types",
         json{{"status", 1}, {"message", "ok"},
              {"data", {{"token", 5}, {"otp_verified", "yes"}, {"value", "six"}, {"numeric_id", json::array()}}}}
             .dump()},
        {"message of the wrong type", R"({"status":0,"message":{"text":"no"}})"},
    };
    SignedInBefore("KEY-1");
    GameDefaults::WALLET(12.5f);
    StartTitle();
    Answer("auto_login", Record({{"token", "KEY-1"}}));
    // Taken once, after a complete sign-in, and compared after every run. A value changed by one
    // broken reply would therefore also show in the runs that follow.
    const json before = GameDefaults::PropertiesJson();
    for (const Operation& operation : operations) {
        for (const auto& [replyName, body] : replies) {
            SCOPED_TRACE(std::string(operation.name) + ", " + replyName);
            operation.start(*this);
            app.Advance(0.05);
            // An index of 0 or more means that the operation's request is still open, so the reply
            // below really reaches the handler under test.
            ASSERT_GE(Pending(operation.endpoint), 0);
            Answer(operation.endpoint, body);
            json after = GameDefaults::PropertiesJson();
            // Only the push setting's own toggle state may change; the profile stays.
            after["NOTIFICATION"] = before["NOTIFICATION"];
            after["PUSHID"] = before["PUSHID"];
            EXPECT_EQ(after, before);
            EXPECT_EQ(Scene(), 1);
            // Some of these replies leave the indicator up with its watchdog running. Hiding it
            // keeps the watchdog from loading the splash in the middle of a later run.
            if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
        }
    }
}

}  // namespace
}  // namespace tolvani
