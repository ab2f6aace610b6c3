// The lobby's online side: the public fee room, private rooms, the open-table list, and the
// lobby events of the match server (online counts, balances pushed by the server).

#include "frontend/LobbyRooms.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.h"
#include "frontend/OnlinePlayerScreen.h"
#include "frontend/TitleScreen.h"
#include "net/HttpForm.h"
#include "net/SocketIoClient.h"
#include "services/GameDefaults.h"
#include "ui/OrvuHud.h"
#include "ui/Toast.h"

namespace tolvani {

namespace {

using nlohmann::json;

void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

void ShowHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
}

// A JSON number that is a whole number, else nothing: the lobby's counts and statuses must be
// numbers, a text holding digits does not count.
std::optional<long long> WholeNumber(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
            return static_cast<long long>(value);
    }
    return std::nullopt;
}

// A JSON string, else nothing.
std::optional<std::string> String(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A balance of "wallet_update": a number or a text holding one; a missing key or null is 0.
std::optional<float> Balance(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0.0f;
    if (it->is_number()) return it->get<float>();
    if (!it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

int ChosenOption(const engine::Dropdown* dropdown) { return dropdown ? dropdown->Value() : 0; }

// The chosen option read as an integer (0 when the list is empty or the text holds none).
int ChosenInteger(const engine::Dropdown* dropdown) {
    if (!dropdown || dropdown->options.empty()) return 0;
    return std::atoi(dropdown->Caption().c_str());
}

void Fill(engine::Dropdown* dropdown, std::vector<std::string> options) {
    if (!dropdown) return;
    dropdown->options = std::move(options);
    dropdown->SetValue(0, false);
}

}  // namespace

void LobbyRooms::Start() { StartLobby(); }

void LobbyRooms::StartLobby() {
    if (onlinePlayerScreen) onlinePlayerScreen->OnCloseButtonClick();
    AddValuesInDropDown();
    lobbySubscriptions_.clear();
    net::SocketIoClient* socket = Socket();
    if (!socket) return;
    lobbySubscriptions_.push_back(socket->On("broadcast_count", [this](const json& data) { OnOnlineCount(data); }));
    lobbySubscriptions_.push_back(
        socket->On("wallet_update", [this](const json& data) { OnWalletBalanceUpdated(data); }));
}

void LobbyRooms::AddValuesInDropDown() {
    std::vector<std::string> fees;
    for (int fee : kRoomFees) fees.push_back(std::to_string(fee));
    Fill(dropdownCreatePlayer, {"2", "3", "4"});
    Fill(dropdownMoneyPlayer, {"1 TO 1", "3 PLAYERS", "4 PLAYERS"});
    Fill(dropdownCreateAmount, fees);
    Fill(dropdownMoneyAmount, fees);
}

void LobbyRooms::ShowLobby() {
    engine::Element* lobby = Title().LobbyUI;
    Show(lobby, true);
    // Signed in, the lobby is the home screen: there is no signed-out title panel to go back to.
    if (lobby)
        if (engine::Element* close = lobby->Find("Panel/btnClose")) close->SetActive(false);
    Title().Action_BackToMain();
}

// ---- Public fee room ----

void LobbyRooms::Action_Open_Random_Money() {
    Tap();
    if (!TitleScreen::ISDeveloperMode) Title().Session().CheckGameVersion();
    for (std::size_t i = 0; i < MoneyColorToggles.size(); ++i)
        MoneyColorToggles[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    Show(PlayWithMoneyUI, true);
}

void LobbyRooms::Action_Close_Random_Money() {
    Tap();
    Show(PlayWithMoneyUI, false);
}

void LobbyRooms::Action_Join_Random_Money() {
    Tap();
    Begin(CustomAutoLogin([this] { OnJoinPublicRoomButtonClick(); }), "CustomAutoLogin");
}

void LobbyRooms::OnJoinPublicRoomButtonClick() {
    TitleScreen::GameMode = GAMEMODE::ONLINE;
    TitleScreen::LocalColor = TitleScreen::ChosenColor(MoneyColorToggles, TitleScreen::LocalColor);
    GameDefaults::LASTCOLOR(TitleScreen::LocalColor);
    TitleScreen::NoOfPlayer = ChosenOption(dropdownMoneyPlayer) + 2;
    TitleScreen::BatAmount = ChosenInteger(dropdownMoneyAmount);
    if (!Title().Wallet().Covers(TitleScreen::BatAmount)) {
        Toast::Show(Application(), "Not enough amount in both wallet to play the game.");
        return;
    }
    TitleScreen::RandomJoinAmount = TitleScreen::BatAmount;
    TitleScreen::RandomJoinPlayer = TitleScreen::NoOfPlayer;
    TitleScreen::ISRandomJoin = true;
    ShowHud();
    Application().LoadScene(TitleScreen::kOnlineBoardScene);
}

void LobbyRooms::ShowOnlinePlayers() {
    Tap();
    ShowHud();
    if (onlinePlayerScreen) onlinePlayerScreen->OnlinePlayerData_.clear();
    switch (ChosenOption(dropdownMoneyPlayer)) {
        case 0: Begin(OnlineTables("2", "2 Player Rooms"), "get_online_players_in_table"); break;
        case 1: Begin(OnlineTables("3", "3 Player Rooms"), "get_online_players_in_table"); break;
        default: Begin(OnlineTables("4", "4 Player Rooms"), "get_online_players_in_table"); break;
    }
}

engine::Routine LobbyRooms::OnlineTables(std::string players, std::string title) {
    net::SocketIoClient* socket = Socket();
    if (!socket) co_return;
    json payload = json::object();
    payload["no_of_players"] = players;
    const net::AckReply ack = co_await socket->EmitWithAck("get_online_players_in_table", std::move(payload));
    if (ack.outcome != net::AckOutcome::Answered || !ack.data.is_object()) co_return;
    auto list = ack.data.find("list");
    if (list == ack.data.end() || !list->is_array()) co_return;
    std::vector<OnlinePlayerData> rows;
    for (const json& table : *list) {
        // A row the server wrote badly is left out rather than shown half empty.
        if (!table.is_object() || !table.contains("fee") || !table.contains("players")) continue;
        rows.push_back({table["fee"].dump(), table["players"].dump()});
    }
    if (onlinePlayerScreen) onlinePlayerScreen->Show(rows, title);
}

// ---- Private rooms ----

void LobbyRooms::Action_Private_Open() {
    Tap();
    Title().Session().CheckGameVersion();
    Show(PrivateRoomUI, true);
}

void LobbyRooms::Action_Private_Close() {
    Tap();
    Show(PrivateRoomUI, false);
}

void LobbyRooms::Action_Pvt_Create_Open() {
    Tap();
    for (std::size_t i = 0; i < CreateColorToggles.size(); ++i)
        CreateColorToggles[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    if (txtCreatedRoomInfo) txtCreatedRoomInfo->SetText("");
    Show(PvtCreateUI, true);
}

void LobbyRooms::Action_Pvt_Create_Close() {
    Tap();
    Show(PvtCreateUI, false);
}

void LobbyRooms::Action_Pvt_Join_Open() {
    Tap();
    if (inpjoinroom) inpjoinroom->SetTextWithoutNotify("");
    for (std::size_t i = 0; i < PvtJoinColorToggle.size(); ++i)
        PvtJoinColorToggle[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    Show(PvtJoinUI, true);
}

void LobbyRooms::Action_Pvt_Join_Close() {
    Tap();
    Show(PvtJoinUI, false);
}

void LobbyRooms::Action_Create_Room() {
    Tap();
    Begin(CustomAutoLogin([this] { CreatePrivateRoomAfterAutoLogin(); }), "CustomAutoLogin");
}

void LobbyRooms::Action_Pvt_Join_Room() {
    Tap();
    Begin(CustomAutoLogin([this] { JoinPrivateRoomAfterAutoLogin(); }), "CustomAutoLogin");
}

void LobbyRooms::CreatePrivateRoomAfterAutoLogin() {
    TitleScreen::NoOfPlayer = ChosenInteger(dropdownCreatePlayer);
    TitleScreen::BatAmount = ChosenInteger(dropdownCreateAmount);
    if (!Title().Wallet().Covers(TitleScreen::BatAmount)) {
        Toast::Show(Application(), "Not enough amount in both wallet to create the game.");
        return;
    }
    TitleScreen::LocalColor = TitleScreen::ChosenColor(CreateColorToggles, TitleScreen::LocalColor);
    GameDefaults::LASTCOLOR(TitleScreen::LocalColor);
    ShowHud();
    Begin(CreateTable(), "createTable");
}

engine::Routine LobbyRooms::CreateTable() {
    net::SocketIoClient* socket = Socket();
    if (!socket) co_return;
    json payload = json::object();
    payload["token"] = GameDefaults::AUTH_KEY();
    payload["no_of_players"] = std::to_string(TitleScreen::NoOfPlayer);
    payload["room_fee"] = std::to_string(TitleScreen::BatAmount);
    const net::AckReply ack = co_await socket->EmitWithAck("createTable", std::move(payload));
    if (ack.outcome != net::AckOutcome::Answered) co_return;
    const auto status = WholeNumber(ack.data, "status");
    if (status == 1) {
        const auto room = String(ack.data, "room");
        // Without a code there is nothing to show or join; the indicator's watchdog ends the wait.
        if (!room || room->empty()) co_return;
        Show(CreatedRoomUI, true);
        TitleScreen::RoomCode = *room;
        if (txtCreatedRoomCode) txtCreatedRoomCode->SetText(TitleScreen::RoomCode);
        if (OrvuHud::Instance) OrvuHud::Instance->HudHideSuccess();
    } else if (status == 0) {
        const auto message = String(ack.data, "message");
        if (!message) co_return;
        if (txtCreatedRoomInfo) txtCreatedRoomInfo->SetText(*message);
        if (OrvuHud::Instance) OrvuHud::Instance->HudHideFailed();
    }
}

void LobbyRooms::JoinPrivateRoomAfterAutoLogin() {
    if (Title().Wallet().Total() <= 0) {
        Toast::Show(Application(), "Not enough amount in both wallet to join the game.");
        return;
    }
    if (!inpjoinroom || inpjoinroom->TextValue().empty()) return;
    TitleScreen::LocalColor = TitleScreen::ChosenColor(PvtJoinColorToggle, TitleScreen::LocalColor);
    GameDefaults::LASTCOLOR(TitleScreen::LocalColor);
    TitleScreen::RoomCode = inpjoinroom->TextValue();
    TitleScreen::ISRandomJoin = false;
    // Set before the board loads, so that it knows a private table from its first frame (the
    // voice chat's button, for one); the board sets it again once the table is joined.
    TitleScreen::GameMode = GAMEMODE::PRIVATE;
    ShowHud();
    Application().LoadScene(TitleScreen::kOnlineBoardScene);
}

void LobbyRooms::Action_Created_Room_Close() {
    Tap();
    Show(CreatedRoomUI, false);
}

void LobbyRooms::Action_Created_RoomClick() {
    Tap();
    Application().Device().SetClipboard(TitleScreen::RoomCode);
    Toast::Show(Application(), "Code is copied " + TitleScreen::RoomCode);
}

void LobbyRooms::Action_Created_RoomShare() {
    Tap();
    Application().Device().Share(engine::Platform::ShareRequest{"Tolvani", RoomShareText(TitleScreen::RoomCode), " ", {}});
}

void LobbyRooms::Action_Created_JoinRoom() {
    Tap();
    JoinCreateRoomAction();
}

void LobbyRooms::JoinCreateRoomAction() {
    TitleScreen::ISRandomJoin = false;
    TitleScreen::GameMode = GAMEMODE::PRIVATE;
    ShowHud();
    Application().LoadScene(TitleScreen::kOnlineBoardScene);
}

// ---- The sign-in check before room actions ----

engine::Routine LobbyRooms::CustomAutoLogin(std::function<void()> onSuccess) {
    const ApiReply reply = co_await Api().Post("/auto_login", WebApi::FormWithToken());
    if (reply.Empty() || !reply.IsObject()) co_return;
    const auto status = reply.Status();
    if (status == 3)
        Title().Session().DeleteSession();
    else if (status == 1 && onSuccess)
        onSuccess();
}

// ---- Lobby events ----

void LobbyRooms::OnOnlineCount(const json& data) {
    if (const auto count = WholeNumber(data, "count")) ShowOnlineCount(*count);
}

void LobbyRooms::ShowOnlineCount(long long count) {
    if (txtOnlinePlayerCount) txtOnlinePlayerCount->SetText(std::to_string(count));
}

void LobbyRooms::OnWalletBalanceUpdated(const json& data) {
    if (!data.is_object()) return;
    const auto main = Balance(data, "main_wallet");
    const auto win = Balance(data, "win_wallet");
    // A balance the client cannot read is not stored as anything else: the whole update waits
    // for the next one rather than showing a wrong figure.
    if (!main || !win) return;
    GameDefaults::WALLET(*main);
    GameDefaults::WINAMOUNT(*win);
    // Every balance label, the lobby strip's total among them, follows the model.
    Title().Wallet().SetBalances(*main, *win);
}

// ---- Pure helpers ----

std::string LobbyRooms::RoomShareText(const std::string& roomCode) {
    // The code is written into the text as it is; a code that is not plain letters and digits is
    // percent-encoded so that a tapped share never carries more than the code.
    bool plain = !roomCode.empty();
    for (unsigned char c : roomCode) plain = plain && std::isalnum(c);
    return "Join the room with " + (plain ? roomCode : net::UrlEncodeComponent(roomCode));
}

}  // namespace tolvani
