// The profile panel and the identity-document upload on a scripted web API, with the recording
// picture picker answered as a user would.

#include "tests/frontend/LobbyFixture.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ui/WarningScreen.h"

namespace tolvani {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A PNG header followed by filler, `size` bytes in all.
std::string PngOfSize(std::size_t size) {
    // The length is passed explicitly because the literal contains zero bytes. A string built from
    // the pointer alone would stop at the first of them instead of taking all 33.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    // Resizing also cuts, so a size below 33 would lose part of the header. The smallest size used
    // in the tests below is 90.
    bytes.resize(size, 'x');
    return bytes;
}

// Gives each test a started title scene with a stored name and e-mail, and a folder of its own for
// picked files. A test acts on the panel, finds the request in the scripted web API, completes it
// through Answer, and then compares the stored values, the fields and the busy indicator.
class ProfileTest : public testing::LobbyFixture {
protected:
    // The name and e-mail are stored before Restart because the scene takes its starting values
    // from the store; set afterwards, the fields and oldname would not hold them.
    void SetUp() override {
        LobbyFixture::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("tolvani-profile-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        GameDefaults::USERNAME("asha");
        GameDefaults::EMAIL("asha@x.in");
        Restart();
    }
    void TearDown() override {
        fs::remove_all(folder);
        LobbyFixture::TearDown();
    }
    // Reloads the scene so that it picks up whatever the test has just stored. Clearing the event
    // log last means a test sees just the events that follow the start, not those of the start
    // itself or of an earlier case.
    void Restart() {
        StartTitle();
        http->Poll();
        engine::EventLog::Instance().Clear();
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the whole file is on disk before the path is returned. Binary mode keeps the bytes and
        // their count exact.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Counts requests by the end of their URL, whatever their method, so ".png" counts picture
    // downloads as well. Requests pile up across Restart, which is why callers compare with an
    // earlier count.
    std::size_t Posts(const std::string& ending) {
        std::size_t count = 0;
        for (const auto& request : http->Requests()) count += request.url.ends_with(ending);
        return count;
    }
    // Completes the newest request with status 200 and gives the app a step to handle it. At least
    // one request must have been made, or the index wraps around. An older request has to be
    // completed by its own index.
    void Answer(const std::string& body) {
        http->Complete(http->Requests().size() - 1, net::HttpReply{body, {}, 200});
        headless.Advance(0.1);
    }
    std::string WarningText() {
        // A hidden screen gives an empty text too, so a message left over from an earlier warning
        // does not count as showing.
        return WarningScreen::instance && WarningScreen::instance->Shown() ? WarningScreen::instance->warningText->text : "";
    }
    void EndEdit(engine::InputField* field, const std::string& text) {
        field->BeginEdit();
        field->SetText(text);
        field->EndEdit();
        headless.Advance(0.1);
    }

    fs::path folder;
};

TEST_F(ProfileTest, TheNameChangeStoresTheFieldOnlyWhenTheServerAgrees) {
    // Stored leaves "asha_rao" in both the store and the field, PutBack leaves "asha" in both, and
    // Unchanged keeps "asha" stored while the field still shows the typed "asha_rao".
    enum class After { Stored, PutBack, Unchanged };
    struct Case {
        const char* body;
        After after;
        bool hudLeftUp;
    };
    // Status 1 is accepted as a number or as text, but true is not. An empty reply takes the
    // indicator down, while a reply with no usable status leaves it up.
    const Case cases[] = {
        {R"({"status":1,"message":"Profile updated","data":{}})", After::Stored, false},
        {R"({"status":"1"})", After::Stored, false},
        {R"({"status":0,"message":"Username taken"})", After::PutBack, false},
        {"", After::Unchanged, false},
        {"Internal error", After::Unchanged, true},
        {R"({"message":"no status"})", After::Unchanged, true},
        {R"({"status":true})", After::Unchanged, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // An earlier case may have stored "asha_rao". Without this reset the scene would start
        // with that name, the edit would be no change, and Last would return the post of the case
        // before.
        GameDefaults::USERNAME("asha");
        Restart();
        // A case such as "Internal error" leaves the indicator up; hiding it here makes the later
        // check prove that this edit raised it.
        if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
        EndEdit(title().Profile().inpusername, "asha_rao");
        const auto* post = http->Last("/profile_update");
        ASSERT_NE(post, nullptr);
        ASSERT_EQ(post->form.Fields().size(), 2u);
        EXPECT_EQ(post->form.Fields()[0].name, "token");
        EXPECT_EQ(post->form.Fields()[1].name, "name");
        EXPECT_EQ(post->form.Fields()[1].value, "asha_rao");
        EXPECT_TRUE(HudShown());
        Answer(c.body);
        EXPECT_EQ(GameDefaults::USERNAME(), c.after == After::Stored ? "asha_rao" : "asha");
        EXPECT_EQ(title().Profile().inpusername->TextValue(), c.after == After::PutBack ? "asha" : "asha_rao");
        EXPECT_EQ(HudShown(), c.hudLeftUp);
        EXPECT_EQ(title().Profile().oldname, "asha") << "the name at the start of the scene is kept";
    }
}

TEST_F(ProfileTest, TwoQuickEditsEachStoreTheFieldAsItIsWhenTheirReplyComes) {
    EndEdit(title().Profile().inpusername, "first");
    // The index is kept because Answer completes the newest request, which will be the one for
    // "second".
    const std::size_t firstRequest = http->Requests().size() - 1;
    EndEdit(title().Profile().inpusername, "second");
    EXPECT_EQ(Posts("/profile_update"), 2u);
    Answer(R"({"status":0})");  // the second is refused: the stored name comes back into the field
    EXPECT_EQ(title().Profile().inpusername->TextValue(), "asha");
    http->Complete(firstRequest, net::HttpReply{R"({"status":1})", {}, 200});
    headless.Advance(0.1);
    EXPECT_EQ(GameDefaults::USERNAME(), "asha") << "the first stores the field as it is when its reply comes";
}

TEST_F(ProfileTest, AnEmptiedNameComesBackAsTheNameOfTheScenesStart) {
    // The store changes while the scene keeps running, so the two possible sources differ: the
    // emptied field must return to "asha" from the scene's start and not to "later-name".
    GameDefaults::USERNAME("later-name");
    const std::size_t before = Posts("/profile_update");
    EndEdit(title().Profile().inpusername, "");
    EXPECT_EQ(title().Profile().inpusername->TextValue(), "asha");
    EndEdit(title().Profile().inpusername, "asha");
    EXPECT_EQ(Posts("/profile_update"), before) << "neither an empty nor the old name is sent";
}

TEST_F(ProfileTest, TheEmailChangeLeavesTheVerificationAlone) {
    struct Case {
        const char* body;
        const char* stored;
        const char* field;
    };
    const Case cases[] = {
        {R"({"status":1,"message":"ok"})", "new@x.in", "new@x.in"},
        {R"({"status":0,"message":"E-mail taken"})", "asha@x.in", "asha@x.in"},
        {"", "asha@x.in", "new@x.in"},
        {"[]", "asha@x.in", "new@x.in"},
        {R"({"message":"no status"})", "asha@x.in", "new@x.in"},
        {R"({"status":[1]})", "asha@x.in", "new@x.in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        GameDefaults::EMAIL("asha@x.in");
        // Set to true in each case so that a change of address that cleared the flag would show
        // up, even when the new address is accepted.
        GameDefaults::EMAIL_VERIFIED(true);
        Restart();
        EndEdit(title().Profile().inpprofileEmail, "new@x.in");
        const auto* post = http->Last("/profile_update");
        ASSERT_NE(post, nullptr);
        ASSERT_NE(post->form.Find("email"), nullptr);
        EXPECT_EQ(*post->form.Find("email"), "new@x.in");
        Answer(c.body);
        EXPECT_EQ(GameDefaults::EMAIL(), c.stored);
        EXPECT_EQ(title().Profile().inpprofileEmail->TextValue(), c.field);
        EXPECT_TRUE(GameDefaults::EMAIL_VERIFIED());
    }
    EndEdit(title().Profile().inpprofileEmail, "");
    EXPECT_EQ(title().Profile().inpprofileEmail->TextValue(), GameDefaults::EMAIL());
}

TEST_F(ProfileTest, TheBadgesFollowTheVerificationFlags) {
    struct Case {
        bool mobile, email;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // The flags change after the scene has started, so the badges must be brought up to date
        // when the panel opens. With mobile true and email false, the mobile badge shows together
        // with the edit picture and the unverified note.
        GameDefaults::MOBILE_VERIFIED(c.mobile);
        GameDefaults::EMAIL_VERIFIED(c.email);
        ASSERT_EQ(headless.Tap("btnPlay"), "");
        headless.Advance(0.1);
        ASSERT_EQ(headless.Tap("btnProfile"), "");
        headless.Advance(0.1);
        EXPECT_TRUE(title().Profile().ProfileUI->Active());
        EXPECT_EQ(title().Profile().imgMobileVerfied->ActiveInHierarchy(), c.mobile);
        EXPECT_EQ(title().Profile().imgEmailVerified->ActiveInHierarchy(), c.email);
        EXPECT_EQ(title().Profile().imgEditEmail->ActiveInHierarchy(), !c.email);
        EXPECT_EQ(title().Profile().txtEmailVerifed->ActiveInHierarchy(), !c.email);
        EXPECT_EQ(title().Profile().txtEmailVerifed->text, "your email is not verified please check your inbox.");
        EXPECT_EQ(title().Profile().pickerType, PickerType::profilePic);
        Restart();
    }
}

TEST_F(ProfileTest, APickedPictureIsCheckedBeforeItIsHeldOrSent) {
    struct Case {
        std::string bytes;
        bool signedIn;
        const char* warning;
        bool sent;
    };
    // The limit is exclusive: 1048576 bytes are refused and 1048575 pass. The format is judged
    // before the size, since 1048576 bytes of 'j' give the pick failure and not the size warning.
    // Signed out, a good picture is held but not posted.
    const Case cases[] = {
        {PngOfSize(1048576), true, "Image size should be less then 1 MB.", false},
        {PngOfSize(1048575), true, "", true},
        {PngOfSize(2000), false, "", false},
        {std::string(500, 'j'), true, "Failed to pick an image ", false},
        {std::string(), true, "Failed to pick an image ", false},
        {std::string(1048576, 'j'), true, "Failed to pick an image ", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        if (c.signedIn)
            GameDefaults::AUTH_KEY("KEY-1");
        else
            GameDefaults::DeleteAll();  // signed out: no key stored
        Restart();
        // A warning still up from the case before would otherwise be read as this one's.
        if (WarningScreen::instance) WarningScreen::instance->Hide();
        // A marker value: a refused picture must leave an earlier held one in place, and an
        // accepted one must replace it.
        title().Profile().pictureForUpload = "held before";
        const std::size_t before = Posts("/profile_update");
        title().Profile().Action_SelectProfile();
        EXPECT_TRUE(HudShown());
        ASSERT_TRUE(headless.Device().PickerOpen());
        EXPECT_EQ(Recorded("picker", "Select Image"), 1);
        headless.Device().AnswerPicker(WriteFile("pick" + std::to_string(index++) + ".png", c.bytes));
        headless.Advance(0.1);
        EXPECT_EQ(WarningText(), c.warning);
        EXPECT_EQ(Posts("/profile_update"), before + (c.sent ? 1 : 0));
        EXPECT_EQ(title().Profile().pictureForUpload, std::string(c.warning).empty() ? c.bytes : "held before");
        EXPECT_EQ(HudShown(), c.sent) << "the indicator stays only while an upload runs";
        if (c.sent) {
            const auto& fields = http->Last("/profile_update")->form.Fields();
            ASSERT_EQ(fields.size(), 2u);
            EXPECT_EQ(fields[0].name, "token");
            EXPECT_EQ(fields[1].name, "profile_pic");
            EXPECT_TRUE(fields[1].isFile);
            EXPECT_EQ(fields[1].fileName, "pic.png");
            EXPECT_EQ(fields[1].contentType, "image/png");
            EXPECT_EQ(fields[1].value.size(), c.bytes.size());
        }
        // Refused cases follow accepted ones here, so this check also relies on Restart giving the
        // slots their starting sprites back.
        for (engine::Image* slot : title().Profile().profilePictures)
            EXPECT_EQ(slot->sprite.starts_with("picked/profile-"), std::string(c.warning).empty()) << "the picked picture is shown";
    }
}

TEST_F(ProfileTest, TheSignUpPictureTakesTheSameChecksAndIsOnlyHeld) {
    GameDefaults::DeleteAll();
    Restart();
    if (WarningScreen::instance) WarningScreen::instance->Hide();
    title().Login().Action_Pick_Picture();
    // A picture of exactly kLargestPicture bytes is already too large.
    headless.Device().AnswerPicker(WriteFile("big.png", PngOfSize(ProfileKyc::kLargestPicture)));
    headless.Advance(0.1);
    EXPECT_EQ(WarningText(), "Image size should be less then 1 MB.");
    EXPECT_TRUE(title().Profile().pictureForUpload.empty());
    // Hidden so that the empty warning text after the second pick means that no new warning was
    // raised.
    WarningScreen::instance->Hide();
    title().Login().Action_Pick_Picture();
    headless.Device().AnswerPicker(WriteFile("face.png", PngOfSize(500)));
    headless.Advance(0.1);
    EXPECT_EQ(WarningText(), "");
    EXPECT_EQ(title().Profile().pictureForUpload.size(), 500u);
    EXPECT_TRUE(title().Profile().signupPicture->sprite.starts_with("picked/profile-"));
    EXPECT_EQ(Posts("/profile_update"), 0u) << "no key stored: nothing is sent";
    EXPECT_FALSE(HudShown());
}

TEST_F(ProfileTest, ACancelledPickerWarnsAndHidesTheIndicator) {
    title().Profile().Action_SelectProfile();
    headless.Device().CancelPicker();
    headless.Advance(0.1);
    EXPECT_FALSE(HudShown());
    // Cancelling has its own text, ending in a full stop, whereas an unreadable file gives the one
    // ending in a space.
    EXPECT_EQ(WarningText(), "Failed to pick an image.");
}

TEST_F(ProfileTest, TheUploadedPictureIsStoredAndFetched) {
    struct Case {
        const char* body;
        const char* stored;
        bool fetched;
        bool hudLeftUp;
    };
    // An empty address keeps the old one stored but still fetches it. An absent or non-text
    // address stops the handling with the indicator up. A refusal or an empty reply takes the
    // indicator down and fetches nothing.
    const Case cases[] = {
        {R"({"status":1,"data":{"profilepic":"http://api.test/pictures/new.png"}})", "http://api.test/pictures/new.png", true, false},
        {R"({"status":1,"data":{"profilepic":""}})", "http://api.test/pictures/old.png", true, false},
        {R"({"status":1,"data":{}})", "http://api.test/pictures/old.png", false, true},
        {R"({"status":1,"data":{"profilepic":7}})", "http://api.test/pictures/old.png", false, true},
        {R"({"status":0,"message":"Not a PNG"})", "http://api.test/pictures/old.png", false, false},
        {"", "http://api.test/pictures/old.png", false, false},
        {"<html>", "http://api.test/pictures/old.png", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        GameDefaults::PROFILEPIC("http://api.test/pictures/old.png");
        Restart();
        title().Profile().Action_SelectProfile();
        headless.Device().AnswerPicker(WriteFile("upload.png", PngOfSize(400)));
        headless.Advance(0.1);
        // Counted after the restart and the upload, so the difference covers just the downloads
        // that the reply sets off.
        const std::size_t gets = Posts(".png");
        Answer(c.body);
        EXPECT_EQ(GameDefaults::PROFILEPIC(), c.stored);
        EXPECT_EQ(Posts(".png") - gets, c.fetched ? 1u : 0u);
        EXPECT_EQ(HudShown(), c.hudLeftUp);
        if (c.fetched) {
            // The newest request is now the download, so this answers it with picture bytes. The
            // sprite is named after the URL, which for the empty address is still the old one.
            Answer(PngOfSize(90));
            EXPECT_EQ(title().Profile().ProfileImage->sprite, engine::PictureStore::NameForUrl(c.stored));
            for (engine::Image* slot : title().Profile().profilePictures) EXPECT_EQ(slot->sprite, title().Profile().ProfileImage->sprite);
        }
        if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    }
}

TEST_F(ProfileTest, AFailedPictureDownloadLeavesThePicturesAsTheyWere) {
    const std::string before = title().Profile().ProfileImage->sprite;
    // The failures are a connection that never answered, an HTTP error, and a 200 whose body is no
    // picture; the last shows that the status code alone is not enough.
    for (const net::HttpReply& reply : {net::HttpReply{"", "refused", 0}, net::HttpReply{"Not found", "", 404},
                                        net::HttpReply{"not a picture", "", 200}}) {
        title().Profile().LoadImage("http://api.test/pictures/x.png");
        http->Complete(http->Requests().size() - 1, reply);
        headless.Advance(0.1);
        EXPECT_EQ(title().Profile().ProfileImage->sprite, before);
    }
}

TEST_F(ProfileTest, TheDocumentGoesToItsOwnEndpointAndOnlySuccessClosesThePopUp) {
    struct Case {
        const char* body;
        const char* message;
        bool closes;
        bool hudLeftUp;
    };
    // Closing needs status 1 together with a message. A success without one counts as broken: the
    // prompt stays, the pop-up stays open and the indicator is left up.
    const Case cases[] = {
        {R"({"status":1,"message":"Document uploaded"})", "Document uploaded", true, false},
        {R"({"status":0,"message":"Upload a PNG"})", "Upload a PNG", false, false},
        {"", "Please upload your identity document", false, false},
        {"oops", "Please upload your identity document", false, true},
        {R"({"status":1})", "Please upload your identity document", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Restart();
        title().Profile().OpenKycPopUp("Please upload your identity document");
        ASSERT_EQ(headless.Tap("btnPlay"), "");
        ASSERT_EQ(headless.Tap("btnProfile"), "");  // the profile panel after the pop-up opened
        headless.Advance(0.1);
        // Opening the profile panel has set the picker to the profile picture. The upload button
        // must switch it to the document itself, or the file would go to /profile_update.
        ASSERT_EQ(title().Profile().pickerType, PickerType::profilePic);
        ASSERT_EQ(headless.Tap("btnUploadDocument"), "");
        headless.Device().AnswerPicker(WriteFile("kyc.png", PngOfSize(600)));
        headless.Advance(0.1);
        const auto* post = http->Last("/kyc_document");
        ASSERT_NE(post, nullptr);
        ASSERT_EQ(post->form.Fields().size(), 2u);
        EXPECT_EQ(post->form.Fields()[1].name, "document");
        EXPECT_EQ(post->form.Fields()[1].fileName, "kyc.png");
        EXPECT_EQ(Posts("/profile_update"), 0u);
        Answer(c.body);
        EXPECT_EQ(title().Profile().kycErrorMessage->text, c.message);
        EXPECT_EQ(HudShown(), c.hudLeftUp);
        EXPECT_EQ(title().Profile().okayButtonKycPopUp->interactable, !c.closes);
        // Answer has already advanced 0.1 s, so this checks at 4.9 s after the reply and the next
        // step at 5.1 s. The pop-up therefore closes about five seconds after success.
        headless.Advance(4.8);
        EXPECT_TRUE(title().Profile().kycConfirmPopUp->Active());
        headless.Advance(0.2);
        EXPECT_EQ(title().Profile().kycConfirmPopUp->Active(), !c.closes);
        if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    }
}

}  // namespace
}  // namespace tolvani
