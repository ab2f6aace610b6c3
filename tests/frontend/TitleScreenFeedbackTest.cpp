// What a first-time player sees of the title screen's work: panels that make way without
// flashing, toasts that are drawn, the outside sign-in's result on the sign-in panel, the picture
// a sign-up sends, and one restart when the network comes back.

#include <gtest/gtest.h>

#include <string>

#include "engine/EventLog.h"
#include "net/HttpForm.h"
#include "services/GameApiManager.h"
#include "tests/frontend/TitleTestApp.h"
#include "ui/DefaultPicture.h"
#include "ui/Toast.h"

namespace tolvani {
namespace {

using nlohmann::json;

using testing::Record;

// Drives the title screen through a headless app and checks what ends up on screen, in the fake
// HTTP client's requests and in the event log. Each test starts the title scene, acts by tapping
// or by calling a panel's method, plays the server's answers by hand, and advances app time so the
// effects can appear. The Facebook fixture further down adds the identity service on top of these
// helpers. The event log is shared through one instance, so counts depend on when it was last
// cleared.
class TitleFeedbackTest : public testing::TitleTestApp {
protected:
    std::string ToastOnScreen() {
        ToastPresenter* toasts = ToastPresenter::Of(app.Application());
        return toasts ? toasts->Current() : "<no toast layer>";
    }
    // The stored key makes the title screen send auto_login on start. Once that is answered, a
    // join must have gone out over the socket by the time 2.1 seconds pass, or the assertion on
    // its answer fails.
    void SignIn() {
        GameDefaults::AUTH_KEY("KEY-1");
        StartTitle();
        Answer("auto_login", Record());
        app.Advance(2.1);
        ASSERT_TRUE(socket->AnswerLast("join", json{{"status", 1}, {"server_time", "1000"}, {"joined", 0}}));
        app.Advance(0.1);
    }
    // Looks only at the newest request to that endpoint, and a plain text field of the same name
    // does not count. Null means either no request or no such file.
    const net::HttpForm::Field* FileField(const std::string& ending, const std::string& name) {
        const auto* request = http->Last(ending);
        if (!request) return nullptr;
        for (const auto& field : request->form.Fields())
            if (field.name == name && field.isFile) return &field;
        return nullptr;
    }
    // Counts entries since the log was last cleared; the scene number is compared as text, so "0"
    // and not 0.
    static std::size_t Scenes(const std::string& number) {
        std::size_t count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek())
            count += entry.at("kind") == "scene" && entry.value("detail", std::string()) == number;
        return count;
    }
};

TEST_F(TitleFeedbackTest, PlayOpensTheLobbyWithoutShowingAnySignInForm) {
    StartTitle();
    app.Advance(1);
    // Also after a sign-in panel was opened and closed again: it is away, and stays away.
    Title().Login().Action_LoginOpen();
    app.Advance(1);
    Title().Login().Action_LoginClose();
    app.Advance(1);
    // The second round repeats the tap after the lobby has been closed once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(app.Tap("btnPlay"), "");
        // Frames run one at a time because a form that flashed for a single frame would go
        // unnoticed after a longer advance.
        for (int frame = 0; frame < 60; ++frame) {
            app.RunFrame();
            for (const char* form : {"LoginUI", "SignupUI", "OtpUI"}) ASSERT_FALSE(Shown(form)) << form << " at frame " << frame;
        }
        EXPECT_TRUE(Shown("LobbyUI"));
        Title().Action_Lobby_Close();
        app.Advance(0.5);
    }
}

TEST_F(TitleFeedbackTest, CopyingTheRoomCodeShowsTheToastOnScreen) {
    SignIn();
    TitleScreen::RoomCode = "4711";
    Title().Lobby().Action_Created_RoomClick();
    app.Advance(0.1);
    EXPECT_EQ(app.Device().Clipboard(), "4711");
    EXPECT_EQ(ToastOnScreen(), "Code is copied 4711");
}

TEST_F(TitleFeedbackTest, ASignUpWithoutAPictureSendsTheDefaultOneAndSignOutForgetsAPickedOne) {
    StartTitle();
    // An ASSERT inside a helper only leaves the helper, so this wrapper is what ends the test if
    // the form could not be sent.
    ASSERT_NO_FATAL_FAILURE(SendSignUp("Asha Rao", "98765"));
    const net::HttpForm::Field* picture = FileField("signup", "profile_pic");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->fileName, "pic.png");
    EXPECT_EQ(picture->value, DefaultProfilePicture());
    // The eight-byte PNG signature; the explicit length makes the string exactly those bytes.
    EXPECT_EQ(picture->value.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(picture->value.size(), 1000u) << "a whole picture, never an empty file";

    // A picture held (as a picked or Facebook picture is) goes instead, until sign-out.
    const std::string picked = DefaultProfilePicture() + "held";
    // The held picture is the default plus four characters, so the comparison below can tell the
    // two apart.
    Title().Profile().SetFBPic(picked);
    // The first sign-up was never answered, so the form is still open and filled in, and the same
    // button sends a second request.
    Tap("SignupUI/Panel/btnSignUp");
    ASSERT_NE(FileField("signup", "profile_pic"), nullptr);
    EXPECT_EQ(FileField("signup", "profile_pic")->value, picked);
    // Nobody has signed in during this test, so a key is stored by hand before signing out.
    GameDefaults::AUTH_KEY("KEY-1");
    Title().Session().Action_LogOut();
    EXPECT_EQ(Title().Profile().pictureForUpload, "");
    // The held picture is now empty, and the getter falls back to the default instead of returning
    // the empty string.
    EXPECT_EQ(Title().Profile().PictureForSignUp(), DefaultProfilePicture());
    EXPECT_EQ(Title().Profile().signupPicture->sprite, Title().Profile().DefalutProfile);
}

TEST_F(TitleFeedbackTest, ANetworkOutageRestartsTheTitleScreenOnceWhenTheNetworkIsBack) {
    SignIn();
    engine::Image* avatar = Title().Profile().profilePictures.front();
    // A marker value: if it is still there during the outage, the profile picture was not reset.
    avatar->sprite = "remote/asha";
    // Drops the entries from start-up so that only scene changes from here on are counted.
    engine::EventLog::Instance().Clear();
    // The network goes, and with it the match connection.
    app.Device().SetReachable(false);
    socket->DropConnection();
    app.Advance(5);
    EXPECT_EQ(Scene(), 1) << "the notice covers the screen; nothing restarts while there is no network";
    EXPECT_FALSE(Title().Session().ISRegistred);
    EXPECT_EQ(avatar->sprite, "remote/asha");
    app.Device().SetReachable(true);
    socket->RestoreConnection();
    // Long enough for a second restart to show up, since both the device's network and the match
    // connection have come back.
    app.Advance(10);
    EXPECT_EQ(Scenes("0"), 1u) << "one restart at the splash, when the network is back";
}

class FacebookSignInTest : public TitleFeedbackTest {
protected:
    // The base set-up has to run first because it creates the HTTP client passed on here. The
    // manager sits under the persistent root and is added before the title scene starts.
    void SetUp() override {
        TitleFeedbackTest::SetUp();
        IdentitySettings settings;
        settings.baseUrl = "http://identity.test/";
        settings.clientId = "7";
        identity = app.Application().Persistent().Root().Add<engine::Element>("GameApiManager")->AddBehaviour<GameApiManager>(
            *http, settings);
        StartTitle();
        app.Advance(1);
    }
    // The state the sign-in's login page carries, from the address handed to the browser.
    std::string StateOfLoginPage() {
        std::string page;
        // Later entries overwrite earlier ones, so after a second tap this yields the state of the
        // newest login page.
        for (const auto& entry : engine::EventLog::Instance().Peek())
            if (entry.at("kind") == "browser") page = entry.value("detail", std::string());
        const auto at = page.find("state=");
        if (at == std::string::npos) return {};
        // Skips the six characters of "state=" and stops before the next "&": "state=abc&x=1"
        // gives "abc". With no "&" after it, the length becomes huge and substr stops at the end
        // of the address.
        return page.substr(at + 6, page.find('&', at) - at - 6);
    }
    GameApiManager* identity = nullptr;
};

TEST_F(FacebookSignInTest, ARefusedSignInShowsItsResultOnTheSignInPanelAtOnce) {
    ASSERT_EQ(app.Tap("btnFbLogin"), "");
    EXPECT_FALSE(HudShown()) << "the browser is up; the title screen waits without an indicator";
    ASSERT_FALSE(StateOfLoginPage().empty());
    // Hands over the browser's callback address directly; a refusal carries an error and no code.
    identity->GetRequestTokan("http://127.0.0.1:1/callback?error=access_denied");
    app.Advance(0.1);
    EXPECT_EQ(TextOf("TitleUI/txtFbLoginFalied"), "Facebook login Denied");
    EXPECT_FALSE(HudShown());
    app.Advance(25);
    EXPECT_EQ(Scene(), 1) << "no watchdog restart";

    // A failed exchange keeps the service's error in the same label.
    ASSERT_EQ(app.Tap("btnFbLogin"), "");
    identity->GetRequestTokan("http://127.0.0.1:1/callback?code=abc&state=" + StateOfLoginPage());
    app.Advance(0.1);
    // An error text makes the fake reply carry status 0 and an empty body, like a connection that
    // never succeeded.
    Answer("auth/token", "", "connection refused");
    // rfind from position 0 tests for a prefix only, leaving the rest of the message open.
    EXPECT_EQ(TextOf("TitleUI/txtFbLoginFalied").rfind("Error  : ", 0), 0u) << TextOf("TitleUI/txtFbLoginFalied");
    EXPECT_FALSE(HudShown());
}

TEST_F(FacebookSignInTest, TheFacebookRecordNeedsNoFacebookId) {
    ASSERT_EQ(app.Tap("btnFbLogin"), "");
    identity->GetRequestTokan("http://127.0.0.1:1/callback?code=abc&state=" + StateOfLoginPage());
    app.Advance(0.1);
    // The three answers must come in this order, because each one fails unless its request is
    // already waiting: token, then profile, then the game's own login.
    Answer("auth/token", R"({"access_token":"T-1","token_type":"bearer"})");
    EXPECT_TRUE(HudShown()) << "from the exchange on, the sign-in is under way";
    Answer("Profile/basicinfo", R"({"name":"Asha"})");
    Answer("fb_login", Record({{"facebook_id", "<remove>"}, {"can_refer", "<remove>"}}));
    EXPECT_EQ(GameDefaults::AUTH_KEY(), "KEY-2");
    // The 3 is total_win from the shared record, which still arrives although two other fields
    // were removed.
    EXPECT_EQ(GameDefaults::TOTALWINMATCH(), 3) << "the record is read to its end";
    EXPECT_TRUE(Shown("LobbyUI"));
    EXPECT_FALSE(HudShown());
}

}  // namespace
}  // namespace tolvani
