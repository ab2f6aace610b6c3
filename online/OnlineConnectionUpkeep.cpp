// The online board's connection upkeep: the application-level ping, the network watch, the trip
// to the background and back, the reconnect handshake and the two rejoins ("join_previous" in a
// running scene and in a fresh one), plus the token-list resync and the "knock_knock" probe.
//
// The rejoin reply is the server's word on the whole board, so it is checked as a whole before
// anything is placed: a snapshot with a missing key, a seat, token index or queue out of range, or
// a turn for an empty seat is logged and ignored, and the board stays as it was.

#include <algorithm>
#include <memory>
#include <string>

#include "board/BoardRules.h"
#include "board/TitleChoices.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/SocketIoClient.h"
#include "online/OnLineGameManager.h"
#include "online/ReceivedKeys.h"
#include "online/SentPayload.h"
#include "services/GameDefaults.h"
#include "services/IPManager.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr const char* kReconnectingTitle = "Reconnecting...";
constexpr const char* kReconnectingMessage =
    "Your internet connection is not stable, please make sure that your internet is working while we are trying to "
    "reconnect you to the game.";
// A network change forces the count far past any drop count, so the next check turns the status Off.
constexpr std::int64_t kNetworkChangedCount = 1000;
constexpr double kRejoinHudDelay = 2;

bool SeatOfTable(int seat, int size) {
    if (seat < 0 || seat > 3) return false;
    return size == 4 || (size == 3 && seat < 3) || (size == 2 && seat % 2 == 0);
}

void HideHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

}  // namespace

// ---- Handlers ----

void OnLineGameManager::SubscribeUpkeep() {
    Subscribe("connect", &OnLineGameManager::connect);
    Subscribe("connect_error", &OnLineGameManager::OnConnectError);
    Subscribe("pong", &OnLineGameManager::OnPongReceived);
    Subscribe("knock_knock", &OnLineGameManager::OnKnock_Knock);
}

void OnLineGameManager::connect(const json&) {
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("token", GameDefaults::AUTH_KEY());
    std::weak_ptr<char> alive = alive_;
    client->Emit("join", payload.Take(), [this, alive](const json& reply) {
        if (alive.expired() || phase_ == Phase::Leaving || phase_ == Phase::Over) return;
        const auto status = JsonToInt(KeyOf(reply, "status"));
        if (!status || *status != 1) return;
        const auto joined = JsonToInt(KeyOf(reply, "joined"));
        if (joined && *joined == 1) {
            pingCount = 0;
            BackgroundJoinPreviousGame();
        } else {
            LoadTitle();
        }
    });
}

void OnLineGameManager::OnConnectError(const json& data) { GameDefaults::MyLog("connect_error " + data.dump()); }

void OnLineGameManager::OnPongReceived(const json&) { pingCount = 0; }

void OnLineGameManager::OnKnock_Knock(const json& data) { GameDefaults::MyLog("knock_knock " + data.dump()); }

// ---- Ping and network watch ----

bool OnLineGameManager::WatchersRunning() const {
    return Routines().IsRunning(pingRoutine) && Routines().IsRunning(internetRoutine);
}

void OnLineGameManager::StartWatchers() {
    StopWatchers();
    pingRoutine = Routines().Start(PingRoutine(), this, "ping");
    internetRoutine = Routines().Start(InternetRoutine(), this, "network watch");
}

void OnLineGameManager::StopWatchers() {
    Routines().Stop(pingRoutine);
    Routines().Stop(internetRoutine);
    pingRoutine = {};
    internetRoutine = {};
}

void OnLineGameManager::ChangeCurrentInternetStatus(InternetStatus status) {
    if (status == currentInternetStatus) return;
    // The lists are copied: a listener may change them (or the status) while they run.
    const auto listeners = currentInternetStatus == InternetStatus::Off ? onInternetConnected : onInternetDisconnected;
    currentInternetStatus = status;
    for (const auto& listener : listeners)
        if (listener) listener();
}

void OnLineGameManager::SendPing() {
    net::SocketIoClient* client = Client();
    // A ping made while the connection is down still counts as unanswered, but is not buffered:
    // stale pings would go out in a burst on the reconnect and push real emits out of the buffer.
    if (!client || !client->IsConnected()) return;
    SentPayload payload;
    payload.Add("pingCount", pingCount % kPingModulus);
    std::weak_ptr<char> alive = alive_;
    client->Emit("ping", payload.Take(), [this, alive](const json&) {
        if (!alive.expired()) pingCount = 0;
    });
}

engine::Routine OnLineGameManager::PingRoutine() {
    while (!IsJoinSuccess) co_await engine::NextFrame{};
    for (;;) {
        if (pingCount > pingDropCount) ChangeCurrentInternetStatus(InternetStatus::Off);
        if (pingCount < pingDropCount && currentInternetStatus == InternetStatus::Off)
            ChangeCurrentInternetStatus(InternetStatus::On);
        co_await engine::Seconds(waitTime);
        SendPing();
        ++pingCount;
        co_await engine::NextFrame{};
    }
}

engine::Routine OnLineGameManager::InternetRoutine() {
    while (!IsJoinSuccess) {
        lastIP = IPManager::GetIP(ADDRESSFAM::IPv6);
        co_await engine::NextFrame{};
    }
    for (;;) {
        const std::string address = IPManager::GetIP(ADDRESSFAM::IPv6);
        if (!Application().Device().Reachable() || address != lastIP) {
            ChangeCurrentInternetStatus(InternetStatus::Off);
            lastIP = address;
            pingCount = kNetworkChangedCount;
        }
        co_await engine::NextFrame{};
    }
}

// ---- Notices and probes offered to the scene ----

void OnLineGameManager::ShowLoadingScreen() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud(kReconnectingTitle, true, kReconnectingMessage);
}

void OnLineGameManager::HideLoadingScreen() { HideHud(); }

void OnLineGameManager::TurnOffTimerSound() {
    if (SoundManager* sound = SoundManager::Instance()) sound->TimerSoundoff();
}

void OnLineGameManager::RequestForTokenList() {
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("room", rootObject.table.room);
    client->Emit("requestTokens", payload.Take(), [](const json& reply) { GameDefaults::MyLog("requestTokens " + reply.dump()); });
}

void OnLineGameManager::knock_knock() {
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("test", "Hello");
    client->Emit("knock_knock", payload.Take(), [](const json& reply) {
        const auto status = JsonToInt(KeyOf(reply, "status"));
        if (status && *status == 1) GameDefaults::MyLog("knock_knock " + ReadTextByValue(KeyOf(reply, "test")));
    });
}

void AddConnectionNotices(OnLineGameManager& manager) {
    auto shown = std::make_shared<bool>(false);
    manager.onInternetDisconnected.push_back([&manager, shown] {
        // An indicator already up belongs to a wait with its own end (a rejoin); it stays.
        if (OrvuHud::Instance && OrvuHud::Instance->Shown()) return;
        manager.ShowLoadingScreen();
        *shown = true;
    });
    manager.onInternetConnected.push_back([&manager, shown] {
        if (!*shown) return;
        *shown = false;
        if (OrvuHud::Instance && OrvuHud::Instance->HudMessage && OrvuHud::Instance->HudMessage->text == kReconnectingTitle)
            manager.HideLoadingScreen();
    });
}

// ---- Background, foreground and focus ----

void OnLineGameManager::OnApplicationPause(bool paused) {
    // Once the match is over there is no table to rejoin: the server has closed it, and its refusal
    // would take the results off the screen.
    if (phase_ == Phase::Leaving || phase_ == Phase::Over) return;
    if (paused) {
        if (net::SocketIoClient* client = Client()) client->Emit("go_in_background", json::object());
        IsJoinSuccess = false;
        StopWatchers();
        return;
    }
    pingCount = 0;
    StartWatchers();
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading");
    BackgroundJoinPreviousGame();
}

void OnLineGameManager::OnApplicationFocus(bool focused) {
    if (!ISGameStarted || phase_ == Phase::Leaving) return;
    const double now = Application().Time();
    if (!focused) {
        ExitTime = now;
        return;
    }
    if (ExitTime > 0 && now - ExitTime > kFocusLossLimit) {
        if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
        LoadTitle();
    }
    ExitTime = 0;
}

// ---- Rejoin ----

void OnLineGameManager::BackgroundJoinPreviousGame() {
    HideValuePanel();
    for (engine::Button* button : dbuttons)
        if (button) button->SetActive(false);
    if (JoinWaitScreen) JoinWaitScreen->SetActive(false);
    IsJoinwait = false;
    Routines().Stop(waiting_);
    Routines().Stop(localDiceAnimationRoutine);
    SendJoinPrevious(RejoinScene::Running);
}

void OnLineGameManager::OnSceneReloadJoinPreviousGame() { SendJoinPrevious(RejoinScene::Fresh); }

void OnLineGameManager::SendJoinPrevious(RejoinScene scene) {
    net::SocketIoClient* client = Client();
    if (!client) return;
    // Emits made while the connection is down go out before the reconnect's "join" and would
    // reach the server on a socket it does not know yet; that "join" rejoins once it is answered.
    if (scene == RejoinScene::Running && !client->IsConnected()) {
        Log("join_previous: waiting for the connection to open");
        return;
    }
    std::weak_ptr<char> alive = alive_;
    client->Emit("join_previous", json::object(), [this, alive, scene](const json& reply) {
        if (!alive.expired() && phase_ != Phase::Leaving) OnJoinPreviousReply(reply, scene);
    });
}

std::string OnLineGameManager::RejoinSnapshotFault(const json& reply, const OnlinePlayClasses::RootObject& snapshot) const {
    const json& table = KeyOf(reply, "table");
    if (!table.is_object() || !KeyOf(table, "users").is_array()) return "no table";
    for (const char* key : {"room", "no_of_players"})
        if (KeyOf(table, key).is_null()) return std::string("table without \"") + key + "\"";
    for (const char* key : {"position", "game_started"})
        if (KeyOf(reply, key).is_null()) return std::string("no \"") + key + "\"";
    const int size = snapshot.table.no_of_players;
    if (size < 2 || size > 4 || snapshot.table.users.size() != 4 || snapshot.table.room.empty()) return "table out of range";
    if (!SeatOfTable(snapshot.position, size)) return "position is not a seat of this table";
    if (ISSeated) {
        if (snapshot.table.room != rootObject.table.room) return "a snapshot of another table";
        if (snapshot.position != LOCALPLAYERID) return "the local seat moved";
        if (size != rootObject.table.no_of_players) return "the table changed its size";
    }
    for (int seat = 0; seat < 4; ++seat) {
        const auto& user = snapshot.table.users[seat];
        if (!user.is_active) continue;
        if (!SeatOfTable(seat, size)) return "a player on a seat the table does not have";
        if (user.tokens.size() != 4) return "a seat without four tokens";
        for (int index : user.tokens)
            if (index < -1 || index > rules::kFinishIndex) return "a token index off the path";
    }
    if (!snapshot.game_started) return "";
    for (const char* key : {"dices_rolled", "current_turn_type", "turn_start_at"})
        if (KeyOf(reply, key).is_null()) return std::string("no \"") + key + "\"";
    if (KeyOf(table, "current_turn").is_null()) return "table without \"current_turn\"";
    const int turn = snapshot.table.current_turn;
    if (!SeatOfTable(turn, size)) return "a turn for a seat the table does not have";
    const auto& mover = snapshot.table.users[turn];
    if (!mover.is_active || mover.is_left) return "a turn for an empty seat";
    if (snapshot.current_turn_type != "roll" && snapshot.current_turn_type != "move") return "unknown current_turn_type";
    if (snapshot.turn_start_at < 0 || snapshot.turn_start_at > 3600) return "turn_start_at out of range";
    const auto queue = JsonToIntList(KeyOf(reply, "dices_rolled"));
    if (!queue || queue->size() > 3) return "dices_rolled is not a queue of at most three values";
    for (std::size_t i = 0; i < queue->size(); ++i) {
        // The roll phase's last entry is the slot of the roll to come, which the server may send as 0.
        const bool rollSlot = snapshot.current_turn_type == "roll" && i + 1 == queue->size();
        if ((*queue)[i] < (rollSlot ? 0 : 1) || (*queue)[i] > 6) return "a dice value out of range";
    }
    return "";
}

void OnLineGameManager::OnJoinPreviousReply(const json& reply, RejoinScene scene) {
    const auto status = JsonToInt(KeyOf(reply, "status"));
    if (!status) return Reject("join_previous", "reply without a status");
    if (*status == 0) {
        HideHud();
        if (scene == RejoinScene::Running) LoadTitle();
        else ShowJoinFailed(JsonToString(KeyOf(reply, "message")).value_or(""));
        return;
    }
    if (*status != 1) {
        if (scene == RejoinScene::Fresh) {
            HideHud();
            LoadTitle();
        }
        return;
    }
    OnlinePlayClasses::RootObject snapshot = OnlinePlayClasses::RootObject::FromJson(reply);
    snapshot.current_turn_type = ReadTextByValue(KeyOf(reply, "current_turn_type"));
    if (const std::string fault = RejoinSnapshotFault(reply, snapshot); !fault.empty())
        return Reject("join_previous", fault);
    verifier_.OnAcknowledgement("join_previous", reply);

    // A running scene that was never seated (it went to the background during the join) is
    // seated as a fresh one would be.
    const bool seatNow = scene == RejoinScene::Fresh || !ISSeated;
    const int size = snapshot.table.no_of_players;
    rootObject = std::move(snapshot);
    IsJoinSuccess = true;
    Routines().Stop(joinTimeOut_);
    if (txtroomcode) txtroomcode->text = rootObject.table.room;
    if (txtRoomAmount) txtRoomAmount->text = std::to_string(rootObject.table.room_fee * size);
    LOCALPLAYERID = rootObject.position;
    CurrentTurn = rootObject.table.current_turn;
    roomCode = std::atoi(rootObject.table.room.c_str());
    TitleScreenChoices::NoOfPlayer = size;
    TakeGameModeFromSnapshot();
    if (TitleScreenChoices::GameMode == GAMEMODE::PRIVATE) JoinVoiceChannel();
    if (seatNow) {
        if (scene == RejoinScene::Fresh) TitleScreenChoices::LocalColor = GameDefaults::LASTCOLOR();
        SetColors();
        SetMySeat();
        SetPlayerUI();
    }
    InBetWeen();
    if (txtjoincode) txtjoincode->text = "Room code : " + rootObject.table.room;
    if (txtjoinamount) txtjoinamount->text = "Entry Amount : " + std::to_string(rootObject.table.room_fee);
    if (JoinfaliedUI) JoinfaliedUI->SetActive(false);
    ISSeated = true;
    ++rejoinsPlaced;

    if (!rootObject.game_started) {
        phase_ = Phase::Waiting;
        Routines().Stop(waiting_);
        waiting_ = Routines().Start(WaitingTimeOut(std::max(0, rootObject.timerStart)), this, "waiting room");
        if (JoinWaitScreen) JoinWaitScreen->SetActive(true);
        HideHud();
        return;
    }
    if (JoinWaitScreen) JoinWaitScreen->SetActive(false);
    RestoreTurn(*JsonToIntList(KeyOf(reply, "dices_rolled")), scene);
}

void OnLineGameManager::RestoreTurn(const std::vector<int>& queue, RejoinScene scene) {
    const bool rollPhase = rootObject.current_turn_type == "roll";
    const int turn = CurrentTurn;
    ISGameStarted = true;
    phase_ = Phase::Playing;
    match_.GiveTurn(turn);
    lastMoveType = rollPhase ? "DiceRoll" : "MakeMove";
    Routines().Stop(move_);
    DiceArray = queue;
    ShowOnlyDice(turn);
    if (rollPhase && !DiceArray.empty()) DiceArray.pop_back();
    if (scene == RejoinScene::Running) {
        // The face the player saw last: in a roll phase the roll to come is not shown yet.
        if (rollPhase) {
            if (DiceArray.size() >= 2) ShowDiceFace(turn, DiceArray[DiceArray.size() - 2]);
            else if (DiceArray.size() == 1) ShowDiceFace(turn, DiceArray[0]);
        } else if (!DiceArray.empty()) {
            ShowDiceFace(turn, DiceArray.back());
        }
    }
    StartTimer(turn, rootObject.turn_start_at);
    HideAllHistory();
    for (int seat = 0; seat < 4; ++seat)
        if (seat != turn && available_[seat]) MakeInert(seat);
    ShowHistory(turn);
    ShowOnlyDice(turn);
    ShowOnlyTimer(turn);
    if (scene == RejoinScene::Running) Routines().Start(Later(kRejoinHudDelay, [] { HideHud(); }), this, "rejoin indicator");
    else HideHud();
    if (turn != LOCALPLAYERID) {
        if (scene == RejoinScene::Running) ShowDiceFace(LOCALPLAYERID, 0);
        return;
    }
    if (!rollPhase) {
        diceClickable_ = false;
        if (UIPlayer[LOCALPLAYERID].Dice) UIPlayer[LOCALPLAYERID].Dice->interactable = false;
        move_ = Routines().Start(LocalMoveProcess(), this, "local move");
    }
}

}  // namespace tolvani
