#pragma once
// The title screen's signed-in state: the start sequence with the automatic sign-in, the version
// check, the server clock and the registration on the match connection, the refresh of the user
// record and the labels it fills, the settings panel, sign-out, the back key and the links.

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Elements.h"
#include "engine/Platform.h"
#include "engine/Routine.h"
#include "frontend/TitleBehaviour.h"
#include "frontend/UserRecord.h"
#include "net/Subscription.h"

namespace tolvani {

class AccountSession : public TitleBehaviour {
public:
    static constexpr double kRegisterDelaySeconds = 2;

    using TitleBehaviour::TitleBehaviour;

    bool ISRegistred = false;
    std::string New_version_Link;
    // The server clock (Unix time), advanced by ShowClock; shown in the local time zone.
    std::chrono::sys_time<std::chrono::milliseconds> serverdateTime{};

    engine::Element* SettingsUI = nullptr;
    engine::Element* ExitUI = nullptr;
    engine::Element* ComingSoonUI = nullptr;
    engine::Button* btnchangepws = nullptr;
    engine::Toggle* TglSound = nullptr;
    engine::Toggle* TglVibration = nullptr;
    engine::Toggle* TglNotification = nullptr;
    std::vector<engine::Text*> txtfullname;
    engine::Text* txtTotalMatch = nullptr;
    engine::Text* txtTotalWinMatch = nullptr;
    // The contact panel's texts (built with the records panels); filled by the version check.
    std::vector<engine::Text*> txtContactNo;
    std::vector<engine::Text*> txtCOntactEmail;

    void Start() override;
    void Update(double deltaSeconds) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;

    // The permissions of the last user record, into the wallet model (the buttons follow it).
    void UserCheck(const UserRecordResult& record);
    void SetUserData();
    void CheckSettings();
    void ChangeSettings_Sound(bool on);
    void ChangeSettings_Vibration(bool on);
    void ChangeSettings_Notification(bool on);
    void Action_Settings_Open();
    void Action_Settings_Close();
    void Action_LogOut();
    void DeleteSession();
    void Action_Exit_Yes();
    void Actoin_Exit_No();
    void Action_Open_Web();
    void Action_A_Open_Web_site(const std::string& url);
    void Action_Open_WebView(const std::string& url);
    void Action_ComingSoon_Open();
    void Action_ComingSoon_Close();
    void RefreshData();
    void CheckGameVersion();
    void Check_ServerTime();
    void RegisterSocket();
    // Registers on the match connection after the usual pause (a fresh sign-in).
    void RegisterSocketSoon();
    // Sets the server clock from a "server_time" value: the text between the first pair of
    // double quotes of its JSON text, read as Unix milliseconds. False (nothing set) otherwise.
    bool SetServerTime(const nlohmann::json& value);
    // An account made with an outside identity has no password of its own.
    void HideChangePassword();
    void AddContactLabels(engine::Text* number, engine::Text* email);

private:
    // Back to a guest: the stored account, the held picture and the wallet forgotten.
    void ForgetAccount();
    engine::Routine StartSequence();
    // Steps of the start with a stored key: "/auto_login", and "/send_otp" for an unverified
    // number. `readable` is set when the start may go on to its last step.
    engine::Routine AutoSignIn(bool& readable);
    engine::Routine CheckGameVersionProcess();
    engine::Routine RefreshDataProcess();
    engine::Routine PushStatusUpdate(bool on);
    engine::Routine ShowClock();

    bool changePasswordHidden_ = false;
    engine::RoutineHandle showClock_;
    engine::DeviceRequest webView_;
    std::vector<net::Subscription> subscriptions_;
};

}  // namespace tolvani
