#pragma once
// The lobby's online side: the public fee room, private rooms, the open-table list, and the
// lobby events of the match server (online counts, balances pushed by the server).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Elements.h"
#include "engine/Routine.h"
#include "frontend/TitleBehaviour.h"
#include "net/Subscription.h"

namespace tolvani {

class OnlinePlayerScreen;

class LobbyRooms : public TitleBehaviour {
public:
    // The fees of both room lists, in rupees.
    static constexpr int kRoomFees[] = {20, 50, 100, 200, 500, 1000, 2500, 5000, 10000, 25000, 50000};

    using TitleBehaviour::TitleBehaviour;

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
    OnlinePlayerScreen* onlinePlayerScreen = nullptr;

    void Start() override;

    // Subscribes the lobby's events on the match connection and closes the open-table list.
    void StartLobby();
    // Fills the lobby's drop-down lists; the lobby's room panels define what goes in them.
    void AddValuesInDropDown();
    // Signed in, the lobby is the home screen.
    void ShowLobby();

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
    void ShowOnlineCount(long long count);

    // The share sheet's text for a private room code.
    static std::string RoomShareText(const std::string& roomCode);

private:
    engine::Routine CreateTable();
    engine::Routine OnlineTables(std::string players, std::string title);
    std::vector<net::Subscription> lobbySubscriptions_;
};

}  // namespace tolvani
