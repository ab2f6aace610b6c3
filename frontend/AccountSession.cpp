// The title screen's start-up and signed-in state: the start sequence with the automatic
// sign-in, the version check, the server clock and the registration on the match connection,
// the refresh of the user's data, the settings panel, sign-out, the back key and the links.

#include "frontend/AccountSession.h"

#include <charconv>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "frontend/TitleScreen.h"
#include "frontend/UserRecord.h"
#include "net/HttpClient.h"
#include "net/MatchConnection.h"
#include "net/SocketIoClient.h"
#include "services/CheckInternet.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {

namespace {

constexpr const char* kMaintenanceOn = "Y";

void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

void SetText(engine::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

}  // namespace

void AccountSession::OnEnable() {
    net::SocketIoClient* socket = Socket();
    if (!socket) return;
    std::weak_ptr<bool> alive = alive_;
    subscriptions_.push_back(socket->On("connect", [this, alive](const nlohmann::json&) {
        if (alive.expired()) return;
        net::SocketIoClient* client = Socket();
        if (client && client->IsConnected() && !GameDefaults::AUTH_KEY().empty() && !ISRegistred) RegisterSocket();
    }));
    subscriptions_.push_back(socket->On("disconnect", [this, alive](const nlohmann::json&) {
        if (alive.expired()) return;
        ISRegistred = false;
        // Without the network the connectivity notice covers the screen and restarts at the
        // splash once the network is back; going there now would start the lobby twice, the
        // first time with nothing to sign in to.
        if (!Application().Device().Reachable()) return;
        Application().LoadScene(TitleScreen::kSplashScene);
    }));
}

void AccountSession::OnDisable() {
    subscriptions_.clear();
}

void AccountSession::Start() {
    // Set-up: the app keeps running in the background (the window backend never pauses the
    // loop), and without the match connection there is nothing to sign in to: back to the splash.
    if (!Socket()) {
        Application().LoadScene(TitleScreen::kSplashScene);
        return;
    }
    // Whatever brought us here (leaving a match, a sign-in) may have left the indicator up.
    HudHide();
    if (CheckInternet::Instance) CheckInternet::Instance->onUpdate = [alive = std::weak_ptr<bool>(alive_), this] {
        if (!alive.expired()) Action_Open_Web();
    };
    Begin(StartSequence(), "StartSequence");
}

void AccountSession::Update(double) {
    if (Application().BackKeyUp() && ExitUI && !ExitUI->Active()) Show(ExitUI, true);
}

void AccountSession::OnApplicationPause(bool paused) {
    if (paused) return;
    Check_ServerTime();
    CheckGameVersion();
}

// ---- Start sequence ----

engine::Routine AccountSession::StartSequence() {
    // Every start of the title screen forgets a public-room join and a running table.
    TitleScreen::AlreadyJoined = false;
    TitleScreen::ISRandomJoin = false;
    co_await engine::NextFrame();
    if (SoundManager* sound = SoundManager::Instance()) sound->TimerSoundoff();

    if (GameDefaults::AUTH_KEY().empty()) {
        SlideY(Title().TitleUI, 0);
    } else {
        // A reply that is not readable stops the start here; the indicator's watchdog ends it.
        bool readable = false;
        co_await AutoSignIn(readable);
        if (!readable) co_return;
    }

    Title().Lobby().AddValuesInDropDown();
    CheckSettings();
    Title().Profile().oldname = GameDefaults::USERNAME();
    Application().Device().KeepScreenOn();
    Title().Login().FillLoginFromStore();
    CheckGameVersion();
    Check_ServerTime();
}

engine::Routine AccountSession::AutoSignIn(bool& readable) {
    HudShow();
    ApiReply reply = co_await Api().Post("/auto_login", WebApi::FormWithToken());
    if (reply.Empty()) {
        SlideY(Title().TitleUI, 0);
        HudHide();
        readable = true;
        co_return;
    }
    std::optional<int> status = reply.Status();
    if (!status) co_return;
    if (*status != 1) {
        // An empty key never replaces the stored one: the next start tries it again.
        GameDefaults::AUTH_KEY("");
        SlideY(Title().TitleUI, 0);
        HudHide();
        readable = true;
        co_return;
    }
    const nlohmann::json* data = reply.Data();
    if (!data) co_return;
    UserRecordResult record = StoreUserRecord(*data, UserRecordReader::AutoLogin);
    if (!record.complete) co_return;
    if (!record.facebookId->empty()) HideChangePassword();
    UserCheck(record);
    SetUserData();
    RegisterSocketSoon();
    if (*record.otpVerified) {
        // The indicator stays up: the registration's acknowledgement hides it.
        SlideX(Title().Login().OtpUI, kAway);
        Title().Lobby().ShowLobby();
        readable = true;
        co_return;
    }
    ApiReply sent = co_await Api().Post("/send_otp", WebApi::FormWithToken());
    // An empty reply changes nothing and leaves the indicator to its watchdog.
    if (!sent.Empty()) {
        std::optional<int> sentStatus = sent.Status();
        std::optional<std::string> message = sent.Message();
        if (!sentStatus || !message) co_return;
        if (*sentStatus == 1) Title().Login().OpenOtpForVerification(*message);
        else SetText(Title().Login().txtsignupinfo, *message);
        HudHide();
    }
    readable = true;
}

// ---- Version check ----

void AccountSession::CheckGameVersion() { Begin(CheckGameVersionProcess(), "CheckGameVersion"); }

engine::Routine AccountSession::CheckGameVersionProcess() {
    ApiReply reply = co_await Api().Get("/app_version");
    if (reply.Empty()) co_return;
    std::optional<int> status = reply.Status();
    if (!status || *status != 1) co_return;
    const nlohmann::json* data = reply.Data();
    if (!data) co_return;
    std::optional<std::int32_t> value = ReplyValue::Integer(*data, "value");
    if (!value) co_return;
    if (auto link = ReplyValue::Text(*data, "apk_link")) New_version_Link = *link;
    if (*value != GameDefaults::VERSION) CheckInternet::ShowUpdatePanel();
    if (ReplyValue::Text(*data, "undermaintenance") == kMaintenanceOn && !TitleScreen::ISDeveloperMode)
        CheckInternet::ShowMaintenancePanel(ReplyValue::Text(*data, "note"));
    if (auto number = ReplyValue::Text(*data, "number")) {
        GameDefaults::WHATSUPNO(*number);
        for (engine::Text* label : txtContactNo) SetText(label, *number);
    }
    if (auto email = ReplyValue::Text(*data, "email")) {
        GameDefaults::CONTACTEMAIL(*email);
        for (engine::Text* label : txtCOntactEmail) SetText(label, *email);
    }
}

// ---- Server clock and the registration on the match connection ----

bool AccountSession::SetServerTime(const nlohmann::json& value) {
    const std::string text = value.dump();
    const auto open = text.find('"');
    if (open == std::string::npos) return false;
    const auto close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    std::int64_t milliseconds = 0;
    const char* first = text.data() + open + 1;
    const char* last = text.data() + close;
    auto [end, error] = std::from_chars(first, last, milliseconds);
    if (error != std::errc() || end != last) return false;
    serverdateTime = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(milliseconds));
    Routines().Stop(showClock_);
    showClock_ = Begin(ShowClock(), "ShowClock");
    return true;
}

engine::Routine AccountSession::ShowClock() {
    for (;;) {
        co_await engine::Seconds(1);
        serverdateTime += std::chrono::seconds(1);
    }
}

void AccountSession::Check_ServerTime() {
    net::SocketIoClient* socket = Socket();
    if (!socket) return;
    std::weak_ptr<bool> alive = alive_;
    socket->Emit("srever_time", nlohmann::json::object(), [this, alive](const nlohmann::json& ack) {
        if (alive.expired() || !ack.is_object() || !ack.contains("server_time")) return;
        SetServerTime(ack["server_time"]);
    });
}

void AccountSession::AddContactLabels(engine::Text* number, engine::Text* email) {
    if (number) txtContactNo.push_back(number);
    if (email) txtCOntactEmail.push_back(email);
}

void AccountSession::RegisterSocketSoon() {
    Routines().Delay(kRegisterDelaySeconds, [this] { RegisterSocket(); }, this);
}

void AccountSession::RegisterSocket() {
    if (ISRegistred || GameDefaults::AUTH_KEY().empty()) return;
    net::SocketIoClient* socket = Socket();
    if (!socket) return;
    std::weak_ptr<bool> alive = alive_;
    socket->Emit("join", nlohmann::json{{"token", GameDefaults::AUTH_KEY()}}, [this, alive](const nlohmann::json& ack) {
        if (alive.expired() || !ack.is_object()) return;
        auto status = ack.find("status");
        if (status == ack.end() || !status->is_number_integer()) return;
        if (status->get<std::int64_t>() != 1) {
            DeleteSession();
            return;
        }
        // A time that is not a JSON string stops here: not registered, the next "connect" retries.
        if (!ack.contains("server_time") || !ack["server_time"].is_string() || !SetServerTime(ack["server_time"])) return;
        ISRegistred = true;
        auto joined = ack.find("joined");
        if (joined != ack.end() && joined->is_number_integer() && joined->get<std::int64_t>() == 1) {
            TitleScreen::AlreadyJoined = true;
            // The indicator, if shown, stays up until the online board hides it.
            Routines().Delay(kRegisterDelaySeconds, [this] { Application().LoadScene(TitleScreen::kOnlineBoardScene); }, this);
            return;
        }
        net::SocketIoClient* client = Socket();
        if (client) {
            client->Emit("get_online_players", nlohmann::json::object(), [this, alive](const nlohmann::json& count) {
                if (alive.expired() || !count.is_object() || !count.contains("count") || !count["count"].is_number()) return;
                Title().Lobby().OnOnlineCount(count);
            });
        }
        HudHide();
    });
}

// ---- Refresh, user data, permissions ----

void AccountSession::RefreshData() { Begin(RefreshDataProcess(), "RefreshDataProcess"); }

engine::Routine AccountSession::RefreshDataProcess() {
    if (GameDefaults::AUTH_KEY().empty()) {
        SlideY(Title().TitleUI, 0);
    } else {
        HudShow();
        ApiReply reply = co_await Api().Post("/auto_login", WebApi::FormWithToken());
        // Anything but a success leaves the stored data as it was and the indicator to its
        // watchdog; an unreadable reply stops here.
        if (!reply.Empty()) {
            std::optional<int> status = reply.Status();
            if (!status) co_return;
            if (*status == 1) {
                const nlohmann::json* data = reply.Data();
                if (!data) co_return;
                UserRecordResult record = StoreUserRecord(*data, UserRecordReader::Refresh);
                if (!record.complete) co_return;
                if (!record.facebookId->empty()) HideChangePassword();
                SetUserData();
                HudHide();
            }
        }
    }
    CheckSettings();
}

void AccountSession::UserCheck(const UserRecordResult& record) {
    WalletModel& wallet = Title().Wallet();
    wallet.SetPermissions(record.canDeposit.value_or(wallet.CanDeposit()), record.canWithdraw.value_or(wallet.CanWithdraw()),
                          record.canRefer.value_or(wallet.CanRefer()));
}

void AccountSession::SetUserData() {
    ProfileKyc& profile = Title().Profile();
    profile.SetUserName();
    const std::string fullname = GameDefaults::FULLNAME();
    for (engine::Text* label : txtfullname) SetText(label, fullname);
    // Every sign-in and refresh puts the figures the web API just sent into the wallet model;
    // every balance label follows it.
    WalletModel& wallet = Title().Wallet();
    wallet.SetBalances(GameDefaults::WALLET(), GameDefaults::WINAMOUNT());
    wallet.MarkAccount();
    SetText(txtTotalMatch, std::to_string(GameDefaults::TOTALMATCH()));
    SetText(txtTotalWinMatch, std::to_string(GameDefaults::TOTALWINMATCH()));
    profile.LoadImage(GameDefaults::PROFILEPIC());
    profile.ShowProfileFields();
    Title().RunUserDataRefreshes();
}

// ---- Settings ----

void AccountSession::CheckSettings() {
    const bool soundOn = SoundManager::StoredSoundStateMusic(Application().Store());
    if (SoundManager* sound = SoundManager::Instance()) sound->SetSoundStateMusic(soundOn);
    else SoundManager::SoundStateMusic = soundOn;
    if (TglSound) TglSound->SetIsOn(SoundManager::SoundStateMusic, false);
    if (TglVibration) TglVibration->SetIsOn(GameDefaults::VIBRATION(), false);
    if (TglNotification) TglNotification->SetIsOn(GameDefaults::NOTIFICATION(), false);
}

void AccountSession::ChangeSettings_Sound(bool on) {
    if (SoundManager* sound = SoundManager::Instance()) sound->SetSoundStateMusic(on);
}

void AccountSession::ChangeSettings_Vibration(bool on) { GameDefaults::VIBRATION(on); }

void AccountSession::ChangeSettings_Notification(bool on) {
    GameDefaults::NOTIFICATION(on);
    Begin(PushStatusUpdate(on), "PushStatusUpdate");
}

engine::Routine AccountSession::PushStatusUpdate(bool on) {
    HudShow();
    net::HttpForm form = WebApi::FormWithToken();
    form.Add("push_status", on ? "True" : "False");
    co_await Api().Post("/profile_update", std::move(form));
    HudHide();
}

void AccountSession::Action_Settings_Open() {
    Tap();
    // A player who has not signed in has no account to change or leave: only the toggles and links.
    const bool signedIn = !GameDefaults::AUTH_KEY().empty();
    if (SettingsUI) {
        for (const char* name : {"Panel/btnVerifyEmail", "Panel/btnLogOut"})
            if (engine::Element* button = SettingsUI->Find(name)) button->SetActive(signedIn);
        if (engine::Element* hint = SettingsUI->Find("Panel/GuestHint")) hint->SetActive(!signedIn);
    }
    Show(btnchangepws, signedIn && !changePasswordHidden_);
    Show(SettingsUI, true);
}

void AccountSession::HideChangePassword() {
    // An account made with an outside identity has no password of its own.
    changePasswordHidden_ = true;
    Show(btnchangepws, false);
}

void AccountSession::Action_Settings_Close() {
    Tap();
    Show(SettingsUI, false);
}

// ---- Sign-out ----

void AccountSession::Action_LogOut() {
    Tap();
    if (net::SocketIoClient* socket = Socket()) socket->Close();
    ForgetAccount();
    Application().LoadScene(TitleScreen::kSplashScene);
}

void AccountSession::DeleteSession() {
    SlideY(Title().TitleUI, 0, 0.3);
    ForgetAccount();
    Application().LoadScene(TitleScreen::kSplashScene);
}

void AccountSession::ForgetAccount() {
    GameDefaults::AUTH_KEY("");
    Show(Title().LobbyUI, false);
    Show(SettingsUI, false);
    GameDefaults::DeleteAll();
    ISRegistred = false;
    GameDefaults::PROFILEPIC("");
    Title().Profile().ResetPictures();
    Title().Wallet().Clear();
}

// ---- Exit question, links, coming soon ----

void AccountSession::Action_Exit_Yes() {
    Tap();
    Application().Device().Quit();
}

void AccountSession::Actoin_Exit_No() {
    Tap();
    Show(ExitUI, false);
}

void AccountSession::Action_Open_Web() {
    Tap();
    if (!New_version_Link.empty()) Application().Device().OpenBrowser(New_version_Link);
}

void AccountSession::Action_A_Open_Web_site(const std::string& url) {
    Tap();
    Application().Device().OpenBrowser(url);
}

void AccountSession::Action_Open_WebView(const std::string& url) {
    Tap();
    std::weak_ptr<bool> alive = alive_;
    // The view belongs to this screen: leaving it (a sign-out, a match) closes the view.
    Application().Device().OpenWebView(
        url,
        [this, alive](const std::string&) {
            // The view has cleared its cache and closed; whatever the page did, refresh the data.
            if (!alive.expired()) RefreshData();
        },
        webView_);
}

void AccountSession::Action_ComingSoon_Open() {
    Tap();
    Show(ComingSoonUI, true);
}

void AccountSession::Action_ComingSoon_Close() {
    Tap();
    Show(ComingSoonUI, false);
}

}  // namespace tolvani
