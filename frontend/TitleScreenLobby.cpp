// The lobby's online side: the public fee room, private rooms, the open-table list, and the
// lobby events of the match server (online counts, balances pushed by the server).

#include <cctype>
#include <cmath>
#include <cstdio>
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
#include "services/SecurePrefs.h"
#include "ui/OrvuHud.h"
#include "ui/Toast.h"

namespace tolvani {

namespace {

using nlohmann::json;

// Room actions begin at button handlers and end in a table request or a scene change. StartLobby
// prepares the dropdowns, balances and socket subscriptions. Joining the public room, creating a
// private one and joining by a typed code first pass through CustomAutoLogin, which runs its
// continuation only when the web API accepts the session. The continuation checks the wallets and
// stores mode, colour and room in members before the board scene loads. CreateTable and the join
// by code write RoomCode, which copying and sharing then read. The small JSON readers return
// nothing for an unusable field, so callers can leave the screen alone.
void Show(engine::Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

// The HUD instance may be absent, in which case the action goes on without an indicator.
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
        // A float counts only if it has no fraction: 3.0 gives 3, while 3.5 gives nothing. The
        // bound of 9e15 lies below 2^53, so the double holds the whole number exactly and the cast
        // to long long cannot overflow.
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
    // The caller must have checked that this is an object. In anything else find() reaches the
    // end, and the missing key would then be read as a balance of 0.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0.0f;
    if (it->is_number()) return it->get<float>();
    if (!it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The whole text has to be consumed: "12.5" is accepted, "12.5 coins" is not. Empty text needs
    // its own test, because there strtof stops at the start, which is also the end. The finite
    // test turns away "nan" and "inf", which strtof accepts.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Gives the position in the list, not the text; a missing dropdown counts as the first option.
int ChosenOption(const engine::Dropdown* dropdown) { return dropdown ? dropdown->Value() : 0; }

// The chosen option read as an integer (0 when the list is empty or the text holds none).
int ChosenInteger(const engine::Dropdown* dropdown) {
    if (!dropdown || dropdown->options.empty()) return 0;
    // atoi reads the leading digits and ignores the rest, so the caption must start with the
    // wanted number. "1 TO 1" would give 1, which is why the public room's player count is taken
    // from the option's position instead.
    return std::atoi(dropdown->Caption().c_str());
}

void Fill(engine::Dropdown* dropdown, std::vector<std::string> options) {
    if (!dropdown) return;
    dropdown->options = std::move(options);
    // The selection returns to the first option, since the old position may lie beyond the end of
    // the new list.
    dropdown->SetValue(0, false);
}

}  // namespace

// Brings the lobby to its starting state. The stored balances are shown before the socket is
// looked up, so the labels are filled even when there is no connection to push new ones.
void TitleScreen::StartLobby() {
    if (onlinePlayerScreen) onlinePlayerScreen->OnCloseButtonClick();
    AddValuesInDropDown();
    SetUserMainBalance();
    SetUserWinBalance();
    // The handles of an earlier call are dropped first, so the list holds one set however often
    // the lobby starts.
    lobbySubscriptions_.clear();
    net::SocketIoClient* socket = Socket();
    if (!socket) return;
    lobbySubscriptions_.push_back(socket->On("broadcast_count", [this](const json& data) { OnOnlineCount(data); }));
    lobbySubscriptions_.push_back(
        socket->On("wallet_update", [this](const json& data) { OnWalletBalanceUpdated(data); }));
}

// The order of the options matters to the readers. The create lists are read by their leading
// number, while dropdownMoneyPlayer is read by position, where position 0 stands for two players.
// Both fee lists come from kRoomFees, so public and private rooms offer the same amounts.
void TitleScreen::AddValuesInDropDown() {
    std::vector<std::string> fees;
    for (int fee : kRoomFees) fees.push_back(std::to_string(fee));
    Fill(dropdownCreatePlayer, {"2", "3", "4"});
    Fill(dropdownMoneyPlayer, {"1 TO 1", "3 PLAYERS", "4 PLAYERS"});
    Fill(dropdownCreateAmount, fees);
    Fill(dropdownMoneyAmount, fees);
}

// Starts a routine with this screen as its owner, under the given name.
void TitleScreen::StartRoutine(engine::Routine routine, const char* name) { Routines().Start(std::move(routine), this, name); }

// ---- Public fee room ----

void TitleScreen::Action_Open_Random_Money() {
    // The panel opens with the colour used last: exactly the toggle whose index equals the stored
    // colour is switched on. The version check is left out in developer mode.
    Tap();
    if (!ISDeveloperMode) CheckGameVersion();
    for (std::size_t i = 0; i < MoneyColorToggles.size(); ++i)
        MoneyColorToggles[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    Show(PlayWithMoneyUI, true);
}

void TitleScreen::Action_Close_Random_Money() {
    Tap();
    Show(PlayWithMoneyUI, false);
}

// The join itself waits in the continuation, so nothing is stored and no scene loads until the
// session check has answered with success.
void TitleScreen::Action_Join_Random_Money() {
    Tap();
    StartRoutine(CustomAutoLogin([this] { OnJoinPublicRoomButtonClick(); }), "CustomAutoLogin");
}

// Turns the panel's choices into the members that describe a public game, then loads the board.
// The colour is stored before the wallet check, so a refused attempt still remembers it.
void TitleScreen::OnJoinPublicRoomButtonClick() {
    GameMode = GAMEMODE::ONLINE;
    LocalColor = ChosenColor(MoneyColorToggles, LocalColor);
    GameDefaults::LASTCOLOR(LocalColor);
    // Position 0 is "1 TO 1", so 0 + 2 gives two players and position 2 gives four.
    NoOfPlayer = ChosenOption(dropdownMoneyPlayer) + 2;
    BatAmount = ChosenInteger(dropdownMoneyAmount);
    if (!BothWalletsCover(GameDefaults::WALLET(), GameDefaults::WINAMOUNT(), BatAmount)) {
        Toast::Show(Application(), "Not enough amount in both wallet to play the game.");
        return;
    }
    // These three are set before LoadScene, so the request is complete when the scene changes.
    RandomJoinAmount = BatAmount;
    RandomJoinPlayer = NoOfPlayer;
    ISRandomJoin = true;
    ShowHud();
    Application().LoadScene(kOnlineBoardScene);
}

// Rows from an earlier query are cleared first, so they cannot pass for the new answer. The
// dropdown's position picks both the player count sent to the server and the title of the list.
void TitleScreen::ShowOnlinePlayers() {
    Tap();
    ShowHud();
    if (onlinePlayerScreen) onlinePlayerScreen->OnlinePlayerData_.clear();
    switch (ChosenOption(dropdownMoneyPlayer)) {
        case 0: StartRoutine(OnlineTables("2", "2 Player Rooms"), "get_online_players_in_table"); break;
        case 1: StartRoutine(OnlineTables("3", "3 Player Rooms"), "get_online_players_in_table"); break;
        default: StartRoutine(OnlineTables("4", "4 Player Rooms"), "get_online_players_in_table"); break;
    }
}

// Asks the server for the open tables and hands the rows to the list screen. Both strings are
// taken by value because the routine outlives the caller's statement, and the title is used only
// after the answer arrives.
engine::Routine TitleScreen::OnlineTables(std::string players, std::string title) {
    net::SocketIoClient* socket = Socket();
    if (!socket) co_return;
    json payload = json::object();
    payload["no_of_players"] = players;
    const net::AckReply ack = co_await socket->EmitWithAck("get_online_players_in_table", std::move(payload));
    // Without an answer, or without a "list" array, the routine ends and the list screen is not
    // shown. An empty array does go through and shows a list with no rows.
    if (ack.outcome != net::AckOutcome::Answered || !ack.data.is_object()) co_return;
    auto list = ack.data.find("list");
    if (list == ack.data.end() || !list->is_array()) co_return;
    std::vector<OnlinePlayerData> rows;
    for (const json& table : *list) {
        // A row the server wrote badly is left out rather than shown half empty.
        if (!table.is_object() || !table.contains("fee") || !table.contains("players")) continue;
        // Both keys are known to exist here, which indexing a const JSON object requires. dump()
        // gives the JSON text of the value: the number 50 becomes 50, and a string would keep its
        // quotes.
        rows.push_back({table["fee"].dump(), table["players"].dump()});
    }
    if (onlinePlayerScreen) onlinePlayerScreen->Show(rows, title);
}

// ---- Private rooms ----

void TitleScreen::Action_Private_Open() {
    Tap();
    CheckGameVersion();
    Show(PrivateRoomUI, true);
}

void TitleScreen::Action_Private_Close() {
    Tap();
    Show(PrivateRoomUI, false);
}

void TitleScreen::Action_Pvt_Create_Open() {
    Tap();
    for (std::size_t i = 0; i < CreateColorToggles.size(); ++i)
        CreateColorToggles[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    // The message of a previous failed creation is removed before the panel appears.
    if (txtCreatedRoomInfo) txtCreatedRoomInfo->SetText("");
    Show(PvtCreateUI, true);
}

void TitleScreen::Action_Pvt_Create_Close() {
    Tap();
    Show(PvtCreateUI, false);
}

void TitleScreen::Action_Pvt_Join_Open() {
    Tap();
    // The code typed last time is cleared, so a join needs a fresh entry.
    if (inpjoinroom) inpjoinroom->SetTextWithoutNotify("");
    for (std::size_t i = 0; i < PvtJoinColorToggle.size(); ++i)
        PvtJoinColorToggle[i]->SetIsOn(static_cast<int>(i) == GameDefaults::LASTCOLOR());
    Show(PvtJoinUI, true);
}

void TitleScreen::Action_Pvt_Join_Close() {
    Tap();
    Show(PvtJoinUI, false);
}

void TitleScreen::Action_Create_Room() {
    Tap();
    StartRoutine(CustomAutoLogin([this] { CreatePrivateRoomAfterAutoLogin(); }), "CustomAutoLogin");
}

void TitleScreen::Action_Pvt_Join_Room() {
    Tap();
    StartRoutine(CustomAutoLogin([this] { JoinPrivateRoomAfterAutoLogin(); }), "CustomAutoLogin");
}

// Reads both dropdowns by their number and asks for the table only if the wallets cover the fee.
// Unlike the public join, the colour is stored only after that check has passed.
void TitleScreen::CreatePrivateRoomAfterAutoLogin() {
    NoOfPlayer = ChosenInteger(dropdownCreatePlayer);
    BatAmount = ChosenInteger(dropdownCreateAmount);
    if (!BothWalletsCover(GameDefaults::WALLET(), GameDefaults::WINAMOUNT(), BatAmount)) {
        Toast::Show(Application(), "Not enough amount in both wallet to create the game.");
        return;
    }
    LocalColor = ChosenColor(CreateColorToggles, LocalColor);
    GameDefaults::LASTCOLOR(LocalColor);
    ShowHud();
    StartRoutine(CreateTable(), "createTable");
}

// Sends the members set by CreatePrivateRoomAfterAutoLogin, with the counts as text: two players
// at a fee of 50 go out as "2" and "50". No scene loads here; success only shows the code, and
// joining is a separate button.
engine::Routine TitleScreen::CreateTable() {
    net::SocketIoClient* socket = Socket();
    if (!socket) co_return;
    json payload = json::object();
    payload["token"] = GameDefaults::AUTH_KEY();
    payload["no_of_players"] = std::to_string(NoOfPlayer);
    payload["room_fee"] = std::to_string(BatAmount);
    const net::AckReply ack = co_await socket->EmitWithAck("createTable", std::move(payload));
    if (ack.outcome != net::AckOutcome::Answered) co_return;
    // An absent or non-numeric status leaves the optional empty. It then equals neither 1 nor 0,
    // so neither branch runs and the indicator stays up.
    const auto status = WholeNumber(ack.data, "status");
    if (status == 1) {
        const auto room = String(ack.data, "room");
        // Without a code there is nothing to show or join; the indicator's watchdog ends the wait.
        if (!room || room->empty()) co_return;
        Show(CreatedRoomUI, true);
        RoomCode = *room;
        if (txtCreatedRoomCode) txtCreatedRoomCode->SetText(RoomCode);
        if (OrvuHud::Instance) OrvuHud::Instance->HudHideSuccess();
    } else if (status == 0) {
        const auto message = String(ack.data, "message");
        if (!message) co_return;
        if (txtCreatedRoomInfo) txtCreatedRoomInfo->SetText(*message);
        if (OrvuHud::Instance) OrvuHud::Instance->HudHideFailed();
    }
}

void TitleScreen::JoinPrivateRoomAfterAutoLogin() {
    // No fee is at hand for a typed code, so the check only asks for a positive sum of both
    // wallets.
    if (GameDefaults::WINAMOUNT() + GameDefaults::WALLET() <= 0) {
        Toast::Show(Application(), "Not enough amount in both wallet to join the game.");
        return;
    }
    // An empty code ends the action silently, before colour, code or mode are touched.
    if (!inpjoinroom || inpjoinroom->TextValue().empty()) return;
    LocalColor = ChosenColor(PvtJoinColorToggle, LocalColor);
    GameDefaults::LASTCOLOR(LocalColor);
    RoomCode = inpjoinroom->TextValue();
    ISRandomJoin = false;
    // Set before the board loads, so that it knows a private table from its first frame (the
    // voice chat's button, for one); the board sets it again once the table is joined.
    GameMode = GAMEMODE::PRIVATE;
    ShowHud();
    Application().LoadScene(kOnlineBoardScene);
}

void TitleScreen::Action_Created_Room_Close() {
    Tap();
    Show(CreatedRoomUI, false);
}

void TitleScreen::Action_Created_RoomClick() {
    Tap();
    Application().Device().SetClipboard(RoomCode);
}

void TitleScreen::Action_Created_RoomShare() {
    Tap();
    Application().Device().Share(engine::Platform::ShareRequest{"Tolvani", RoomShareText(RoomCode), " ", {}});
}

void TitleScreen::Action_Created_JoinRoom() {
    Tap();
    JoinCreateRoomAction();
}

// Enters the table just created. RoomCode and LocalColor were set while creating it, so only the
// kind of join and the mode remain to be set.
void TitleScreen::JoinCreateRoomAction() {
    ISRandomJoin = false;
    GameMode = GAMEMODE::PRIVATE;
    ShowHud();
    Application().LoadScene(kOnlineBoardScene);
}

// ---- The sign-in check before room actions ----

engine::Routine TitleScreen::CustomAutoLogin(std::function<void()> onSuccess) {
    const ApiReply reply = co_await Api().Post("/auto_login", WebApi::FormWithToken());
    if (reply.Empty() || !reply.IsObject()) co_return;
    const auto status = reply.Status();
    if (status == 3)
        DeleteSession();
    else if (status == 1 && onSuccess)
        onSuccess();
}

// ---- Lobby events ----

void TitleScreen::OnOnlineCount(const json& data) {
    // A count that is missing or not a whole number leaves the last good figure on the label.
    const auto count = WholeNumber(data, "count");
    if (count && txtOnlinePlayerCount) txtOnlinePlayerCount->SetText(std::to_string(*count));
}

void TitleScreen::OnWalletBalanceUpdated(const json& data) {
    if (!data.is_object()) return;
    // Both balances are read before either is stored, so one bad field cannot leave a new figure
    // beside an old one. With 20.5 and the text "4.5", both are stored and the strip's sum is 25.
    const auto main = Balance(data, "main_wallet");
    const auto win = Balance(data, "win_wallet");
    // A balance the client cannot read is not stored as anything else: the whole update waits
    // for the next one rather than showing a wrong figure.
    if (!main || !win) return;
    GameDefaults::WALLET(*main);
    GameDefaults::WINAMOUNT(*win);
    SetUserWinBalance();
    SetUserMainBalance();
    // The lobby's strip shows both balances together.
    if (txtWallet) txtWallet->SetText(SecurePrefs::FloatText(GameDefaults::WALLET() + GameDefaults::WINAMOUNT()));
}

// The text is built once and given to each label in the list, so they agree; empty slots are
// skipped.
void TitleScreen::SetUserMainBalance() {
    const std::string text = BalanceText(GameDefaults::WALLET());
    for (engine::Text* label : txtMainBalance)
        if (label) label->SetText(text);
}

void TitleScreen::SetUserWinBalance() {
    const std::string text = BalanceText(GameDefaults::WINAMOUNT());
    for (engine::Text* label : txtWinBalance)
        if (label) label->SetText(text);
}

// ---- Pure helpers ----

bool TitleScreen::BothWalletsCover(float wallet, float winAmount, int fee) {
    // Both wallets count together, and an exact match is enough: 30 and 20 cover a fee of 50,
    // because 50 is not less than 50.
    return !(winAmount + wallet < static_cast<float>(fee));
}

std::string TitleScreen::BalanceText(float amount) {
    if (!std::isfinite(amount) || amount == 0) return "0";
    // Seven significant digits, always written out in full: a label never shows an exponent
    // (12345678 reads 12345680, not 1.234568e+07).
    char buffer[32];
    // Scientific form separates digits from magnitude, so the point can be placed by hand. 1250.5
    // prints as 1.250500e+03; its digits without the point and trailing zeros are 12505, and its
    // exponent is 3.
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(amount));
    const std::string scientific = buffer;
    const bool negative = scientific[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e = scientific.find('e');
    // The sign and the point are skipped, so digits holds digits only.
    std::string digits = scientific.substr(start, 1) + scientific.substr(start + 2, e - start - 2);
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text;
    const int length = static_cast<int>(digits.size());
    // The exponent places the point. 500 has the digit 5 and exponent 2, so two zeros are added.
    // 1250.5 has exponent 3 and five digits, so four stand before the point. 0.05 has exponent -2,
    // so one zero follows "0." before the 5.
    if (exponent >= length - 1)
        text = digits + std::string(static_cast<std::size_t>(exponent - length + 1), '0');
    else if (exponent >= 0)
        text = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." + digits.substr(static_cast<std::size_t>(exponent) + 1);
    else
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    return negative ? "-" + text : text;
}

std::string TitleScreen::RoomShareText(const std::string& roomCode) {
    // The code is written into the text as it is; a code that is not plain letters and digits is
    // percent-encoded so that a tapped share never carries more than the code.
    bool plain = !roomCode.empty();
    // The unsigned char matters: isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (unsigned char c : roomCode) plain = plain && std::isalnum(c);
    return "Join the room with " + (plain ? roomCode : net::UrlEncodeComponent(roomCode));
}

}  // namespace tolvani
