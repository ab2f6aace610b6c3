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
#include "online/ReceivedEvents.h"
#include "online/SentPayload.h"
#include "services/GameDefaults.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

using nlohmann::json;

constexpr double kRejoinHudDelay = 2;

void HideHud() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

}  // namespace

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
    std::weak_ptr<char> alive = alive_;
    client->Emit("join_previous", json::object(), [this, alive, scene](const json& reply) {
        if (!alive.expired() && phase_ != Phase::Leaving) OnJoinPreviousReply(reply, scene);
    });
}

void OnLineGameManager::OnJoinPreviousReply(const json& reply, RejoinScene scene) {
    std::optional<SeatAtTable> seated;
    if (ISSeated) seated = SeatAtTable{rootObject.table.room, LOCALPLAYERID, rootObject.table.no_of_players};
    auto answer = ReadJoinPrevious(reply, seated);
    if (!answer) return Reject("join_previous", answer.Why());
    if (answer->outcome == RejoinAnswer::Outcome::Refused) {
        HideHud();
        if (scene == RejoinScene::Running) LoadTitle();
        else ShowJoinFailed(answer->message);
        return;
    }
    if (answer->outcome != RejoinAnswer::Outcome::Seated) {
        if (scene == RejoinScene::Fresh) {
            HideHud();
            LoadTitle();
        }
        return;
    }
    OnlinePlayClasses::RootObject& snapshot = (*answer).snapshot;
    StartMatchLog();
    Acknowledged("join_previous", reply);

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
    RestoreTurn(answer->queue, scene);
}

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
    if (rollPhase && !DiceArray.empty()) DiceArray.pop_back();
    if (scene == RejoinScene::Running) {
        // The face the player saw last: in a roll phase the roll to come is not shown yet.
        if (rollPhase) {
            if (DiceArray.size() >= 2) seats_.ShowDiceFace(turn, DiceArray[DiceArray.size() - 2]);
            else if (DiceArray.size() == 1) seats_.ShowDiceFace(turn, DiceArray[0]);
        } else if (!DiceArray.empty()) {
            seats_.ShowDiceFace(turn, DiceArray.back());
        }
    }
    StartTimer(turn, rootObject.turn_start_at);
    seats_.HideAllHistory();
    for (int seat = 0; seat < 4; ++seat)
        if (seat != turn && available_[seat]) seats_.MakeInert(seat);
    seats_.ShowHistory(turn, DiceArray);
    ShowOnlyDice(turn);
    seats_.ShowOnlyTimer(turn);
    if (scene == RejoinScene::Running) Routines().Start(Later(kRejoinHudDelay, [] { HideHud(); }), this, "rejoin indicator");
    else HideHud();
    if (turn != LOCALPLAYERID) {
        if (scene == RejoinScene::Running) seats_.ShowDiceFace(LOCALPLAYERID, 0);
        return;
    }
    if (!rollPhase) {
        diceClickable_ = false;
        if (UIPlayer[LOCALPLAYERID].Dice) UIPlayer[LOCALPLAYERID].Dice->interactable = false;
        move_ = Routines().Start(LocalMoveProcess(), this, "local move");
    }
}

}  // namespace tolvani
