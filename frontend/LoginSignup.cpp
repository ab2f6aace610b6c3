// Login by mobile number and one-time password, sign-up with its mobile verification, the
// resend countdown, the password reset and change, and the e-mail verification message.

#include "frontend/LoginSignup.h"

#include <string>
#include <utility>

#include "engine/App.h"
#include "engine/Platform.h"
#include "frontend/TitleScreen.h"
#include "frontend/UserRecord.h"
#include "net/HttpClient.h"
#include "services/GameApiManager.h"
#include "services/GameDefaults.h"
#include "services/PushManager.h"
#include "services/SecurePrefs.h"
#include "ui/OrvuHud.h"

namespace tolvani {

namespace {

// The code panel serves both login and number verification. `VerifyProcess` holds one of these
// first two values and decides what Action_Otp_Ok sends; `ResendProcess` holds one of the last two
// and decides what Action_Otp_Resend asks for. They are set as a pair, login with login and verify
// with verify, before StartTrackedCountdown runs.
constexpr const char* kLoginMode = "verify_login_otp";
constexpr const char* kVerifyMode = "otp_verify";
constexpr const char* kLoginResend = "login_otp_Resend_Process";
constexpr const char* kVerifyResend = "Otp_Resend_Process";

// The profile both ways of signing up send, the picture last.
net::HttpForm SignUpForm(const std::string& email, const std::string& phone, const std::string& name,
                         const std::string& referralCode, const std::string& username, std::string picture) {
    net::HttpForm form;
    form.Add("email", email);
    form.Add("mobile_no", phone);
    form.Add("name", name);
    form.Add("app_version", static_cast<long long>(GameDefaults::VERSION));
    form.Add("referral_code", referralCode);
    form.Add("username", username);
    form.AddFile("profile_pic", std::move(picture), "pic.png");
    return form;
}

// Keeps the token of a signed-in reply's data as the account key, where it is not empty; false
// when the data has no token, which stops the operation.
bool KeepToken(const nlohmann::json& data) {
    std::optional<std::string> token = ReplyValue::Text(data, "token");
    if (!token) return false;
    // An empty token counts as present: the result is still true, and the caller goes on with the
    // key stored earlier.
    if (!token->empty()) GameDefaults::AUTH_KEY(*token);
    return true;
}

void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

void SetText(engine::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

// A missing field reads like an empty one, so the handlers' checks for empty input also cover a
// panel that lacks the field.
std::string FieldText(const engine::InputField* field) { return field ? field->TextValue() : std::string(); }

void Clear(engine::InputField* field) {
    if (field) field->SetTextWithoutNotify("");
}

// Blank text has to leave early: `first` would be npos, and substr throws for a start beyond the
// end. For " ab " first is 1 and last is 2, so two characters are kept.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// Takes the hide method as a member pointer so that a caller can pick success or failure in one
// expression, as Email_Verfy_Process does. Without an indicator it does nothing.
void Hud(void (OrvuHud::*hide)()) {
    if (OrvuHud::Instance) (OrvuHud::Instance->*hide)();
}

}  // namespace

// ---- The mobile number of the login ----

std::string LoginSignup::Mobile() {
    // Reading also refreshes the `mobile` member from the store, so the getter is not free of side
    // effects. Code that uses `mobile` directly gets whatever the last getter or setter call left
    // there.
    SecurePrefs::GetString("mobile", mobile);
    return mobile;
}

// Sets the member and the stored value together so they do not drift apart. It does not call
// SecurePrefs::Save itself; NewLoginProcess does that right after.
void LoginSignup::Mobile(const std::string& value) {
    mobile = value;
    SecurePrefs::SetString("mobile", value);
}

// The counterpart of Action_LoginOpen: it puts the stored number and password in the fields, where
// opening the panel by hand empties them.
void LoginSignup::FillLoginFromStore() {
    SetText(LoginFailedInfo, "");
    if (inploginPhone) inploginPhone->SetTextWithoutNotify(Mobile());
    std::string password;
    SecurePrefs::GetString("password", password);
    if (inploginpass) inploginpass->SetTextWithoutNotify(password);
}

// The entry to the code panel for a signed-in account whose number is still unverified. Both modes
// are set here, so the OK and resend buttons use the token-based requests instead of the login
// ones.
void LoginSignup::OpenOtpForVerification(const std::string& message) {
    SetText(txtOptinfo, message);
    SlideX(OtpUI, 0);
    ResendProcess = kVerifyResend;
    VerifyProcess = kVerifyMode;
    StartTrackedCountdown();
}

// Only moves the three sign-in panels away. Their fields keep their text, and a running resend
// countdown goes on unseen.
void LoginSignup::MakeWayForLobby() {
    SlideY(LoginUI, kAway);
    SlideX(SignupUI, -500);
    SlideX(OtpUI, 500);
}

// ---- Panel handlers ----

void LoginSignup::Action_LoginOpen() {
    Tap();
    Clear(inploginPhone);
    Clear(inploginpass);
    SlideY(LoginUI, 0);
    SlideY(Title().TitleUI, kAway);
}

void LoginSignup::ClearLoginField() {
    SetText(LoginFailedInfo, "");
    Clear(inploginPhone);
    Clear(inploginpass);
}

void LoginSignup::Action_LoginClose() {
    Tap();
    ClearLoginField();
    SlideY(Title().TitleUI, 0);
    SlideY(LoginUI, kAway);
}

// A sign-up field added to the panel must join this list, or its text survives both opening and
// closing. The terms toggle is not part of it and keeps its state.
void LoginSignup::ClearSignUpFiled() {
    for (engine::InputField* field : {inpsignname, inpsignusername, inpsignnemail, inpsignpass1, inpsignpass2, inpmobile, inprefcode})
        Clear(field);
}

void LoginSignup::Action_SignupOpen() {
    Tap();
    ClearSignUpFiled();
    SlideY(Title().TitleUI, kAway);
    SlideX(SignupUI, 0);
    SetText(txtsignupinfo, "");
}

void LoginSignup::Action_SignupClose() {
    Tap();
    ClearSignUpFiled();
    SlideY(Title().TitleUI, 0);
    SlideX(SignupUI, -kAway);
}

// Shows the code panel without touching `VerifyProcess` or `ResendProcess`, so its buttons keep
// acting for the flow that set them last.
void LoginSignup::Action_OtpOpen() {
    Tap();
    SlideX(LoginUI, -kAway);
    SlideX(OtpUI, 0);
    Clear(inpOtp);
}

void LoginSignup::Action_OtpClose() {
    Tap();
    SlideX(OtpUI, kAway);
    // Back to the login panel: it may have left sideways (Action_OtpOpen), so both coordinates
    // come home, or the panel would stay out of sight.
    Slide(LoginUI, {0, 0});
}

void LoginSignup::Action_ForgotOpen() {
    Tap();
    SlideY(LoginUI, kAway);
    SlideX(ForgotUI, 0);
    Clear(inpforgotemail);
    SetText(txtforgotinfo, "");
}

// Bringing back the vertical coordinate is enough here, because Action_ForgotOpen moved the login
// panel only vertically.
void LoginSignup::Action_ForgotClose() {
    Tap();
    SlideY(LoginUI, 0);
    SlideX(ForgotUI, -kAway);
}

// The fields are emptied on opening because closing clears only the message; passwords typed
// earlier would otherwise still be in them.
void LoginSignup::Action_Open_ChangePws() {
    Tap();
    SetText(txtChangePwsinfo, "");
    Clear(inpCPOldPws);
    Clear(inpCPNewPws1);
    Clear(inpCPNewPws2);
    Show(ChangePasswordUI, true);
}

void LoginSignup::Action_Close_ChangePws() {
    Tap();
    SetText(txtChangePwsinfo, "");
    Show(ChangePasswordUI, false);
}

void LoginSignup::Action_Email_Veri_Open() {
    Tap();
    Show(VerifyEmailUI, true);
    if (inpVerifyEmail) inpVerifyEmail->SetTextWithoutNotify(GameDefaults::EMAIL());
    SetText(txtVerifyemailInfo, "");
}

void LoginSignup::Action_Email_Veri_Close() {
    Tap();
    Show(VerifyEmailUI, false);
}

// ---- Login ----

void LoginSignup::Action_Login() {
    // Only the number is checked and passed on. Login goes by a one-time code: NewLoginProcess has
    // it sent and opens the code panel, then Action_Otp_Ok hands the typed code to
    // VerifyLoginProcess.
    Tap();
    SetText(LoginFailedInfo, "");
    const std::string phone = FieldText(inploginPhone);
    if (phone.empty()) {
        SetText(LoginFailedInfo, "Incorrect mobile no. or password");
        return;
    }
    Begin(NewLoginProcess(phone), "NewLoginProcess");
}

// The number is taken by value because the routine outlives its caller: a reference to
// Action_Login's local string would dangle once the routine resumes after the request.
engine::Routine LoginSignup::NewLoginProcess(std::string phone) {
    HudShow();
    net::HttpForm form;
    form.Add("mobile_no", phone);
    ApiReply reply = co_await Api().Post("/send_login_otp", std::move(form));
    if (reply.Empty()) {
        SetText(LoginFailedInfo, "Login Failed");
        HudHide();
        co_return;
    }
    std::optional<int> status = reply.Status();
    std::optional<std::string> message = reply.Message();
    // A reply without a status or message ends here with the indicator still up, so its watchdog
    // has to end the wait. The same holds for the other bare returns between showing and hiding
    // the indicator.
    if (!status || !message) co_return;
    if (*status == 1) {
        // The number is stored only once the server has accepted it. The later verify and resend
        // requests read this stored value and not the input field, so editing the field afterwards
        // cannot send a code for one number and check it against another.
        Mobile(phone);
        SecurePrefs::Save();
        SetText(txtOptinfo, *message);
        SlideX(OtpUI, 0);
        VerifyProcess = kLoginMode;
        ResendProcess = kLoginResend;
        StartTrackedCountdown();
        HudHide();
        SlideY(LoginUI, -kAway);
    } else {
        SetText(LoginFailedInfo, *message);
        HudHide();
    }
}

// Routes the typed code by `VerifyProcess`. An empty code, or a mode that is neither of the two,
// ends without a request or a message.
void LoginSignup::Action_Otp_Ok() {
    Tap();
    const std::string otp = FieldText(inpOtp);
    if (otp.empty()) return;
    if (VerifyProcess == kLoginMode) {
        HudShow();
        Begin(VerifyLoginProcess(otp), "VerifyLoginProcess");
    } else if (VerifyProcess == kVerifyMode) {
        HudShow();
        Begin(Otp_Verify_Process(otp), "Otp_Verify_Process");
    }
}

// The second half of the login: it sends the number with the code, keeps the token, stores the
// user record and then opens the lobby, provided the number is verified.
engine::Routine LoginSignup::VerifyLoginProcess(std::string otp) {
    HudShow();
    net::HttpForm form;
    form.Add("mobile_no", Mobile());
    form.Add("otp", otp);
    WebApi::AddDeviceFields(form, Application().Services().device, DeviceFieldOrder::DeviceIdFirst);
    ApiReply reply = co_await Api().Post("/verify_login_otp", std::move(form));
    if (reply.Empty()) {
        SetText(LoginFailedInfo, "Login Failed");
        HudHide();
        co_return;
    }
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status == 1) {
        const nlohmann::json* data = reply.Data();
        if (!data) co_return;
        // The token is kept before the record is read, so a record that turns out incomplete stops
        // the login but leaves the new key stored.
        if (!KeepToken(*data)) co_return;
        Mobile(mobile);
        UserRecordResult record = StoreUserRecord(*data, UserRecordReader::LoginOtp);
        // This check guards the plain dereferences of `facebookId` and `otpVerified` below; both
        // must be filled whenever this reader reports a complete record.
        if (!record.complete) co_return;
        // An account with a Facebook id does not get the change-password entry;
        // FacebookLoginProcess hides it as well.
        if (!record.facebookId->empty()) Title().Session().HideChangePassword();
        Title().Session().SetUserData();
        Title().Session().RegisterSocketSoon();
        if (*record.otpVerified) {
            SlideX(OtpUI, kAway);
            SlideY(LoginUI, -kAway);
            Title().Lobby().ShowLobby();
            HudHide();
        }
        // An unverified number: the key is stored and the next start sends the verification code;
        // until then the indicator stays up and its watchdog returns to the splash, which does that.
    } else {
        std::optional<std::string> message = reply.Message();
        if (!message) co_return;
        SetText(LoginFailedInfo, *message);
        HudHide();
    }
}

// Uses the number NewLoginProcess stored when the first code went out. The status is not looked
// at: the server's message is shown whatever it says, and an empty reply leaves the old text
// standing.
engine::Routine LoginSignup::login_otp_Resend_Process() {
    net::HttpForm form;
    form.Add("mobile_no", mobile);
    ApiReply reply = co_await Api().Post("/send_login_otp", std::move(form));
    if (reply.Empty()) co_return;
    if (std::optional<std::string> message = reply.Message()) SetText(txtOptinfo, *message);
}

// Unlike the login resend, this request names the account by its token and sends no number, so a
// key must already be stored.
engine::Routine LoginSignup::Otp_Resend_Process() {
    ApiReply reply = co_await Api().Post("/send_otp", WebApi::FormWithToken());
    if (reply.Empty()) co_return;
    if (std::optional<std::string> message = reply.Message()) SetText(txtOptinfo, *message);
}

// The countdown starts whatever the server answers, so a failed resend still has to wait it out.
// The button is disabled along with it to keep a second tap from sending another request.
void LoginSignup::Action_Otp_Resend() {
    Tap();
    Begin(Otp_ResendTimer(), "Otp_ResendTimer");
    if (ResendProcess == kLoginResend) Begin(login_otp_Resend_Process(), kLoginResend);
    else if (ResendProcess == kVerifyResend) Begin(Otp_Resend_Process(), kVerifyResend);
    if (btnotpresend) btnotpresend->interactable = false;
}

// The earlier countdown is stopped first. Two running at once would write the same label in turn,
// and the older one would enable the button before the new wait is over.
void LoginSignup::StartTrackedCountdown() {
    Routines().Stop(otpTimer_);
    otpTimer_ = Begin(Otp_ResendTimer(), "Otp_ResendTimer");
}

// Each round waits a second before writing, so the first number appears after one second and is
// the full count. With a count of 30 the label shows 30 after the first second and 2 after the
// 29th; at the 30th the 1 is replaced at once by "RESEND" and the button is enabled.
engine::Routine LoginSignup::Otp_ResendTimer() {
    if (btnotpresend) btnotpresend->interactable = false;
    if (btnotpresendLabel) btnotpresendLabel->fontSize = 17;
    for (int i = 0;;) {
        co_await engine::Seconds(1);
        SetText(btnotpresendLabel, "RESEND (" + std::to_string(kResendSeconds - i) + ")");
        ++i;
        if (i == kResendSeconds) {
            if (btnotpresend) btnotpresend->interactable = true;
            if (btnotpresendLabel) btnotpresendLabel->fontSize = 20;
            SetText(btnotpresendLabel, "RESEND");
            co_return;
        }
    }
}

// ---- Sign-up and mobile verification ----

void LoginSignup::Action_Pick_Picture() {
    Tap();
    Title().Profile().PickForSignUp();
}

void LoginSignup::Action_SignUp() {
    Tap();
    SetText(txtsignupinfo, "");
    Begin(SignUpProcess(), "SignUpProcess");
}

// Checks the input on the device, posts the profile with its picture, and on status 1 switches to
// the code panel in verification mode. The checks come before the indicator is shown, so their
// early returns have nothing to hide.
engine::Routine LoginSignup::SignUpProcess() {
    co_await engine::NextFrame();
    SetText(txtsignupinfo, "");
    const std::string email = FieldText(inpsignnemail);
    const std::string phone = FieldText(inpmobile);
    const std::string name = FieldText(inpsignname);
    if (email.empty() && phone.empty() && name.empty()) {
        SetText(txtsignupinfo, "Please check the entered data");
        co_return;
    }
    if (FieldText(inpsignpass1) != FieldText(inpsignpass2)) {
        SetText(txtsignupinfo, "both password not matching");
        co_return;
    }
    // A missing toggle counts as terms not accepted, so the sign-up stops rather than going
    // through without consent.
    if (!tglSinupT_C || !tglSinupT_C->IsOn()) {
        SetText(txtsignupinfo, "Please Select T&C");
        co_return;
    }
    HudShow();
    // Spaces around the typed values are cut only here, for sending; the checks above worked on
    // the raw text. SignUpFBProcess sends its fields as typed.
    net::HttpForm form = SignUpForm(Trim(email), Trim(phone), Trim(name), Trim(FieldText(inprefcode)),
                                    Trim(FieldText(inpsignusername)), Title().Profile().PictureForSignUp());
    WebApi::AddDeviceFields(form, Application().Services().device, DeviceFieldOrder::PlatformFirst);
    ApiReply reply = co_await Api().Post("/signup", std::move(form));
    if (reply.Empty()) {
        HudHide();
        co_return;
    }
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status == 1) {
        std::optional<std::string> message = reply.Message();
        if (!message) co_return;
        SetText(txtOptinfo, *message);
        Clear(inpOtp);
        SlideX(OtpUI, 0);
        VerifyProcess = kVerifyMode;
        ResendProcess = kVerifyResend;
        StartTrackedCountdown();
        SlideX(SignupUI, -500);
        // The indicator is hidden before the account data is read, so the returns below, on
        // missing data, token or id, do not leave it up over the code panel.
        HudHide();
        const nlohmann::json* data = reply.Data();
        if (!data) co_return;
        // Otp_Verify_Process identifies the account by this token and the numeric id. Both are
        // stored without another wait after the code panel opens, so they are in place before the
        // user can confirm a code.
        if (!KeepToken(*data)) co_return;
        std::optional<std::string> numericId = ReplyValue::Text(*data, "numeric_id");
        if (!numericId) co_return;
        if (!numericId->empty()) GameDefaults::USERID(*numericId);
    } else if (*status == 0) {
        std::optional<std::string> message = reply.Message();
        if (!message) co_return;
        SetText(txtsignupinfo, *message);
        HudHide();
    } else {
        HudHide();
    }
}

// Confirms the number of an account that already has a key: the form carries the token, the stored
// numeric id and the code. Success stores the user record and opens the lobby.
engine::Routine LoginSignup::Otp_Verify_Process(std::string otp) {
    net::HttpForm form = WebApi::FormWithToken();
    form.Add("numeric_id", GameDefaults::USERID());
    form.Add("otp", otp);
    ApiReply reply = co_await Api().Post("/otp_verify", std::move(form));
    // An empty reply leaves the indicator to its watchdog.
    if (reply.Empty()) co_return;
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status == 1) {
        const nlohmann::json* data = reply.Data();
        if (!data) co_return;
        UserRecordResult record = StoreUserRecord(*data, UserRecordReader::SignUpVerify);
        // The session and the lobby are touched only with a complete record. An incomplete one
        // ends here, with the code panel still open and the indicator up.
        if (!record.complete) co_return;
        Title().Session().UserCheck(record);
        Title().Session().SetUserData();
        SlideX(OtpUI, 500);
        Title().Lobby().ShowLobby();
        HudHide();
    } else {
        // A refused code leaves the panel and its modes as they are, so the user can type another
        // one or ask for a resend.
        HudHide();
        if (std::optional<std::string> message = reply.Message()) SetText(txtOptinfo, *message);
    }
}

// ---- Passwords and e-mail ----

void LoginSignup::Action_Forgot() {
    Tap();
    SetText(txtforgotinfo, "");
    Begin(ForgotProcess(), "ForgotProcess");
}

// The address goes out as typed, without a check on the device. The reply's message is shown for
// success and refusal alike, since the status is not read.
engine::Routine LoginSignup::ForgotProcess() {
    HudShow();
    net::HttpForm form;
    form.Add("email", FieldText(inpforgotemail));
    ApiReply reply = co_await Api().Post("/reset_password", std::move(form));
    if (reply.Empty()) {
        SetText(txtforgotinfo, "Failed");
    } else {
        std::optional<std::string> message = reply.Message();
        if (!message) co_return;
        SetText(txtforgotinfo, *message);
    }
    HudHide();
}

void LoginSignup::Action_Change_Password() {
    Tap();
    SetText(txtChangePwsinfo, "");
    Begin(Change_pass_process(), "Change_pass_process");
}

// The three fields are checked before the indicator appears; after that, a failed request and an
// answered one both run down to the single HudHide at the end.
engine::Routine LoginSignup::Change_pass_process() {
    const std::string oldPassword = FieldText(inpCPOldPws);
    const std::string newPassword = FieldText(inpCPNewPws1);
    if (oldPassword.empty() || newPassword.empty() || FieldText(inpCPNewPws2).empty()) {
        SetText(txtChangePwsinfo, "Details Missing");
        co_return;
    }
    if (newPassword != FieldText(inpCPNewPws2)) {
        SetText(txtChangePwsinfo, "Both password not match");
        co_return;
    }
    HudShow();
    net::HttpForm form = WebApi::FormWithToken();
    form.Add("old_password", oldPassword);
    form.Add("new_password", newPassword);
    ApiReply reply = co_await Api().Post("/password_update", std::move(form));
    if (reply.TransportFailed() || reply.Empty()) {
        SetText(txtChangePwsinfo, "Password Change failed");
    } else {
        std::optional<int> status = reply.Status();
        std::optional<std::string> message = reply.Message();
        if (!status || !message) co_return;
        // The fields are emptied only on success. After a refusal, status 0, they keep their text
        // so that the user can correct it.
        if (*status == 1) {
            SetText(txtChangePwsinfo, *message);
            Clear(inpCPOldPws);
            Clear(inpCPNewPws1);
            Clear(inpCPNewPws2);
        } else if (*status == 0) {
            SetText(txtChangePwsinfo, *message);
        }
    }
    HudHide();
}

void LoginSignup::Action_Verify_Email() {
    Tap();
    Begin(Email_Verfy_Process(), "Email_Verfy_Process");
}

engine::Routine LoginSignup::Email_Verfy_Process() {
    const std::string email = FieldText(inpVerifyEmail);
    if (email.empty()) {
        SetText(txtVerifyemailInfo, "Enter your Email ID");
        co_return;
    }
    HudShow();
    net::HttpForm form;
    form.Add("email", email);
    form.Add("token", GameDefaults::AUTH_KEY());
    ApiReply reply = co_await Api().Post("/resend_verify_email", std::move(form));
    // A failed request is reported by the indicator alone; the panel's message line stays as it
    // was.
    if (reply.TransportFailed() || reply.Empty()) {
        Hud(&OrvuHud::HudHideFailed);
        co_return;
    }
    std::optional<int> status = reply.Status();
    std::optional<std::string> message = reply.Message();
    if (!status || !message) co_return;
    SetText(txtVerifyemailInfo, *message);
    // The server's message is shown in both cases; the status only picks which ending the
    // indicator shows.
    Hud(*status == 1 ? &OrvuHud::HudHideSuccess : &OrvuHud::HudHideFailed);
}

}  // namespace tolvani

namespace tolvani {

// ---- Facebook sign-in ----

namespace {

// The push id the Facebook flows send: the push service's current one, or the stored one; empty
// when there is neither, and then no "onesignal_id" goes out.
std::string KnownPushId() {
    // The service's id wins over the stored one, and the store is written only when the two
    // differ. The stored id therefore follows the service and can stand in when the service is
    // absent or has no id yet.
    if (PushManager::Instance) {
        const std::string current = PushManager::Instance->GetPushID();
        if (!current.empty()) {
            if (current != GameDefaults::PUSHID()) GameDefaults::PUSHID(current);
            return current;
        }
    }
    return GameDefaults::PUSHID();
}

void AddFacebookDeviceFields(net::HttpForm& form, const engine::DeviceInfo& device, const std::string& pushId) {
    form.Add("device_id", device.uniqueIdentifier);
    if (!pushId.empty()) form.Add("onesignal_id", pushId);
    form.Add("platform", WebApi::kPlatformName);
    form.Add("deviceName", device.name);
    form.Add("deviceModel", device.model);
    form.Add("os", device.operatingSystem);
    form.Add("processorType", device.processor);
    form.Add("systemMemorySize", static_cast<long long>(device.memoryMegabytes));
}

}  // namespace

// The identity service's sign-in runs in the browser; its token leads to the profile (and its
// picture), then to "/fb_login", where the web API asks the service who the token belongs to.
void LoginSignup::Action_FbLogin() {
    ShowSignInResult("");
    GameApiManager* identity = GameApiManager::Instance;
    if (!identity) {
        ShowSignInResult("Facebook login Denied");
        return;
    }
    // The sign-in's own results show on this panel. No indicator while the browser is up: the
    // user may leave the sign-in there, and the title screen stays as it was.
    identity->text = txtFbLoginFalied;
    // The manager outlives this scene: a sign-in finished after the title screen is gone does nothing.
    std::weak_ptr<bool> alive = alive_;
    // The lambda holds a bare `this`, so the expiry test must come before any use of a member;
    // after the title screen is gone even showing a message would touch freed memory.
    identity->onSignedIn = [this, alive] {
        if (alive.expired()) return;
        ShowSignInResult("");
        HudShow();
        Begin(FacebookProfileProcess(), "FacebookProfileProcess");
    };
    // A refusal or a failed exchange ends the sign-in at once, with the service's error when it
    // gave one.
    identity->onFailed = [this, alive] {
        if (alive.expired()) return;
        // The label was handed to the manager as its output, so a text found in it now is the
        // service's own error. An empty label falls back to the fixed message.
        FacebookFailed(txtFbLoginFalied && !txtFbLoginFalied->text.empty() ? txtFbLoginFalied->text : "Facebook login Denied");
    };
    // Started last, so the label and both handlers are in place for whatever result the sign-in
    // brings.
    identity->Action_SignIn();
}

// Text and hint always change together: a non-empty result hides the hint, and an empty one, as at
// the start of a new attempt, brings it back.
void LoginSignup::ShowSignInResult(const std::string& text) {
    SetText(txtFbLoginFalied, text);
    // The result takes the place of the title panel's hint line while it has something to say.
    if (engine::Element* titlePanel = Title().TitleUI)
        if (engine::Element* hint = titlePanel->Find("Hint")) hint->SetActive(text.empty());
}

void LoginSignup::FacebookFailed(const std::string& message) {
    ShowSignInResult(message);
    HudHide();
}

// Two optional downloads before the login proper: the profile, then the picture it names. If
// either fails, the picture is skipped and the login goes on without it.
engine::Routine LoginSignup::FacebookProfileProcess() {
    GameApiManager* identity = GameApiManager::Instance;
    net::HttpClient* http = Application().Find<net::HttpClient>();
    if (!identity || !http) co_return;
    net::HttpRequest request = net::HttpRequest::Get(identity->ProfileUrl());
    request.headers.emplace_back("Authorization", "Bearer " + identity->AccessToken());
    // Caps the profile at 65,536 bytes; the picture below gets 2,097,152 bytes (2 shifted left by
    // 20), which is 2 MiB.
    request.maxBodyBytes = 64 * 1024;
    const net::HttpReply profile = co_await http->Fetch(std::move(request));
    // With exceptions switched off, a body that is not JSON parses to a discarded value. That is
    // not an object, so the picture address stays empty.
    const nlohmann::json body = nlohmann::json::parse(profile.body, nullptr, false);
    const std::string picture = body.is_object() ? body.value("picture", std::string()) : std::string();
    if (!profile.Failed() && profile.status == 200 && engine::Platform::IsWebAddress(picture)) {
        net::HttpRequest download = net::HttpRequest::Get(picture);
        download.maxBodyBytes = 2u << 20;
        const net::HttpReply bytes = co_await http->Fetch(std::move(download));
        if (!bytes.Failed() && bytes.status == 200 && !bytes.body.empty()) Title().Profile().SetFBPic(bytes.body);
    }
    co_await FacebookLoginProcess();
}

// The server's status picks the path: 2 opens the Facebook sign-up panel and stores no account
// data, 1 signs the user in, and the rest end as a failed sign-in.
engine::Routine LoginSignup::FacebookLoginProcess() {
    GameApiManager* identity = GameApiManager::Instance;
    net::HttpForm form;
    form.Add("app_version", static_cast<long long>(GameDefaults::VERSION));
    AddFacebookDeviceFields(form, Application().Services().device, KnownPushId());
    form.Add("access_token", identity ? identity->AccessToken() : std::string());
    ApiReply reply = co_await Api().Post("/fb_login", std::move(form));
    if (reply.Empty()) {
        FacebookFailed("Facebook login Denied");
        co_return;
    }
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status == 2) {
        SlideX(FacbookSignUpUI, 0);
        SlideY(Title().TitleUI, -700);
        HudHide();
    } else if (*status == 1) {
        const nlohmann::json* data = reply.Data();
        if (!data) co_return;
        if (!KeepToken(*data)) co_return;
        UserRecordResult record = StoreUserRecord(*data, UserRecordReader::FacebookLogin);
        if (!record.complete) co_return;
        Title().Session().HideChangePassword();
        Title().Session().SetUserData();
        Title().Session().RegisterSocketSoon();
        // A flag that is absent counts as unverified, so such an account is sent through the code
        // panel instead of into the lobby.
        if (record.otpVerified.value_or(false)) {
            SlideX(OtpUI, kAway);
            SlideY(Title().TitleUI, -800);
            Title().Lobby().ShowLobby();
            HudHide();
        } else {
            SlideY(Title().TitleUI, -kAway);
            SlideX(FacbookSignUpUI, -500);
            // This request names the account by the token KeepToken stored above, so it cannot
            // move ahead of that step.
            ApiReply sent = co_await Api().Post("/send_otp", WebApi::FormWithToken());
            if (sent.Empty()) co_return;
            std::optional<int> sentStatus = sent.Status();
            std::optional<std::string> message = sent.Message();
            if (!sentStatus || !message) co_return;
            if (*sentStatus == 1) OpenOtpForVerification(*message);
            else SetText(txtsignupinfo, *message);
            HudHide();
        }
    } else {
        // Without a message the result line becomes empty, which also puts the title panel's hint
        // back.
        std::optional<std::string> message = reply.Message();
        FacebookFailed(message.value_or(""));
    }
}

void LoginSignup::Action_FBSignUpClose() {
    SlideX(FacbookSignUpUI, -500);
    SlideY(Title().TitleUI, 0);
}

void LoginSignup::Action_FB_Signup() {
    SetText(txtfbsignupinfo, "");
    Begin(SignUpFBProcess(), "SignUpFBProcess");
}

// The Facebook variant of SignUpProcess: the same profile form, with the device fields and the
// identity service's access token added. On status 1 it continues in the shared code panel, where
// Otp_Verify_Process finishes the job.
engine::Routine LoginSignup::SignUpFBProcess() {
    const std::string name = FieldText(inpfbname);
    const std::string email = FieldText(inpfbemail);
    const std::string phone = FieldText(inpfbphone);
    const std::string username = FieldText(inpfbusername);
    if (name.empty() && email.empty() && phone.empty() && username.empty()) {
        SetText(txtfbsignupinfo, "Please check the inputs");
        co_return;
    }
    if (!tglFBSinupT_C || !tglFBSinupT_C->IsOn()) {
        SetText(txtfbsignupinfo, "Please Select T&C");
        co_return;
    }
    HudShow();
    GameApiManager* identity = GameApiManager::Instance;
    net::HttpForm form =
        SignUpForm(email, phone, name, FieldText(inpfbrefcode), username, Title().Profile().PictureForSignUp());
    std::string pushId = KnownPushId();
    // Without any push id the placeholder is kept for later, and none is sent.
    if (pushId.empty()) GameDefaults::PUSHID("ABCD");
    AddFacebookDeviceFields(form, Application().Services().device, pushId);
    form.Add("access_token", identity ? identity->AccessToken() : std::string());
    ApiReply reply = co_await Api().Post("/signup", std::move(form));
    if (reply.Empty()) {
        HudHide();
        co_return;
    }
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status == 1) {
        const nlohmann::json* data = reply.Data();
        if (!data) co_return;
        std::optional<std::string> token = ReplyValue::Text(*data, "token");
        std::optional<std::string> numericId = ReplyValue::Text(*data, "numeric_id");
        // Both values are read before either is stored, so a reply that lacks one leaves the
        // stored key and id unchanged. SignUpProcess differs: it keeps the token before it looks
        // at the id.
        if (!token || !numericId) co_return;
        if (!token->empty()) GameDefaults::AUTH_KEY(*token);
        if (!numericId->empty()) GameDefaults::USERID(*numericId);
        Title().Session().RegisterSocketSoon();
        // The message is optional here. The account exists by now, so the code panel opens even
        // when there is no text to show in it.
        std::optional<std::string> message = reply.Message();
        Clear(inpOtp);
        VerifyProcess = kVerifyMode;
        ResendProcess = kVerifyResend;
        SetText(txtOptinfo, message.value_or(""));
        SlideX(OtpUI, 0);
        SlideX(FacbookSignUpUI, -500);
        StartTrackedCountdown();
        HudHide();
    } else if (*status == 0) {
        std::optional<std::string> message = reply.Message();
        if (message) SetText(txtfbsignupinfo, *message);
        HudHide();
    } else {
        HudHide();
    }
}

}  // namespace tolvani
