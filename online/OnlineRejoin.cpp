// The online board's rejoins: "join_previous" in a running scene (after the reconnect's "join"
// or the return from the background) and in a fresh one, plus the token-list resync.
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
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr double kRejoinHudDelay = 2;

// Two players sit opposite each other at seats 0 and 2, three take 0 to 2 and four take 0 to 3, so
// seat 1 is refused at a table of two. Another size has no seats at all.
bool SeatOfTable(int seat, int size) {
    if (!rules::ValidSeat(seat)) return false;
    return size == 4 || (size == 3 && seat < 3) || (size == 2 && seat % 2 == 0);
}

void HideHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

}  // namespace

// The reply is only logged, so this callback changes nothing on the board. Without a client, or
// while game events may not go, the request is dropped, not queued.
void OnLineGameManager::RequestForTokenList() {
    net::SocketIoClient* client = Client();
    if (!client || !upkeep_.GameEventsMayGo()) return;
    SentPayload payload;
    payload.Add("room", rootObject.table.room);
    client->Emit("requestTokens", payload.Take(), [](const json& reply) {
        engine::Log::Info([&] { return "requestTokens " + reply.dump(); });
    });
}

// ---- Rejoin ----

void OnLineGameManager::BackgroundJoinPreviousGame() {
    // Leftovers of the interrupted scene go first: the panel, the buttons, the waiting room with
    // its countdown and the local dice animation, so that neither routine runs on into the
    // restored board.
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
    // On a connection the server does not know yet the request would be refused; the
    // reconnect's "join" rejoins once it is answered.
    if (!upkeep_.GameEventsMayGo()) {
        Log("join_previous: waiting for the connection and its join");
        return;
    }
    // The reply may arrive after this object is gone, so the callback tests a weak pointer before
    // it reads phase_ or calls a member. The two tests must keep this order.
    std::weak_ptr<char> alive = alive_;
    client->Emit("join_previous", json::object(), [this, alive, scene](const json& reply) {
        if (!alive.expired() && phase_ != Phase::Leaving) OnJoinPreviousReply(reply, scene);
    });
}

// Returns the first fault found, or an empty string for a usable snapshot. The raw reply is needed
// beside the record because FromJson turns a missing key into zero or false: without "position"
// the local player would seem to sit at seat 0, and without "game_started" a running match would
// fall back to the waiting room.
std::string OnLineGameManager::RejoinSnapshotFault(const json& reply, const OnlinePlayClasses::RootObject& snapshot) const {
    const json& table = KeyOf(reply, "table");
    if (!table.is_object() || !KeyOf(table, "users").is_array()) return "no table";
    for (const char* key : {"room", "no_of_players"})
        if (KeyOf(table, key).is_null()) return std::string("table without \"") + key + "\"";
    for (const char* key : {"position", "game_started"})
        if (KeyOf(reply, key).is_null()) return std::string("no \"") + key + "\"";
    const int size = snapshot.table.no_of_players;
    // The list must hold exactly four users whatever the number of players, since the checks below
    // index it by seat number.
    if (size < 2 || size > 4 || snapshot.table.users.size() != 4 || snapshot.table.room.empty()) return "table out of range";
    if (!SeatOfTable(snapshot.position, size)) return "position is not a seat of this table";
    // A running scene that is already seated is not seated again, so the room, the local seat and
    // the size must match what it was seated with.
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
    // Before the start OnJoinPreviousReply stops at the waiting room and restores no turn, so the
    // keys below are required only of a started game.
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
    // In a roll phase {6, 0} passes, as the 0 is the open slot; in a move phase the same queue is
    // refused, and {0, 6} is refused in both. An empty queue passes.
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
    // Status 0 sends a running scene to the title, while a fresh one shows the server's message,
    // or an empty text if there is none. A status other than 0 or 1 sends only a fresh scene to
    // the title and leaves a running one as it stands.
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
    StartMatchLog();
    Acknowledged("join_previous", reply);

    // A running scene that was never seated (it went to the background during the join) is
    // seated as a fresh one would be.
    const bool seatNow = scene == RejoinScene::Fresh || !ISSeated;
    // Read before the move on the next line, after which the snapshot's contents can no longer be
    // relied on.
    const int size = snapshot.table.no_of_players;
    rootObject = std::move(snapshot);
    IsJoinSuccess = true;
    Routines().Stop(joinTimeOut_);
    if (txtroomcode) txtroomcode->text = rootObject.table.room;
    // The fee times the number of players: a fee of 50 at a table of four shows 200 here, while
    // txtjoinamount below shows the single 50.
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
        // A countdown left from an earlier reply is stopped first so that two never run together;
        // a negative timerStart counts as 0.
        Routines().Stop(waiting_);
        waiting_ = Routines().Start(WaitingTimeOut(std::max(0, rootObject.timerStart)), this, "waiting room");
        if (JoinWaitScreen) JoinWaitScreen->SetActive(true);
        HideHud();
        return;
    }
    if (JoinWaitScreen) JoinWaitScreen->SetActive(false);
    // The list needs no test here because RejoinSnapshotFault has already parsed the same key for
    // a started game.
    RestoreTurn(*JsonToIntList(KeyOf(reply, "dices_rolled")), scene);
}

// Expects rootObject and CurrentTurn to come from a checked snapshot. The seat on turn gets its
// dice, timer and history back first; the local player's pending move starts last, on a board that
// is already set up.
void OnLineGameManager::RestoreTurn(const std::vector<int>& queue, RejoinScene scene) {
    const bool rollPhase = rootObject.current_turn_type == "roll";
    const int turn = CurrentTurn;
    ISGameStarted = true;
    phase_ = Phase::Playing;
    match_.GiveTurn(turn);
    lastMoveType = rollPhase ? "DiceRoll" : "MakeMove";
    StopMoveDecision();
    DiceArray = queue;
    ShowOnlyDice(turn);
    // The open slot is not a roll yet: {6, 0} becomes {6}, so DiceArray keeps only values already
    // rolled.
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
    // In a move phase the roll has already been made, so the dice is locked and the choice of a
    // move starts again. In a roll phase no routine is started here.
    if (!rollPhase) {
        diceClickable_ = false;
        if (UIPlayer[LOCALPLAYERID].Dice) UIPlayer[LOCALPLAYERID].Dice->interactable = false;
        move_ = Routines().Start(LocalMoveProcess(), this, "local move");
    }
}

}  // namespace tolvani
