/*
 * Builds the account side of the title scene: sign-in, sign-up, password, settings and notice
 * panels, plus the title panel's sign-in buttons and the player strip. Small helpers make the
 * cards, inputs, switches and close buttons; each builder places them on a card and hands the
 * elements that later code needs to the title's Login, Session, Profile, Wallet or Lobby part.
 * Control comes back through listeners, which call Action methods on those parts. The listeners
 * hold the title by reference, so it must outlive the elements. Positions have x growing to the
 * right and y growing upward.
 */
#include "frontend/AccountPanels.h"

#include <string>

#include "engine/Elements.h"
#include "frontend/AccountSession.h"
#include "frontend/LobbyRooms.h"
#include "frontend/LoginSignup.h"
#include "frontend/ProfileKyc.h"
#include "frontend/TitleScreen.h"
#include "services/GameDefaults.h"
#include "ui/SceneBuilding.h"
#include "ui/UiLook.h"

namespace tolvani {

namespace {

using engine::Button;
using engine::ContentType;
using engine::Element;
using engine::Image;
using engine::InputField;
using engine::Text;
using engine::Toggle;
using engine::Vec2;


using ui::AddButton;
using ui::AddText;



// Gives every panel the same title look, so callers choose only the text and the height. The y is
// relative to the card: the login card is 1120 high, so its top edge is at 560 and a header at 450
// has its centre 110 below that edge.
Text* AddHeader(Element& card, const std::string& text, float y) {
    auto* header = AddText(card, "Header", text, 64, {0, y}, {760, 100}, look::kAccent);
    header->outline = look::kTitleOutline;
    return header;
}

// The button does nothing until the caller adds a listener to the returned pointer. All close
// buttons share the name btnClose, so a search by name has to start from the right card.
Button* AddClose(Element& card, Vec2 at) { return AddButton(card, "btnClose", "board/button_exit", "", at, {110, 110}); }

// The limit is the field's character limit, and the returned pointer is what the builders store in
// the title, as that is how the typed text is reached later. Inputs are 116 high, so the sign-up
// forms' row step of 132 leaves a gap of 16 between them.
InputField* AddInput(Element& parent, const std::string& name, const std::string& placeholder, Vec2 at, ContentType type,
                     int limit, float width = 800) {
    auto* field = parent.Add<InputField>(name);
    field->localPosition = at;
    field->size = {width, 116};
    field->color = look::kPaper;
    field->cornerRadius = 30;
    field->placeholder = placeholder;
    field->contentType = type;
    field->characterLimit = limit;
    field->fontSize = 44;
    field->textColor = look::kDarkText;
    return field;
}

// A message line that starts empty and takes up its place from the beginning, so the layout does
// not move when a text is put in it.
Text* AddInfo(Element& parent, const std::string& name, Vec2 at, float width = 820) {
    auto* info = AddText(parent, name, "", 36, at, {width, 96}, look::kAccountNote, false);
    return info;
}

// A full-screen holder that slides; its card carries the content. Starts out of view at `away`.
Image* AddSlidingCard(Element& root, const std::string& name, Vec2 away, Vec2 cardSize, Element*& holder) {
    // There are two results: the holder comes back through the reference, and the card is
    // returned. Builders fill the card but store the holder, because the holder is the element
    // that is placed out of view and switched off, and the card moves with it.
    holder = root.Add<Element>(name);
    holder->Stretch();
    holder->localPosition = away;
    holder->SetActive(false);
    auto* card = holder->Add<Image>("Panel");
    card->sprite = "title/panel";
    card->size = cardSize;
    // This kind of panel has no dim layer behind it, so the card itself is the target for touches.
    card->raycastTarget = true;
    return card;
}

// A dimmed overlay with a card, shown and hidden by activation.
Image* AddOverlayCard(Element& root, const std::string& name, Vec2 cardSize, Element*& overlay) {
    // As with the sliding card, the caller fills the returned card and stores the overlay. Nothing
    // is placed out of view here: activating the overlay brings up the dim layer and the card
    // together.
    overlay = root.Add<Element>(name);
    overlay->Stretch();
    auto* dim = overlay->Add<Image>("Dim");
    dim->Stretch();
    dim->color = look::kDim;
    // The dim layer covers the whole screen and takes touches, so a tap beside the card does not
    // reach the panel underneath. It is added before the card, so that the card is drawn over it.
    dim->raycastTarget = true;
    overlay->SetActive(false);
    auto* card = overlay->Add<Image>("Panel");
    card->sprite = "title/panel";
    card->size = cardSize;
    return card;
}

// A switch: a rounded track with a knob, green with the knob on the right while on.
Toggle* AddSwitch(Element& parent, const std::string& name, Vec2 at) {
    // The two states are two layers, not one moving knob. The grey track with its left knob is
    // there all the time; the On layer stretches over it, hides that knob and brings its own on
    // the right.
    auto* toggle = parent.Add<Toggle>(name);
    toggle->localPosition = at;
    toggle->size = {190, 100};
    toggle->cornerRadius = 50;
    toggle->color = look::kRingTrack;
    auto* offKnob = toggle->Add<Image>("KnobOff");
    offKnob->size = {82, 82};
    // Half of the knob's 82, which makes it a circle; the track's radius of 50 is likewise half of
    // its height of 100.
    offKnob->cornerRadius = 41;
    offKnob->localPosition = {-46, 0};
    offKnob->color = look::kSwitchKnob;
    auto* on = toggle->Add<Image>("On");
    on->Stretch();
    on->cornerRadius = 50;
    on->color = look::kOkButton;
    auto* knob = on->Add<Image>("Knob");
    knob->size = {82, 82};
    knob->cornerRadius = 41;
    // Mirrors the off knob's -46. The knob reaches 46 + 41 = 87 of the track's half width of 95,
    // leaving 8 at the end.
    knob->localPosition = {46, 0};
    knob->color = look::kLightText;
    // The layer starts hidden to match a switch that is off. As the toggle's graphic it stands for
    // the on state, so the label colours and knobs need no code of their own.
    on->SetActive(false);
    toggle->graphic = on;
    return toggle;
}

// A tick box for the terms and conditions.
Toggle* AddTickBox(Element& parent, const std::string& name, Vec2 at) {
    // Works like the switch with a single layer: the tick is the toggle's graphic and starts
    // hidden, so the terms begin as not accepted. The tick's 84 inside the box's 100 leaves a
    // margin of 8 on each side.
    auto* toggle = parent.Add<Toggle>(name);
    toggle->localPosition = at;
    toggle->size = {100, 100};
    toggle->cornerRadius = 22;
    toggle->color = look::kPaper;
    auto* tick = toggle->Add<Image>("Tick");
    tick->sprite = "title/tick";
    tick->size = {84, 84};
    tick->SetActive(false);
    toggle->graphic = tick;
    return toggle;
}

// The login card waits out of view along the y axis, while the sign-up, OTP and forgot cards wait
// along the x axis. The away offset given here is the start position, so code that slides the
// panel has to agree with it.
void BuildLoginPanel(Element& root, TitleScreen& title) {
    Element* holder = nullptr;
    Image* card = AddSlidingCard(root, "LoginUI", {0, TitleBehaviour::kAway}, {960, 1120}, holder);
    AddHeader(*card, "Login", 450);
    AddClose(*card, {400, 470})->AddListener([&title] { title.Login().Action_LoginClose(); });
    AddText(*card, "Caption", "Sign in with your mobile number. We will send you a one-time password.", 38, {0, 300},
            {820, 120}, look::kSoftText, false);
    title.Login().inploginPhone = AddInput(*card, "inploginPhone", "Mobile number", {0, 140}, ContentType::Phone, 15);
    title.Login().inploginpass = AddInput(*card, "inploginpass", "Password (optional)", {0, -10}, ContentType::Password, 32);
    title.Login().LoginFailedInfo = AddInfo(*card, "LoginFailedInfo", {0, -130});
    AddButton(*card, "btnLogin", "board/button_green", "Send OTP", {0, -270}, {560, 150}, 56)
        ->AddListener([&title] { title.Login().Action_Login(); });
    // A text link rather than a button: a transparent target with a gold caption.
    auto* forgot = AddButton(*card, "btnForgot", "", "Forgot password?", {0, -420}, {560, 100}, 38);
    forgot->color = look::kClear;
    // The caption is a child named Label. It is restyled only if it is found, and dropping the
    // outline makes it read as plain text.
    if (auto* caption = forgot->FindAs<Text>("Label")) {
        caption->color = look::kAccent;
        caption->outline.reset();
    }
    forgot->AddListener([&title] { title.Login().Action_ForgotOpen(); });
    title.Login().LoginUI = holder;
}

// The sign-up after a Facebook sign-in that has no account yet; the picture comes from the profile.
void BuildFacebookSignupPanel(Element& root, TitleScreen& title) {
    // The fields are a shorter set than in the ordinary sign-up: there is no password and no
    // picture to pick.
    Element* holder = nullptr;
    Image* card = AddSlidingCard(root, "FacbookSignUpUI", {-TitleBehaviour::kAway, 0}, {980, 1560}, holder);
    AddHeader(*card, "Your account", 690);
    AddClose(*card, {410, 710})->AddListener([&title] { title.Login().Action_FBSignUpClose(); });
    // The profile's picture, so the player sees which account is being linked.
    auto* ring = ui::AddImage(*card, "FbPictureRing", "board/avatar_ring", {0, 520}, {180, 180});
    auto* picture = ui::AddImage(*ring, "FbPicture", "board/avatar", {0, 0}, {150, 150});
    picture->roundMask = true;
    // Appended rather than assigned, because the player strip adds its own picture to the same
    // list.
    title.Profile().profilePictures.push_back(picture);
    // A running y lays out the form from top to bottom. Each call lowers it before use, so the
    // order of the calls is the order on screen: fields at 360, 228, 96, -36 and -168, then the
    // tick box at -288, the message at -388 and the button at -518.
    float y = 360;
    const float step = 132;
    title.Login().inpfbname = AddInput(*card, "inpfbname", "Full name", {0, y}, ContentType::Name, 40);
    title.Login().inpfbusername = AddInput(*card, "inpfbusername", "User name", {0, y -= step}, ContentType::Standard, 20);
    title.Login().inpfbemail = AddInput(*card, "inpfbemail", "E-mail", {0, y -= step}, ContentType::Email, 100);
    title.Login().inpfbphone = AddInput(*card, "inpfbphone", "Mobile number", {0, y -= step}, ContentType::Phone, 15);
    title.Login().inpfbrefcode = AddInput(*card, "inpfbrefcode", "Referral code (optional)", {0, y -= step}, ContentType::Standard, 20);
    // This call lowers y and the caption after it reuses the same value, which keeps the two on
    // one line. The box ends at x = -280 and the caption starts at 60 - 330 = -270, so they do not
    // overlap.
    title.Login().tglFBSinupT_C = AddTickBox(*card, "tglFBSinupT_C", {-330, y -= 120});
    AddText(*card, "TermsCaption", "I accept the terms and conditions", 36, {60, y}, {660, 80}, look::kLightText, false)->align =
        engine::TextAlign::Left;
    title.Login().txtfbsignupinfo = AddInfo(*card, "txtfbsignupinfo", {0, y -= 100});
    AddButton(*card, "btnFbSignUp", "board/button_green", "Sign up", {0, y -= 130}, {560, 140}, 56)
        ->AddListener([&title] { title.Login().Action_FB_Signup(); });
    title.Login().FacbookSignUpUI = holder;
}

// The tallest card, as it holds the picture and seven fields. Adding a row means making the card
// higher or the step smaller, because everything below moves down with it.
void BuildSignupPanel(Element& root, TitleScreen& title) {
    Element* holder = nullptr;
    Image* card = AddSlidingCard(root, "SignupUI", {-TitleBehaviour::kAway, 0}, {980, 1760}, holder);
    AddHeader(*card, "Create account", 800);
    AddClose(*card, {410, 810})->AddListener([&title] { title.Login().Action_SignupClose(); });

    // The ring itself is the button and the face lies inside it, so a tap anywhere on the picture
    // opens the choice. Only the face is stored, as the image that a picked picture would replace.
    auto* picture = card->Add<Button>("btnPicture");
    picture->sprite = "board/avatar_ring";
    picture->size = {200, 200};
    picture->localPosition = {0, 610};
    auto* face = picture->Add<Image>("Picture");
    face->sprite = "board/avatar";
    face->size = {168, 168};
    face->roundMask = true;
    // The caption is placed relative to the button: 610 - 125 = 485 on the card, with its lower
    // edge at 463. The first field's upper edge is at 400 + 58 = 458, so there are only 5 units to
    // spare.
    AddText(*picture, "Caption", "Tap to pick a picture", 30, {0, -125}, {420, 44}, look::kSoftText, false);
    picture->AddListener([&title] { title.Login().Action_Pick_Picture(); });
    title.Profile().signupPicture = face;

    // The same running y as in the Facebook form. The seven fields go from 400 down to -392, the
    // tick box is at -512, the message at -612 and the button at -742. The button ends at -812,
    // inside the card's lower edge at -880.
    float y = 400;
    const float step = 132;
    title.Login().inpsignname = AddInput(*card, "inpsignname", "Full name", {0, y}, ContentType::Name, 40);
    title.Login().inpsignusername = AddInput(*card, "inpsignusername", "User name", {0, y -= step}, ContentType::Standard, 20);
    title.Login().inpsignnemail = AddInput(*card, "inpsignnemail", "E-mail", {0, y -= step}, ContentType::Email, 100);
    title.Login().inpmobile = AddInput(*card, "inpmobile", "Mobile number", {0, y -= step}, ContentType::Phone, 15);
    title.Login().inpsignpass1 = AddInput(*card, "inpsignpass1", "Password", {0, y -= step}, ContentType::Password, 32);
    title.Login().inpsignpass2 = AddInput(*card, "inpsignpass2", "Repeat password", {0, y -= step}, ContentType::Password, 32);
    title.Login().inprefcode = AddInput(*card, "inprefcode", "Referral code (optional)", {0, y -= step}, ContentType::Standard, 20);

    title.Login().tglSinupT_C = AddTickBox(*card, "tglSinupT_C", {-330, y -= 120});
    AddText(*card, "TermsCaption", "I accept the terms and conditions", 36, {60, y}, {660, 80}, look::kLightText, false)->align =
        engine::TextAlign::Left;
    title.Login().txtsignupinfo = AddInfo(*card, "txtsignupinfo", {0, y -= 100});
    AddButton(*card, "btnSignUp", "board/button_green", "Sign up", {0, y -= 130}, {560, 140}, 56)
        ->AddListener([&title] { title.Login().Action_SignUp(); });
    title.Login().SignupUI = holder;
}

// The message here is filled in later, like the other info lines, but it is made with AddText
// because it needs a taller box and a larger font than AddInfo gives.
void BuildOtpPanel(Element& root, TitleScreen& title) {
    Element* holder = nullptr;
    Image* card = AddSlidingCard(root, "OtpUI", {TitleBehaviour::kAway, 0}, {960, 1040}, holder);
    AddHeader(*card, "Verify", 410);
    AddClose(*card, {400, 430})->AddListener([&title] { title.Login().Action_OtpClose(); });
    title.Login().txtOptinfo = AddText(*card, "txtOptinfo", "", 38, {0, 260}, {820, 130}, look::kAccountNote, false);
    // At most six characters, in a field narrower than the usual 800 and with a larger font set
    // just below.
    title.Login().inpOtp = AddInput(*card, "inpOtp", "One-time password", {0, 90}, ContentType::IntegerNumber, 6, 560);
    title.Login().inpOtp->fontSize = 52;
    AddButton(*card, "btnOtpOk", "board/button_green", "Verify", {0, -100}, {560, 150}, 56)
        ->AddListener([&title] { title.Login().Action_Otp_Ok(); });
    auto* resend = AddButton(*card, "btnotpresend", "board/button_blue", "RESEND", {0, -280}, {420, 110}, 20);
    resend->AddListener([&title] { title.Login().Action_Otp_Resend(); });
    // Both the button and its label are kept: the label so that the countdown can rewrite its text
    // and font size, the button so that it can be controlled separately.
    title.Login().btnotpresend = resend;
    // The countdown's font sizes (17, then 20) belong to a canvas a little over twice smaller
    // than ours: the label is drawn at that canvas's size and scaled up.
    auto* label = resend->FindAs<Text>("Label");
    // With this scale a font size of 20 appears as 48 and 17 as about 41. The box is divided by
    // the same factor, so 380 by 100 becomes about 158 by 42 and is scaled back to fit the 420 by
    // 110 button.
    constexpr float kLabelScale = 2.4f;
    label->SetAnchor({0.5f, 0.5f});
    label->size = {380 / kLabelScale, 100 / kLabelScale};
    label->scale = {kLabelScale, kLabelScale};
    title.Login().btnotpresendLabel = label;
    AddText(*card, "Hint", "Did not get it? You can ask again when the countdown ends.", 30, {0, -400}, {820, 80},
            look::kSoftText, false);
    title.Login().OtpUI = holder;
}

// Its send button is called btnForgot, like the link on the login card. They have different
// parents, so a search by name must begin at the right panel.
void BuildForgotPanel(Element& root, TitleScreen& title) {
    Element* holder = nullptr;
    Image* card = AddSlidingCard(root, "ForgotUI", {-TitleBehaviour::kAway, 0}, {960, 900}, holder);
    AddHeader(*card, "Forgot password", 340);
    AddClose(*card, {400, 360})->AddListener([&title] { title.Login().Action_ForgotClose(); });
    AddText(*card, "Caption", "Enter the e-mail address of your account and we will mail you a new password.", 38,
            {0, 190}, {820, 130}, look::kSoftText, false);
    title.Login().inpforgotemail = AddInput(*card, "inpforgotemail", "E-mail", {0, 30}, ContentType::Email, 100);
    title.Login().txtforgotinfo = AddInfo(*card, "txtforgotinfo", {0, -100});
    AddButton(*card, "btnForgot", "board/button_green", "Send", {0, -250}, {520, 150}, 56)
        ->AddListener([&title] { title.Login().Action_Forgot(); });
    title.Login().ForgotUI = holder;
}

// An overlay instead of a sliding card, because it opens on top of the settings panel and closing
// it should leave the settings in place.
void BuildChangePasswordPanel(Element& root, TitleScreen& title) {
    Element* overlay = nullptr;
    Image* card = AddOverlayCard(root, "ChangePasswordUI", {960, 1060}, overlay);
    AddHeader(*card, "Change password", 420);
    AddClose(*card, {400, 440})->AddListener([&title] { title.Login().Action_Close_ChangePws(); });
    title.Login().inpCPOldPws = AddInput(*card, "inpCPOldPws", "Old password", {0, 250}, ContentType::Password, 32);
    title.Login().inpCPNewPws1 = AddInput(*card, "inpCPNewPws1", "New password", {0, 110}, ContentType::Password, 32);
    title.Login().inpCPNewPws2 = AddInput(*card, "inpCPNewPws2", "Repeat new password", {0, -30}, ContentType::Password, 32);
    title.Login().txtChangePwsinfo = AddInfo(*card, "txtChangePwsinfo", {0, -160});
    AddButton(*card, "btnChange", "board/button_green", "Change", {0, -320}, {520, 150}, 56)
        ->AddListener([&title] { title.Login().Action_Change_Password(); });
    title.Login().ChangePasswordUI = overlay;
}

// Built like the password panel, as it too is opened from the settings.
void BuildVerifyEmailPanel(Element& root, TitleScreen& title) {
    Element* overlay = nullptr;
    Image* card = AddOverlayCard(root, "VerifyEmailUI", {960, 860}, overlay);
    AddHeader(*card, "Verify e-mail", 320);
    AddClose(*card, {400, 340})->AddListener([&title] { title.Login().Action_Email_Veri_Close(); });
    AddText(*card, "Caption", "We will mail a verification link to this address.", 38, {0, 180}, {820, 100}, look::kSoftText,
            false);
    title.Login().inpVerifyEmail = AddInput(*card, "inpVerifyEmail", "E-mail", {0, 40}, ContentType::Email, 100);
    title.Login().txtVerifyemailInfo = AddInfo(*card, "txtVerifyemailInfo", {0, -90});
    AddButton(*card, "btnVerify", "board/button_green", "Send link", {0, -240}, {520, 150}, 56)
        ->AddListener([&title] { title.Login().Action_Verify_Email(); });
    title.Login().VerifyEmailUI = overlay;
}

void BuildSettingsPanel(Element& root, TitleScreen& title) {
    Element* overlay = nullptr;
    Image* card = AddOverlayCard(root, "SettingsUI", {960, 1340}, overlay);
    AddHeader(*card, "Settings", 530);
    AddClose(*card, {400, 550})->AddListener([&title] { title.Session().Action_Settings_Close(); });
    // One line of the switch table. The field is a pointer to the session's own Toggle pointer, so
    // the loop can fill it in, and the handler is the session method that receives the new state.
    struct Row {
        const char* name;
        const char* caption;
        Toggle** field;
        void (AccountSession::*handler)(bool);
    };
    // A new switch needs a line here, a Toggle pointer and a handler in AccountSession, and room
    // on the card: everything below the rows has a fixed position.
    const Row rows[] = {
        {"TglSound", "Sound", &title.Session().TglSound, &AccountSession::ChangeSettings_Sound},
        {"TglVibration", "Vibration", &title.Session().TglVibration, &AccountSession::ChangeSettings_Vibration},
        {"TglNotification", "Notifications", &title.Session().TglNotification, &AccountSession::ChangeSettings_Notification},
    };
    // The bands land at 360, 200 and 40. Each is 130 high on a step of 160, which leaves 30
    // between them; the last ends at -25, above the password button's upper edge at -85.
    float y = 360;
    for (const Row& row : rows) {
        auto* band = card->Add<Image>(std::string(row.name) + "Row");
        band->size = {820, 130};
        band->localPosition = {0, y};
        band->cornerRadius = 30;
        band->color = look::kRowBand;
        auto* caption = AddText(*band, "Caption", row.caption, 46, {-150, 0}, {460, 90});
        caption->align = engine::TextAlign::Left;
        Toggle* toggle = AddSwitch(*band, row.name, {290, 0});
        // Copied out of the row because the table is local to this function, while the listener
        // runs long after it has returned. Capturing the row by reference would leave the listener
        // with a dead one.
        auto handler = row.handler;
        toggle->onValueChanged.push_back([&title, handler](bool on) { (title.Session().*handler)(on); });
        *row.field = toggle;
        y -= 160;
    }
    auto* changePassword = AddButton(*card, "btnchangepws", "board/button_blue", "Change password", {0, -150}, {620, 130}, 46);
    changePassword->AddListener([&title] { title.Login().Action_Open_ChangePws(); });
    title.Session().btnchangepws = changePassword;
    AddButton(*card, "btnVerifyEmail", "board/button_skip", "Verify e-mail", {0, -300}, {620, 130}, 46)
        ->AddListener([&title] { title.Login().Action_Email_Veri_Open(); });
    AddButton(*card, "btnLogOut", "board/button_red", "Log out", {0, -460}, {460, 130}, 50)
        ->AddListener([&title] { title.Session().Action_LogOut(); });
    // The web API's own pages: the terms open in the system browser, the help inside the game.
    auto addLink = [&](const std::string& name, const std::string& caption, float x) {
        // Gives the same look as the forgotten-password link: no sprite, a clear target and a gold
        // caption. The button is returned so that each link can add its own action.
        auto* link = AddButton(*card, name, "", caption, {x, -585}, {440, 100}, 34);
        link->color = look::kClear;
        if (auto* label = link->FindAs<Text>("Label")) {
            label->color = look::kAccent;
            label->outline.reset();
        }
        return link;
    };
    // Has the same centre as the Verify e-mail button, so the two are not meant to be seen
    // together. It starts hidden, and as no pointer is stored, code that shows it has to find it
    // by the name GuestHint.
    auto* guestHint = AddText(*card, "GuestHint", "Log in or sign up on the title screen to manage your account.", 38,
                              {0, -300}, {780, 160}, look::kSoftText, false);
    guestHint->SetActive(false);
    // The address is put together when the link is tapped, not when the panel is built. The page
    // name is joined on without a separator, so the base address must end with a slash; the help
    // link relies on the same.
    addLink("btnTerms", "Terms & conditions", -190)->AddListener([&title] {
        title.Session().Action_A_Open_Web_site(GameDefaults::APIURL() + "terms");
    });
    addLink("btnHelp", "Help", 250)->AddListener([&title] { title.Session().Action_Open_WebView(GameDefaults::APIURL() + "help"); });
    title.Session().SettingsUI = overlay;
}

// There is no close button here: the question is answered with Yes or No.
void BuildExitQuestion(Element& root, TitleScreen& title) {
    Element* overlay = nullptr;
    Image* card = AddOverlayCard(root, "ExitUI", {900, 640}, overlay);
    AddHeader(*card, "Leave the game?", 200);
    AddText(*card, "Question", "Do you really want to quit?", 42, {0, 60}, {780, 90}, look::kSoftText, false);
    AddButton(*card, "btnExitYes", "board/button_red", "Yes", {-190, -150}, {320, 140}, 54)
        ->AddListener([&title] { title.Session().Action_Exit_Yes(); });
    AddButton(*card, "btnExitNo", "board/button_green", "No", {190, -150}, {320, 140}, 54)
        ->AddListener([&title] { title.Session().Actoin_Exit_No(); });
    title.Session().ExitUI = overlay;
}

// One shared notice that names no feature, so different buttons can open it.
void BuildComingSoon(Element& root, TitleScreen& title) {
    Element* overlay = nullptr;
    Image* card = AddOverlayCard(root, "ComingSoonUI", {880, 620}, overlay);
    ui::AddImage(*card, "Icon", "board/trophy", {0, 150}, {170, 170})->preserveAspect = true;
    AddHeader(*card, "Coming soon", 0);
    AddText(*card, "Caption", "This is on its way. Stay tuned!", 40, {0, -90}, {760, 80}, look::kSoftText, false);
    AddButton(*card, "btnOK", "board/button_green", "OK", {0, -220}, {360, 130}, 54)
        ->AddListener([&title] { title.Session().Action_ComingSoon_Close(); });
    title.Session().ComingSoonUI = overlay;
}

}  // namespace

// Adds to a panel the caller already has, instead of making one. The two upper buttons span -440
// to -20 and 20 to 440, and the wide Facebook button below them is centred under the pair.
void BuildTitleSignIn(Element& panel, TitleScreen& title) {
    AddButton(panel, "btnLogin", "board/button_green", "Login", {-230, -430}, {420, 150}, 58)
        ->AddListener([&title] { title.Login().Action_LoginOpen(); });
    AddButton(panel, "btnSignup", "board/button_blue", "Sign up", {230, -430}, {420, 150}, 58)
        ->AddListener([&title] { title.Login().Action_SignupOpen(); });
    AddButton(panel, "btnFbLogin", "board/button_blue", "Continue with Facebook", {0, -270}, {860, 110}, 44)
        ->AddListener([&title] { title.Login().Action_FbLogin(); });
    // The outside sign-in's result, where the panel's hint line is (the hint makes way for it).
    title.Login().txtFbLoginFalied = AddInfo(panel, "txtFbLoginFalied", {0, -730});
}

// Fills places in four parts of the title: Profile, Session, Wallet and Lobby. The strip is 880
// wide, so x runs from -440 to 440, with the picture on the left, the names next to it, then the
// figures and the settings button.
void BuildPlayerStrip(Element& card, TitleScreen& title) {
    auto* strip = card.Add<Image>("PlayerStrip");
    strip->size = {880, 170};
    strip->localPosition = {0, 445};
    strip->cornerRadius = 40;
    strip->color = look::kWell;
    auto* ring = ui::AddImage(*strip, "AvatarRing", "board/avatar_ring", {-360, 0}, {140, 140});
    auto* picture = ui::AddImage(*ring, "ProfilePicture", "board/avatar", {0, 0}, {118, 118});
    picture->roundMask = true;
    title.Profile().profilePictures.push_back(picture);
    auto* name = AddText(*strip, "txtusername", "Guest", 44, {-80, 30}, {400, 64});
    name->align = engine::TextAlign::Left;
    // User name and full name labels go into lists, so other places may show the same names; the
    // online count below is a single pointer, so a second label would replace this one.
    title.Profile().txtusername.push_back(name);
    auto* full = AddText(*strip, "txtfullname", "", 30, {-80, -28}, {400, 50}, look::kSoftText, false);
    full->align = engine::TextAlign::Left;
    title.Session().txtfullname.push_back(full);
    // Both balances together, after "Rs" (the one form money takes in the game's texts); below,
    // a green dot and the players online.
    AddText(*strip, "Rupee", "Rs", 34, {140, 30}, {64, 60}, look::kAccent);
    // The label spans 170 to 320 and the settings button begins at 375 - 55 = 320. A wider box for
    // larger sums would run under the button.
    auto* wallet = AddText(*strip, "txtWallet", "", 38, {245, 30}, {150, 60}, look::kAccent);
    wallet->align = engine::TextAlign::Left;
    // The main and the win balance together, as the wallet model has them.
    title.Wallet().BindLabel(wallet, WalletModel::Figure::total);
    auto* dot = strip->Add<Image>("OnlineDot");
    dot->size = {22, 22};
    dot->cornerRadius = 11;
    dot->localPosition = {150, -28};
    dot->color = look::kStatusGood;
    auto* online = AddText(*strip, "txtOnlinePlayerCount", "", 30, {245, -28}, {150, 50}, look::kSoftText, false);
    online->align = engine::TextAlign::Left;
    title.Lobby().txtOnlinePlayerCount = online;
    AddButton(*strip, "btnSettings", "board/button_blue", "", {375, 0}, {110, 110})
        ->AddListener([&title] { title.Session().Action_Settings_Open(); });
    // The button was made with an empty caption, and the icon is a separate text with its own
    // size. The button is looked up again by name and used directly, so this name must match the
    // one given above.
    AddText(*strip->FindAs<Button>("btnSettings"), "Icon", "\xe2\x9a\x99", 64, {0, 4}, {100, 100});
}

// Fills in the panel pointers that the title's parts work with, so it has to run before any action
// that opens one of these panels.
void BuildAccountPanels(Element& root, TitleScreen& title) {
    BuildLoginPanel(root, title);
    BuildSignupPanel(root, title);
    BuildFacebookSignupPanel(root, title);
    BuildOtpPanel(root, title);
    BuildForgotPanel(root, title);
    // The settings panel opens the password and e-mail panels, so they are drawn above it.
    BuildSettingsPanel(root, title);
    BuildChangePasswordPanel(root, title);
    BuildVerifyEmailPanel(root, title);
    // The notice and the exit question come last, so they are drawn above every other panel built
    // here, whichever one is open.
    BuildComingSoon(root, title);
    BuildExitQuestion(root, title);
}

}  // namespace tolvani
