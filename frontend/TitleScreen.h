#pragma once
// Scene 1's controller. For now it holds the way to an offline match: the title panel's Play
// button opens the lobby without signing in, and the lobby's offline steps set the choices the
// offline board reads (mode, players, colour) before loading it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/TitleChoices.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "frontend/WebApi.h"
#include "net/Subscription.h"
#include "tolvani/BuildSettings.h"

namespace tolvani {

class OnlinePlayerScreen;

// Where a picked picture goes.
enum class PickerType { kyc = 0, profilePic = 1 };

class TitleScreen : public engine::Behaviour, public TitleScreenChoices {
public:
    static constexpr int kOfflineBoardScene = 2;

    engine::Element* TitleUI = nullptr;
    engine::Element* LobbyUI = nullptr;
    engine::Element* UILevelSelection = nullptr;
    engine::Element* UIPlayerSelection = nullptr;
    engine::Element* UIPlayerColorSelection = nullptr;
    engine::Element* AIColorUI = nullptr;
    std::vector<engine::Toggle*> AIColorToggle;

    void Start() override;

    // Account and start-up
    // Developer mode: a setting of the scene that nothing changes at run time (tests set it).
    static inline bool ISDeveloperMode = build::kDeveloperMode;
    // The request core every web operation of the title screen goes through.
    WebApi Api() const;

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

    // Lobby and rooms
    static constexpr int kOnlineBoardScene = 3;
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
    engine::Text* txtOnlinePlayerCount = nullptr;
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

    // Subscribes the lobby's events on the match connection and fills the lists.
    void StartLobby();
    void AddValuesInDropDown();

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

    // The stored sign-in key was rejected: forget the session and start again at the splash.
    void DeleteSession();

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
    engine::Text* txtTotalMatch = nullptr;
    engine::Text* txtTotalWinMatch = nullptr;
    engine::Element* imgMobileVerfied = nullptr;
    engine::Element* imgEmailVerified = nullptr;
    engine::Element* imgEditEmail = nullptr;
    engine::Text* txtEmailVerifed = nullptr;
    engine::Image* ProfileImage = nullptr;
    std::vector<engine::Image*> ProfilePics;
    // The picture shown when no user picture is known.
    std::string DefalutProfile = "board/avatar";
    // The PNG held for upload: the sign-up picture, the profile picture or the identity document.
    std::string docs;
    std::string oldname;
    engine::Element* kycConfirmPopUp = nullptr;
    engine::Text* kycErrorMessage = nullptr;
    engine::Button* okayButtonKycPopUp = nullptr;
    PickerType pickerType = PickerType::kyc;

    // Shows the stored profile in the panel and hides the pop-up.
    void StartProfile();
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
    engine::Routine LoadImage(std::string url);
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

    // Lobby and rooms
    engine::Routine CreateTable();
    // Opening a room panel re-checks the app version.
    void CheckVersionForRooms();
    engine::Routine OnlineTables(std::string players, std::string title);
    void StartRoutine(engine::Routine routine, const char* name);
    std::vector<net::Subscription> lobbySubscriptions_;

    // Profile and KYC
    void OpenPicker();
    // Reads a picked file; on success holds it as `docs` and returns true, else warns.
    bool HoldPickedPicture(const std::string& path);
    void ShowUserPicture(const std::string& sprite);
    void SetProfileBadges();
};

}  // namespace tolvani
