#pragma once
// Scene 1's controller: the way to an offline match (the lobby's offline steps set the choices
// the offline board reads), and the account: start-up with the automatic sign-in, login and
// sign-up with one-time passwords, passwords, the settings panel and sign-out.
//
// Every web operation is a timed sequence of this controller that posts through the request
// core (frontend/WebApi.h) and reports only through the panels and GameDefaults. The sequences,
// delayed calls and Socket.IO handlers belong to the scene: leaving it stops them all.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/TitleChoices.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "frontend/WebApi.h"
#include "net/Subscription.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

namespace net {
class SocketIoClient;
}

class OnlinePlayerScreen;

// Where a picked picture goes.
enum class PickerType { kyc = 0, profilePic = 1 };

class TitleScreen : public engine::Behaviour, public TitleScreenChoices {
public:
    static constexpr int kSplashScene = 0;
    static constexpr int kOfflineBoardScene = 2;
    static constexpr int kOnlineBoardScene = 3;

    TitleScreen();
    ~TitleScreen() override;

    engine::Element* TitleUI = nullptr;
    engine::Element* LobbyUI = nullptr;
    engine::Element* UILevelSelection = nullptr;
    engine::Element* UIPlayerSelection = nullptr;
    engine::Element* UIPlayerColorSelection = nullptr;
    engine::Element* AIColorUI = nullptr;
    std::vector<engine::Toggle*> AIColorToggle;

    void Start() override;
    void Update(double deltaSeconds) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;

    void Action_Lobby_Open();
    // Closes the lobby and goes back to the title panel.
    void Action_Lobby_Close();
    void Action_SelectMode(int id);
    void Action_SelectPlayers(int count);
    void Action_Select_Color(int id);
    void Action_BackToMain();
    void Action_AIColor_Open();
    void Action_AIClor_Close();
    void Action_AIColor_OK();

    // The index of the last toggle that is on, or `current` when none is.
    static int ChosenColor(const std::vector<engine::Toggle*>& toggles, int current);

    // Account and start-up
    // Developer mode: a setting of the scene that nothing changes at run time (tests set it).
    static inline bool ISDeveloperMode = build::kDeveloperMode;
    // The title screen while it is active.
    static inline TitleScreen* Instance = nullptr;
    // The request core every web operation of the title screen goes through.
    WebApi Api() const;

    // Panel positions: shown at 0, hidden away from it (Slide).
    static constexpr float kAway = 600;
    static constexpr double kSlideSeconds = 0.5;
    static constexpr double kRegisterDelaySeconds = 2;
    static constexpr int kResendSeconds = 60;

    bool IsRefer = true;
    bool IsDeposit = true;
    bool IsWithdraw = true;
    bool ISRegistred = false;
    std::string New_version_Link;
    // The server clock (Unix time), advanced by ShowClock; shown in the local time zone.
    std::chrono::sys_time<std::chrono::milliseconds> serverdateTime{};
    std::string oldname;
    std::string ResendProcess;
    std::string VerifyProcess;
    // The mobile number of the current login; Mobile() reloads it from the store.
    static inline std::string mobile;
    static std::string Mobile();
    static void Mobile(const std::string& value);

    engine::Element* OtpUI = nullptr;
    engine::Element* LoginUI = nullptr;
    engine::Element* SignupUI = nullptr;
    engine::Element* ForgotUI = nullptr;
    engine::Element* ChangePasswordUI = nullptr;
    engine::Element* VerifyEmailUI = nullptr;
    engine::Element* SettingsUI = nullptr;
    engine::Element* ExitUI = nullptr;
    engine::Element* ComingSoonUI = nullptr;
    engine::Button* btnchangepws = nullptr;

    engine::InputField* inploginPhone = nullptr;
    engine::InputField* inploginpass = nullptr;
    engine::Text* LoginFailedInfo = nullptr;
    engine::InputField* inpsignname = nullptr;
    engine::InputField* inpsignusername = nullptr;
    engine::InputField* inpsignnemail = nullptr;
    engine::InputField* inpsignpass1 = nullptr;
    engine::InputField* inpsignpass2 = nullptr;
    engine::InputField* inpmobile = nullptr;
    engine::InputField* inprefcode = nullptr;
    engine::Toggle* tglSinupT_C = nullptr;
    engine::Text* txtsignupinfo = nullptr;
    engine::Image* signupPicture = nullptr;
    // The Facebook sign-in and its sign-up panel.
    engine::Element* FacbookSignUpUI = nullptr;
    engine::Text* txtFbLoginFalied = nullptr;
    engine::InputField* inpfbname = nullptr;
    engine::InputField* inpfbphone = nullptr;
    engine::InputField* inpfbemail = nullptr;
    engine::InputField* inpfbrefcode = nullptr;
    engine::InputField* inpfbusername = nullptr;
    engine::Toggle* tglFBSinupT_C = nullptr;
    engine::Text* txtfbsignupinfo = nullptr;
    engine::InputField* inpOtp = nullptr;
    engine::Button* btnotpresend = nullptr;
    engine::Text* btnotpresendLabel = nullptr;
    engine::Text* txtOptinfo = nullptr;
    engine::InputField* inpforgotemail = nullptr;
    engine::Text* txtforgotinfo = nullptr;
    engine::InputField* inpCPOldPws = nullptr;
    engine::InputField* inpCPNewPws1 = nullptr;
    engine::InputField* inpCPNewPws2 = nullptr;
    engine::Text* txtChangePwsinfo = nullptr;
    engine::InputField* inpVerifyEmail = nullptr;
    engine::Text* txtVerifyemailInfo = nullptr;
    engine::Toggle* TglSound = nullptr;
    engine::Toggle* TglVibration = nullptr;
    engine::Toggle* TglNotification = nullptr;
    std::vector<engine::Text*> txtusername;
    std::vector<engine::Text*> txtfullname;
    engine::Text* txtTotalMatch = nullptr;
    engine::Text* txtTotalWinMatch = nullptr;
    engine::Text* txtOnlinePlayerCount = nullptr;
    engine::Text* txtWallet = nullptr;
    // The contact panel's texts (built with the records panels); filled by the version check.
    engine::Text* txtContactNo = nullptr;
    engine::Text* txtCOntactEmail = nullptr;
    // The profile picture slots; a downloaded picture replaces their sprite.
    std::vector<engine::Image*> profilePictures;
    engine::Button* share = nullptr;
    engine::Button* Addcash = nullptr;
    engine::Button* RedeemCash = nullptr;
    // The PNG picked for upload with the sign-up (or a profile change), and its file.
    std::string pictureForUpload;
    std::string pictureForUploadPath;
    // Panels built apart (the profile panel) add what SetUserData must also refresh.
    std::vector<std::function<void()>> onUserData;

    // Fills the lobby's drop-down lists; the lobby's room panels define what goes in them.
    void AddValuesInDropDown();
    // Fetches the picture at `url` into every profile picture slot; a failure leaves them as they are.
    void LoadImage(const std::string& url);
    void UserCheck();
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
    // Sets the server clock from a "server_time" value: the text between the first pair of
    // double quotes of its JSON text, read as Unix milliseconds. False (nothing set) otherwise.
    bool SetServerTime(const nlohmann::json& value);

    void Action_LoginOpen();
    void Action_LoginClose();
    void Action_SignupOpen();
    void Action_SignupClose();
    void Action_OtpOpen();
    void Action_OtpClose();
    void Action_ForgotOpen();
    void Action_ForgotClose();
    void Action_Open_ChangePws();
    void Action_Close_ChangePws();
    void Action_Email_Veri_Open();
    void Action_Email_Veri_Close();
    void Action_Login();
    void Action_Otp_Ok();
    void Action_Otp_Resend();
    void Action_SignUp();
    void Action_FbLogin();
    void Action_FB_Signup();
    void Action_FBSignUpClose();
    // The picture of the Facebook profile: held for upload and shown in the picture slots.
    void SetFBPic(const std::string& bytes);
    void Action_Pick_Picture();
    void Action_Forgot();
    void Action_Change_Password();
    void Action_Verify_Email();
    void ClearLoginField();
    void ClearSignUpFiled();

    // Moves a panel to a local position over `seconds`. A panel is shown while it moves and at
    // rest at (0, 0), and hidden at rest anywhere else.
    void Slide(engine::Element* panel, engine::Vec2 to, double seconds = kSlideSeconds);
    void SlideX(engine::Element* panel, float x, double seconds = kSlideSeconds);
    void SlideY(engine::Element* panel, float y, double seconds = kSlideSeconds);

    // Lobby and rooms
    // The fees of both room lists, in rupees.
    static constexpr int kRoomFees[] = {20, 50, 100, 200, 500, 1000, 2500, 5000, 10000, 25000, 50000};

    engine::Element* lobbyCard = nullptr;
    engine::Element* PlayWithMoneyUI = nullptr;
    engine::Element* PrivateRoomUI = nullptr;
    engine::Element* PvtCreateUI = nullptr;
    engine::Element* PvtJoinUI = nullptr;
    engine::Element* CreatedRoomUI = nullptr;
    engine::InputField* inpjoinroom = nullptr;
    engine::Text* txtCreatedRoomCode = nullptr;
    engine::Text* txtCreatedRoomInfo = nullptr;
    engine::Dropdown* dropdownCreatePlayer = nullptr;
    engine::Dropdown* dropdownMoneyPlayer = nullptr;
    engine::Dropdown* dropdownCreateAmount = nullptr;
    engine::Dropdown* dropdownMoneyAmount = nullptr;
    std::vector<engine::Toggle*> CreateColorToggles;
    std::vector<engine::Toggle*> PvtJoinColorToggle;
    std::vector<engine::Toggle*> MoneyColorToggles;
    // Every label placed to show the main or the win balance; null entries are skipped.
    std::vector<engine::Text*> txtMainBalance;
    std::vector<engine::Text*> txtWinBalance;
    OnlinePlayerScreen* onlinePlayerScreen = nullptr;

    // Subscribes the lobby's events on the match connection and closes the open-table list.
    void StartLobby();

    void Action_Open_Random_Money();
    void Action_Close_Random_Money();
    void Action_Join_Random_Money();
    void ShowOnlinePlayers();
    void Action_Private_Open();
    void Action_Private_Close();
    void Action_Pvt_Create_Open();
    void Action_Pvt_Create_Close();
    void Action_Pvt_Join_Open();
    void Action_Pvt_Join_Close();
    void Action_Create_Room();
    void Action_Pvt_Join_Room();
    void Action_Created_Room_Close();
    void Action_Created_RoomClick();
    void Action_Created_RoomShare();
    void Action_Created_JoinRoom();

    // Re-checks the stored sign-in key before a room action; runs `onSuccess` when the server
    // accepts it, and signs out when it says the key is no longer valid (status 3).
    engine::Routine CustomAutoLogin(std::function<void()> onSuccess);
    void OnJoinPublicRoomButtonClick();
    void CreatePrivateRoomAfterAutoLogin();
    void JoinPrivateRoomAfterAutoLogin();
    void JoinCreateRoomAction();

    // Lobby events of the match server.
    void OnOnlineCount(const nlohmann::json& data);
    void OnWalletBalanceUpdated(const nlohmann::json& data);
    void SetUserMainBalance();
    void SetUserWinBalance();

    // Profile and KYC
    static constexpr std::uintmax_t kLargestPicture = 1048576;  // bytes; this size is refused
    engine::Element* ProfileUI = nullptr;
    engine::InputField* inpusername = nullptr;
    engine::InputField* inpprofileEmail = nullptr;
    engine::InputField* inpprofileMobile = nullptr;
    engine::Element* imgMobileVerfied = nullptr;
    engine::Element* imgEmailVerified = nullptr;
    engine::Element* imgEditEmail = nullptr;
    engine::Text* txtEmailVerifed = nullptr;
    engine::Image* ProfileImage = nullptr;
    // The picture shown when no user picture is known. The picture held for upload (the
    // sign-up picture, the profile picture or the identity document) is `pictureForUpload`.
    std::string DefalutProfile = "board/avatar";
    engine::Element* kycConfirmPopUp = nullptr;
    engine::Text* kycErrorMessage = nullptr;
    engine::Button* okayButtonKycPopUp = nullptr;
    PickerType pickerType = PickerType::kyc;

    // Hides the pop-up and shows the stored profile in the panel.
    void StartProfile();
    // The profile's fields and badges from the stored values (after every sign-in and refresh).
    void ShowProfileFields();
    void Action_Profile_Open();
    void Action_Profile_Close();
    void OnNameEdit(const std::string& text);
    void OnEmailEdit(const std::string& text);
    void Action_SelectProfile();
    void Action_SelectKYC();
    void DisableKycPopUP();
    // The withdrawal flow opens the identity-document pop-up with the server's message.
    void OpenKycPopUp(const std::string& message);
    void UploadImage(const std::string& path);
    void UploadKYC(const std::string& path);
    engine::Routine UpdateUsername();
    engine::Routine UpdateEmail();
    engine::Routine UpdateProfilePic();
    engine::Routine UpdateKycPic();
    // Every user-name label and the profile's name field show the stored user name.
    void SetUserName();

    // Whether the two balances together pay `fee`; equal is enough.
    static bool BothWalletsCover(float wallet, float winAmount, int fee);
    // How the balance labels write an amount: at most 7 significant digits, no trailing zeros.
    static std::string BalanceText(float amount);
    // The share sheet's text for a private room code.
    static std::string RoomShareText(const std::string& roomCode);

private:
    void Tap();
    net::SocketIoClient* Socket() const;
    void HudShow();
    void HudHide();
    void ShowLobby();
    void ResetPictures();
    void StartTrackedCountdown();
    void HideChangePassword();
    engine::RoutineHandle Begin(engine::Routine routine, const char* name);

    engine::Routine StartSequence();
    // Steps of the start with a stored key: "/auto_login", and "/send_otp" for an unverified
    // number. `readable` is set when the start may go on to its last step.
    engine::Routine AutoSignIn(bool& readable);
    engine::Routine CheckGameVersionProcess();
    engine::Routine RefreshDataProcess();
    engine::Routine PushStatusUpdate(bool on);
    engine::Routine ShowClock();
    engine::Routine NewLoginProcess(std::string phone);
    engine::Routine VerifyLoginProcess(std::string otp);
    engine::Routine login_otp_Resend_Process();
    engine::Routine SignUpProcess();
    engine::Routine FacebookProfileProcess();
    engine::Routine FacebookLoginProcess();
    engine::Routine SignUpFBProcess();
    engine::Routine Otp_Verify_Process(std::string otp);
    engine::Routine Otp_Resend_Process();
    engine::Routine Otp_ResendTimer();
    engine::Routine ForgotProcess();
    engine::Routine Change_pass_process();
    engine::Routine Email_Verfy_Process();
    // After "/send_otp" answered status 1: the OTP panel in mobile-verification mode.
    void OpenOtpForVerification(const std::string& message);

    engine::RoutineHandle otpTimer_;
    bool changePasswordHidden_ = false;
    engine::RoutineHandle showClock_;
    std::vector<net::Subscription> subscriptions_;
    // Acknowledgements may come after this screen is gone; they check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Lobby and rooms
    engine::Routine CreateTable();
    engine::Routine OnlineTables(std::string players, std::string title);
    void StartRoutine(engine::Routine routine, const char* name);
    std::vector<net::Subscription> lobbySubscriptions_;

    // Profile and KYC
    // Opens the gallery picker; the picked file goes where `pickerType` says.
    void OpenPicker();
    // Reads a picked file; on success holds it as `docs` and returns true, else warns.
    bool HoldPickedPicture(const std::string& path);
    // Shows picked PNG bytes in every profile picture slot.
    void ShowUserPicture(const std::string& bytes);
    int pickedPictures_ = 0;
    void SetProfileBadges();
};

}  // namespace tolvani
