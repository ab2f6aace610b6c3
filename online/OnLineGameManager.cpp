/*
 * Runs the online board against the server: it joins a table, seats the players and then follows
 * the turn events until the results are shown. Socket events pass through Subscribe to the dice
 * verifier, the match log and a handler, which checks room and phase before it touches the board.
 * The server opens each roll or move phase; the local player's taps, or the timer when it runs
 * out, answer it through DiceThrow and SendMove. DiceArray, CurrentTurn, lastMoveType and phase_
 * are the state these paths share, so a handler updates them before it starts a timer or a
 * decision.
 */
#include "online/OnLineGameManager.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "board/BoardRules.h"
#include "board/GridElement.h"
#include "board/TweenScope.h"
#include "board/TitleChoices.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/MatchConnection.h"
#include "online/ReceivedEvents.h"
#include "online/ReceivedKeys.h"
#include "online/RoomFilter.h"
#include "online/SentPayload.h"
#include "board/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"
#include "ui/PictureLoader.h"
#include "ui/Toast.h"

namespace tolvani {
namespace {

using nlohmann::json;

using rules::TwoDigits;
using rules::ValidIndex;
using rules::ValidSeat;
using rules::ValidToken;

// Takes the sound as a member pointer, so the test for a missing SoundManager stands in one place
// and a board without sound plays on silently.
void Cue(void (SoundManager::*cue)()) {
    if (SoundManager* sound = SoundManager::Instance()) (sound->*cue)();
}

}  // namespace

// The board starts with four seats, before the table's size is known; available_ later says which
// of them play. Moves are judged under the server's authority.
OnLineGameManager::OnLineGameManager() { match_.Reset(4, Authority::Server); }

// Instance is cleared only while it still points here, because another manager may have enabled
// itself and taken it over in the meantime.
OnLineGameManager::~OnLineGameManager() {
    if (Instance == this) Instance = nullptr;
}

// Looks the connection up afresh at each call and returns a pointer the caller does not own. It is
// null while there is no connection, which the callers in this file test before they send or
// subscribe.
net::SocketIoClient* OnLineGameManager::Client() const {
    net::MatchConnection* connection = net::MatchConnection::Find();
    return connection ? &connection->Client() : nullptr;
}

// ---- Behaviour ----

void OnLineGameManager::Start() {
    // The join runs as a routine owned by this object, so that LoadTitle can end it together with
    // the other routines by one StopAll.
    Routines().Start(StartSequence(), this, "online start");
    upkeep_.StartWatchers();
}

void OnLineGameManager::Update(double) {
    if (MatchTree) MatchTree->text = Tree();
    // The back key opens the exit dialog only once a join has been accepted; ISSeated is set at
    // the very end of OnJoinReply.
    if (ISSeated && Application().BackKeyUp()) Action_Open_Exit();
    // A keyboard's stand-ins for the app going to the background and coming back.
    if (Application().KeyUp("m")) GoInBackground();
    if (Application().KeyUp("n")) ComeInForground();
}

void OnLineGameManager::OnEnable() {
    Instance = this;
    // The old handles are dropped before new ones are added, so enabling the board again does not
    // leave two sets of handlers in the list.
    subscriptions_.clear();
    Subscribe("playerJoin", &OnLineGameManager::OnplayerJoin);
    Subscribe("playerLeft", &OnLineGameManager::OnplayerLeft);
    Subscribe("startGame", &OnLineGameManager::OnstartGame);
    Subscribe("startGameAbort", &OnLineGameManager::OnGameAbort);
    Subscribe("make_diceroll", &OnLineGameManager::NewOnMakeDiceRoll);
    Subscribe("dice_rolled", &OnLineGameManager::NewOnDiceRolled);
    Subscribe("make_move", &OnLineGameManager::NewOnMakeMove);
    Subscribe("move_made", &OnLineGameManager::NewOnMoveMade);
    Subscribe("token_killed", &OnLineGameManager::Ontoken_killed);
    Subscribe("complete_turn", &OnLineGameManager::Oncomplete_turn);
    Subscribe("end_game", &OnLineGameManager::Onend_game);
    Subscribe("life_deduct", &OnLineGameManager::Onlife_deduct);
    Subscribe("tokenList", &OnLineGameManager::OnTokenListReceived);
    Subscribe("disconnect", &OnLineGameManager::disconnect);
    upkeep_.Subscribe();
    SubscribeEmojiChat();
}

void OnLineGameManager::OnDisable() {
    subscriptions_.clear();
    upkeep_.Unsubscribe();
    if (Instance == this) Instance = nullptr;
}

// Registers one handler behind a common wrapper, so that verifier and log get a payload even if
// the handler then rejects it. Without a client nothing is registered and no error is raised. The
// name is copied into the closure because the closure outlives this call.
void OnLineGameManager::Subscribe(const char* event, void (OnLineGameManager::*handler)(const json&)) {
    net::SocketIoClient* client = Client();
    if (!client) return;
    std::string name = event;
    subscriptions_.push_back(client->On(name, [this, handler, name](const json& data) {
        // The verifier sees every payload as it came; it ignores other tables and bad rolls itself.
        verifier_.OnEvent(name, data);
        // The log opens with the accepted join, so events that arrive earlier reach the verifier
        // but are not written. Times are seconds since the log was opened.
        if (matchLog_) matchLog_->AppendEvent(name, data, Application().Time() - matchLogStart_);
        (this->*handler)(data);
    }));
}

// May be called repeatedly: an open log is kept with its start time, and an empty path means no
// log is wanted. If the file cannot be opened the writer is dropped, so the other methods need
// only test the pointer.
void OnLineGameManager::StartMatchLog() {
    if (matchLog_ || matchLogPath.empty()) return;
    matchLog_ = std::make_unique<MatchLogWriter>(matchLogPath);
    matchLogStart_ = Application().Time();
    if (!matchLog_->IsOpen()) {
        engine::Log::Warning("online: cannot write the match log " + matchLogPath);
        matchLog_.reset();
    }
}

// Acknowledgements do not pass through Subscribe, so the reply callbacks hand them over here. Call
// it before reading the reply, so that the verifier and the log also get one that turns out
// unreadable.
void OnLineGameManager::Acknowledged(const char* event, const json& reply) {
    verifier_.OnAcknowledgement(event, reply);
    if (matchLog_) matchLog_->AppendAcknowledgement(event, reply, Application().Time() - matchLogStart_);
}

void OnLineGameManager::Reject(const char* event, const std::string& why) {
    engine::Log::Warning(std::string("online: ignored \"") + event + "\": " + why);
}

// The newest line goes on top, and at most 2000 characters of the older text are kept, so the
// on-screen log cannot grow without limit.
void OnLineGameManager::Log(const std::string& line) {
    GameDefaults::MyLog(line);
    if (LogInfo) LogInfo->text = line + "\n" + LogInfo->text.substr(0, 2000);
}

void OnLineGameManager::Toast(const std::string& text) {
    toasts.push_back(text);
    tolvani::Toast::Show(Application(), text);
}

// The one way back to the title screen in this file. The phase changes first, so a late join reply
// is rejected in OnJoinReply. StopAll also stops a calling routine such as WaitingTimeOut, so such
// a caller should have nothing left to do after this call.
void OnLineGameManager::LoadTitle() {
    phase_ = Phase::Leaving;
    Routines().StopAll(this);
    upkeep_.StopWatchers();
    Application().LoadScene(1);
}

// The common gate for table events: the payload must be an object, the join must have succeeded,
// and the room must match. The first two failures are logged, while another table's event is
// dropped without a word. It must come before anything that changes tokens or the dice queue.
bool OnLineGameManager::ForThisTable(const char* event, const json& data) const {
    if (!data.is_object()) {
        Reject(event, "not an object");
        return false;
    }
    if (!IsJoinSuccess) {
        Reject(event, "not seated at a table yet");
        return false;
    }
    return RoomFilter::IsCurrentRoom(data, rootObject.table.room);
}

// ---- Join ----

engine::Routine OnLineGameManager::StartSequence() {
    // Waits and join add up: a private join goes out about 2.2 s after the start, a public one
    // about 3.2 s. Until then the dice are locked and the seats inert, so no tap can act on a
    // board without a table.
    co_await engine::Seconds(0.2);
    for (int seat = 0; seat < 4; ++seat) {
        seats_.MakeInert(seat);
        lives_[seat] = MAXLIFE;
        seats_.ShowLife(seat, lives_[seat]);
        if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->interactable = false;
    }
    diceClickable_ = false;
    co_await engine::Seconds(2);
    // Tested before the kind of join, because a player who is already at a table must return to it
    // rather than ask for a new seat.
    if (TitleScreenChoices::AlreadyJoined) {
        OnSceneReloadJoinPreviousGame();
        co_return;
    }
    if (TitleScreenChoices::ISRandomJoin) {
        co_await engine::Seconds(1);
        JoinPublicTabel();
    } else {
        JoinTable();
    }
}

// Only shows the failure and does not cancel the request: OnJoinReply still accepts a reply in the
// JoinFailed phase, so a slow server can seat the player after this message.
engine::Routine OnLineGameManager::JoinTimeOut() {
    co_await engine::Seconds(kJoinTimeOut);
    if (!IsJoinSuccess) ShowJoinFailed("Table join time out please try again");
}

void OnLineGameManager::ShowJoinFailed(const std::string& text) {
    phase_ = Phase::JoinFailed;
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    if (JoinfaliedUI) JoinfaliedUI->SetActive(true);
    if (txtJoinfaliedInfo) txtJoinfaliedInfo->text = text;
}

void OnLineGameManager::JoinTable() {
    privateJoin_ = true;
    // Started before the client is looked up, so that without a connection the player still gets
    // the time-out message instead of waiting for ever.
    joinTimeOut_ = Routines().Start(JoinTimeOut(), this, "join time-out");
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("token", GameDefaults::AUTH_KEY())
        .Add("room", TitleScreenChoices::RoomCode)
        .Add("color", TitleScreenChoices::LocalColor);
    // The reply may come after this object is gone. The callback holds a weak pointer to alive_
    // and touches this only while that has not expired; the other acknowledgements here follow the
    // same rule.
    std::weak_ptr<char> alive = alive_;
    client->Emit("joinTable", payload.Take(), [this, alive](const json& reply) {
        if (!alive.expired()) OnJoinReply(reply, true);
    });
}

void OnLineGameManager::JoinPublicTabel() {
    privateJoin_ = false;
    joinTimeOut_ = Routines().Start(JoinTimeOut(), this, "join time-out");
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("token", GameDefaults::AUTH_KEY())
        .Add("no_of_players", TitleScreenChoices::RandomJoinPlayer)
        .Add("room_fee", TitleScreenChoices::RandomJoinAmount);
    std::weak_ptr<char> alive = alive_;
    client->Emit("joinPublicTabel", payload.Take(), [this, alive](const json& reply) {
        if (!alive.expired()) OnJoinReply(reply, false);
    });
}

// Turns the join reply into a seated board. The order matters: SetColors works by screen corner,
// SetMySeat then turns the panels to server seats, and SetPlayerUI indexes them by seat. The phase
// check lets one seating through, since the phase becomes Waiting below.
void OnLineGameManager::OnJoinReply(const json& reply, bool privateJoin) {
    const char* event = privateJoin ? "joinTable" : "joinPublicTabel";
    if (phase_ != Phase::Joining && phase_ != Phase::JoinFailed) return Reject(event, "reply after the join");
    auto answer = ReadJoinReply(reply);
    if (!answer) return Reject(event, answer.Why());
    if (answer->outcome == JoinAnswer::Outcome::Refused) return ShowJoinFailed(answer->message);
    // An answer that is neither a refusal nor a seat changes nothing, and the join time-out keeps
    // running to report it.
    if (answer->outcome != JoinAnswer::Outcome::Seated) return;
    // Read before the snapshot is moved out of the answer further down.
    const int size = answer->snapshot.table.no_of_players;
    // The log must be open before the acknowledgement is recorded, so that the join reply becomes
    // its first entry.
    StartMatchLog();
    Acknowledged(event, reply);

    // From here on ForThisTable lets events through, and the join time-out no longer reports a
    // failure.
    IsJoinSuccess = true;
    Routines().Stop(joinTimeOut_);
    TitleScreenChoices::GameMode = privateJoin ? GAMEMODE::PRIVATE : GAMEMODE::ONLINE;
    rootObject = std::move((*answer).snapshot);
    if (txtroomcode) txtroomcode->text = rootObject.table.room;
    // The pot is the fee times the seats, so a fee of 50 at a table for four shows 200.
    if (txtRoomAmount) txtRoomAmount->text = std::to_string(rootObject.table.room_fee * size);
    // The number loses leading zeros, so "0123" gives 123, and text that does not start with a
    // number gives 0. Room checks therefore use the string in rootObject.
    roomCode = std::atoi(rootObject.table.room.c_str());
    // In the join reply the position is the local player's own seat. It has to be set before
    // SetMySeat, which turns the panels by it.
    LOCALPLAYERID = rootObject.position;
    TitleScreenChoices::NoOfPlayer = size;
    SetColors();
    SetMySeat();
    SetPlayerUI();
    if (txtjoincode) txtjoincode->text = "Room code : " + rootObject.table.room;
    if (txtjoinamount) txtjoinamount->text = "Entry Amount : " + std::to_string(rootObject.table.room_fee);
    if (privateJoin) JoinVoiceChannel();
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    if (JoinfaliedUI) JoinfaliedUI->SetActive(false);
    if (JoinWaitScreen) JoinWaitScreen->SetActive(true);
    if (privateJoin && txtWaitJoinTime) txtWaitJoinTime->text.clear();
    // A start time of zero or less means the reply gave no usable one, and the default wait is
    // used.
    const int wait = rootObject.timerStart > 0 ? rootObject.timerStart : kDefaultWait;
    phase_ = Phase::Waiting;
    waiting_ = Routines().Start(WaitingTimeOut(wait), this, "waiting room");
    ISSeated = true;
}

// Counts down the waiting room and leaves the table when nobody has started the game. Each figure
// is set after its second has passed: with 65 the text reads 01:05 after one second and 00:01
// last, and then the player leaves.
engine::Routine OnLineGameManager::WaitingTimeOut(int seconds) {
    IsJoinwait = true;
    for (int i = seconds; i > 0; --i) {
        co_await engine::Seconds(1);
        if (txtWaitJoinTime) txtWaitJoinTime->text = TwoDigits(i / 60) + ":" + TwoDigits(i % 60);
    }
    // OnstartGame both clears this flag and stops the routine; the flag keeps the player at the
    // table if the loop has already run out.
    if (!IsJoinwait) co_return;
    if (net::SocketIoClient* client = Client()) {
        SentPayload payload;
        payload.Add("token", GameDefaults::AUTH_KEY()).Add("room", rootObject.table.room);
        client->Emit("leaveTable", payload.Take(), [](const json& reply) {
            engine::Log::Info([&] { return "leaveTable: " + reply.dump(); });
        });
    }
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    // The title is loaded without waiting for the server's reply, which is why the reply callback
    // above captures nothing from this object.
    LoadTitle();
}

void OnLineGameManager::SetColors() {
    // Brings any integer into 0 to 3, negative ones included: -1 % 4 is -1 in C++, plus 4 is 3.
    // The colour also turns the board by that many quarter turns, so 3 gives 270 degrees.
    MYCOLORID = ((TitleScreenChoices::LocalColor % 4) + 4) % 4;
    if (GameBoard) GameBoard->rotation = 90.0f * MYCOLORID;
    // Still indexed by screen corner: SetMySeat turns the panels to server seats next.
    const std::array<PlayerColor, 4> colours = DefaultPlayerColors();
    for (int corner = 0; corner < 4; ++corner) {
        // Colours follow the corners from the local one at corner 0: with MYCOLORID 2 the corners
        // take colours 2, 3, 0 and 1.
        const PlayerColor& colour = colours[(MYCOLORID + corner) % 4];
        for (Player* token : cornerTokens[corner])
            if (token) token->sprite = colour.PlayerCoucki;
        UIPlayer[corner].SetColors(colour);
    }
}

// Turns the three per-corner arrays right by the local seat. With LOCALPLAYERID 1, corner 0 moves
// to index 1 and corner 3 to index 0. The turn is relative, so a second run would shift them
// again. cornerTokens is not turned, which is why tokens are reached through CornerOf(seat).
void OnLineGameManager::SetMySeat() {
    // The panels and cards were built per screen corner; index them by server seat from now on,
    // so that the local seat keeps the bottom corner.
    std::rotate(UIPlayer.rbegin(), UIPlayer.rbegin() + LOCALPLAYERID, UIPlayer.rend());
    std::rotate(joinProfiles.rbegin(), joinProfiles.rbegin() + LOCALPLAYERID, joinProfiles.rend());
    std::rotate(seatChat.rbegin(), seatChat.rbegin() + LOCALPLAYERID, seatChat.rend());
    const int size = rootObject.table.no_of_players;
    for (int seat = 0; seat < 4; ++seat) {
        // A table for two uses the opposite seats 0 and 2, a table for three uses 0 to 2, and a
        // table for four uses all. Later handlers reject rolls and moves for a seat that is not
        // available.
        available_[seat] = size == 4 || (size == 3 && seat < 3) || (size == 2 && seat % 2 == 0);
        for (int k = 0; k < 4; ++k)
            if (Player* token = cornerTokens[CornerOf(seat)][k]) token->PlayerID = seat;
        PlayerUI& panel = UIPlayer[seat];
        seats_.SetTimerText(seat, std::to_string(seat));
        if (panel.Dice) {
            // Earlier listeners go first, so that one tap makes one throw. The seat is captured by
            // value, as the loop variable is gone when the tap comes.
            panel.Dice->RemoveAllListeners();
            panel.Dice->AddListener([this, seat] { DiceThrow(seat); });
        }
        if (panel.Parent) panel.Parent->SetActive(available_[seat]);
        if (joinProfiles[seat].Parent) joinProfiles[seat].Parent->SetActive(available_[seat]);
        seats_.ShowTokens(seat, available_[seat]);
        const auto& users = rootObject.table.users;
        // Tokens already on the board are restored for active users with a full set of four; an
        // index of -1 is a token that has not entered and is left as it is.
        if (!available_[seat] || !users[seat].is_active || users[seat].tokens.size() != 4) continue;
        for (int k = 0; k < 4; ++k)
            if (users[seat].tokens[k] != -1 && ValidIndex(users[seat].tokens[k])) PlaceToken(seat, k, users[seat].tokens[k]);
    }
}

void OnLineGameManager::SetPlayerUI() {
    const auto& users = rootObject.table.users;
    for (int seat = 0; seat < 4 && seat < static_cast<int>(users.size()); ++seat) {
        if (UIPlayer[seat].txtPlayerName) UIPlayer[seat].txtPlayerName->text = users[seat].name;
        if (joinProfiles[seat].txtname) joinProfiles[seat].txtname->text = users[seat].name;
        LoadProfilePic(users[seat].profile_pic, seat);
    }
}

void OnLineGameManager::LoadProfilePic(const std::string& url, int seat) {
    // The picture arrives later, possibly after the panels are gone, so the slots are handed over
    // as weak references.
    std::vector<engine::Weak<engine::Image>> slots;
    if (UIPlayer[seat].ProfilePic) slots.emplace_back(UIPlayer[seat].ProfilePic);
    if (joinProfiles[seat].profilepic) slots.emplace_back(joinProfiles[seat].profilepic);
    if (!slots.empty()) ui::LoadPicture(Application(), url, std::move(slots));
}

void OnLineGameManager::Action_Open_Exit() {
    Cue(&SoundManager::PlayTapSound);
    const bool won = WinUI && WinUI->Active();
    if (infoTxt) infoTxt->text = won ? quitMessage : warningMessage;
    if (textHeader) textHeader->SetActive(!won);
    if (ExitUI) {
        ExitUI->SetActive(true);
        ExitUI->SetAsLastSibling();
    }
}

void OnLineGameManager::Action_Close_Exit() {
    Cue(&SoundManager::PlayTapSound);
    if (ExitUI) ExitUI->SetActive(false);
}

// Tells the server only when a seat was taken; before that there is no room to leave. The return
// to the title does not wait for the reply.
void OnLineGameManager::Action_Exit_Yes() {
    Cue(&SoundManager::PlayTapSound);
    if (net::SocketIoClient* client = Client(); client && IsJoinSuccess) {
        SentPayload payload;
        payload.Add("token", GameDefaults::AUTH_KEY()).Add("room", rootObject.table.room);
        client->Emit("leaveTable", payload.Take(), [](const json& reply) {
            engine::Log::Info([&] { return "leaveTable: " + reply.dump(); });
        });
    }
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    LoadTitle();
}

// Returns to the title without sending leaveTable, unlike Action_Exit_Yes.
void OnLineGameManager::Action_Back() {
    Cue(&SoundManager::PlayTapSound);
    LoadTitle();
}

// ---- Seats and tokens ----

void OnLineGameManager::PlaceToken(int seat, int token, int index) {
    if (!ValidSeat(seat) || !ValidToken(token) || !ValidIndex(index)) return;
    // Compared before Place, because afterwards the two would agree whatever the token did. Bad
    // seats, tokens or indices have been dropped by the line above.
    const bool agrees = match_.Index(seat, token) == index;
    match_.Place(seat, token, index);
    // A token list that agrees with a move still being shown lets it finish.
    tokens_.Replaced(seat, token, agrees);
}

// Brings the board in line with rootObject: tokens, lives, badges and which seats are shown. It
// reads users for all four seats, so the snapshot needs four entries. OnstartGame calls it after
// ResetMatchView, which would otherwise wipe the lives and badges set here.
void OnLineGameManager::InBetWeen() {
    const auto& users = rootObject.table.users;
    for (int seat = 0; seat < 4; ++seat) {
        const auto& user = users[seat];
        const bool plays = available_[seat] && user.is_active && !user.is_left && user.tokens.size() == 4;
        if (plays) {
            for (int k = 0; k < 4; ++k)
                if (ValidIndex(user.tokens[k])) PlaceToken(seat, k, user.tokens[k]);
            // A life count outside 0 to MAXLIFE is pulled to the nearer end, so ShowLife gets a
            // value in range.
            lives_[seat] = std::clamp(user.life, 0, MAXLIFE);
            seats_.ShowLife(seat, lives_[seat]);
        }
        seats_.ShowTokens(seat, plays);
        if (!plays) {
            if (UIPlayer[seat].Parent) UIPlayer[seat].Parent->SetActive(false);
            if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->SetActive(false);
        }
        const bool finished = user.tokens.size() == 4 && user.tokens[3] >= rules::kFinishIndex;
        if (user.is_left && user.is_done && !finished) {
            available_[seat] = false;
            UIPlayer[seat].ShowBadge(LeftSprite);
            seats_.SetTimerText(seat, "");
        } else if (user.rank == 1 || user.rank == 2) {
            won_[seat] = true;
            // Ranks start at 1 and the sprites at 0, so rank 2 takes WinnerSprite[1]; other ranks
            // get no badge here.
            UIPlayer[seat].ShowBadge(WinnerSprite[user.rank - 1]);
            seats_.SetTimerText(seat, "");
        }
    }
}

// Matches entries by user id, not by their place in the list, so the order the server sends them
// in does not matter. An invalid index leaves that one token where it is.
void OnLineGameManager::SetTokens(const std::vector<TokenData>& tokenList) {
    const auto& users = rootObject.table.users;
    for (int seat = 0; seat < 4; ++seat) {
        const auto& user = users[seat];
        if (!available_[seat] || !user.is_active || user.is_left) continue;
        const auto entry = std::find_if(tokenList.begin(), tokenList.end(),
                                        [&](const TokenData& data) { return data.userId == user.id; });
        // A seated user missing from the list keeps his tokens where they are.
        if (entry == tokenList.end()) continue;
        for (int k = 0; k < 4; ++k)
            if (ValidIndex(entry->tokenTiles[k])) PlaceToken(seat, k, entry->tokenTiles[k]);
        seats_.ShowTokens(seat, true);
    }
}

// ---- Waiting room events ----

void OnLineGameManager::OnplayerJoin(const json& data) {
    LogLazy([&] { return "playerJoin " + data.dump(); });
    if (!ForThisTable("playerJoin", data)) return;
    const auto joined = ReadPlayerJoin(data);
    if (!joined) return Reject("playerJoin", joined.Why());
    const int seat = joined->seat;
    // For example, seat 1 at a table for two, which has no visible panel.
    if (!available_[seat]) return Reject("playerJoin", "seat not at this table");
    auto& user = rootObject.table.users[seat];
    if (UIPlayer[seat].Parent) UIPlayer[seat].Parent->SetActive(true);
    if (UIPlayer[seat].txtPlayerName) UIPlayer[seat].txtPlayerName->text = joined->name;
    // The profile is optional; without one the picture already shown stays.
    if (joined->profile) {
        user.profile_pic = *joined->profile;
        LoadProfilePic(*joined->profile, seat);
    }
    if (joinProfiles[seat].txtname) joinProfiles[seat].txtname->text = joined->name;
    user.name = joined->name;
    user.is_active = true;
    seats_.ShowTokens(seat, true);
    Toast(joined->name + " Join the game");
}

void OnLineGameManager::OnplayerLeft(const json& data) {
    LogLazy([&] { return "playerLeft " + data.dump(); });
    // Whoever left, and before the room filter, as the game has always done.
    LeaveVoiceChannel();
    if (!ForThisTable("playerLeft", data)) return;
    const auto left = ReadPlayerLeft(data);
    if (!left) return Reject("playerLeft", left.Why());
    const int s = left->seat;
    // With the seat closed, later roll and move phases for it are rejected and SetTokens passes it
    // over.
    available_[s] = false;
    for (int k = 0; k < 4; ++k) {
        if (match_.Index(s, k) >= 0 && !match_.Finished(s, k)) PlaceToken(s, k, -1);
        // A token that left with its player is neither on the board nor at home.
        match_.Place(s, k, -1);
    }
    seats_.ShowTokens(s, false);
    auto& user = rootObject.table.users[s];
    user.is_left = true;
    UIPlayer[s].ShowBadge(LeftSprite);
    if (UIPlayer[s].Dice) UIPlayer[s].Dice->SetActive(false);
    if (UIPlayer[s].Parent) UIPlayer[s].Parent->SetActive(false);
    if (joinProfiles[s].txtname) joinProfiles[s].txtname->text.clear();
    // When the seat that left is the local one, the board is finished and the title is loaded; for
    // another seat the match goes on.
    if (s == LOCALPLAYERID) {
        Toast("You loss your all life");
        if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
        LoadTitle();
    } else {
        Toast(user.name + " Left the game");
    }
}

void OnLineGameManager::OnstartGame(const json& data) {
    LogLazy([&] { return "startGame " + data.dump(); });
    // The snapshot names its table inside "table".
    if (!data.is_object() || !ForThisTable("startGame", KeyOf(data, "table"))) return;
    // A repeated start is dropped here, since the phase becomes Playing below; otherwise it would
    // reset a match under way.
    if (phase_ != Phase::Waiting) return Reject("startGame", "not waiting for the start");
    auto read = ReadStartGame(data);
    if (!read) return Reject("startGame", read.Why());
    OnlinePlayClasses::RootObject snapshot = std::move(*read);
    // The start may not change the table under the seats: keep the join's size and room.
    snapshot.table.no_of_players = rootObject.table.no_of_players;
    snapshot.table.room = rootObject.table.room;
    IsJoinwait = false;
    Routines().Stop(waiting_);
    if (JoinWaitScreen) JoinWaitScreen->SetActive(false);
    Toast("Start the game");
    rootObject = std::move(snapshot);
    // In the start event the position is the seat whose turn it is, not the local seat as in the
    // join reply. LOCALPLAYERID therefore keeps the value from the join.
    CurrentTurn = rootObject.position;
    // Comes before InBetWeen, which then writes the snapshot's lives and badges over these
    // defaults.
    ResetMatchView();
    // The first turn is a roll phase; a roll phase that runs out before any "make_diceroll" still
    // hides the dice.
    lastMoveType = "DiceRoll";
    InBetWeen();
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    ShowOnlyDice(CurrentTurn);
    seats_.ShowOnlyTimer(CurrentTurn);
    if (CurrentTurn == LOCALPLAYERID) VibrateForTurn();
    ISGameStarted = true;
    phase_ = Phase::Playing;
    match_.GiveTurn(CurrentTurn);
    StartTimer(CurrentTurn, kTurnSeconds);
}

void OnLineGameManager::OnGameAbort(const json& data) {
    // The room sits inside "table" and is compared as a number, so this event uses its own checks
    // instead of ForThisTable. The phase does not matter: an abort ends the waiting room and the
    // match alike.
    if (!data.is_object() || !IsJoinSuccess) return Reject("startGameAbort", "not an object or not seated");
    if (!RoomFilter::IsCurrentRoomNumerically(KeyOf(KeyOf(data, "table"), "room"), rootObject.table.room)) return;
    Toast("Somthing Went wrong.");
    LoadTitle();
}

void OnLineGameManager::disconnect(const json&) { Toast("Something went wrong please check your internet"); }

// ---- Display helpers ----

void OnLineGameManager::ShowOnlyDice(int seat) {
    // DiceThrow tests this flag, so showing the dice of another seat also locks the local throw,
    // and showing the local dice opens it again.
    diceClickable_ = seat == LOCALPLAYERID;
    seats_.ShowOnlyDice(seat);
}

// Removes one occurrence, as two equal rolls are two moves: {6, 6, 3} without a 6 becomes {6, 3}.
// A value that is not queued changes nothing.
void OnLineGameManager::RemoveDice(int value) {
    const auto it = std::find(DiceArray.begin(), DiceArray.end(), value);
    if (it != DiceArray.end()) DiceArray.erase(it);
}

void OnLineGameManager::HideValuePanel() { valuePanel_.Hide(); }

// UIActivatedPlayer must already name the tapped token, since both the panel's place and the test
// of each value use it. Corner 0 is the local player's corner after SetMySeat.
void OnLineGameManager::ShowValuePanel() {
    valuePanel_.Show(
        DiceArray, cornerTokens[0][UIActivatedPlayer],
        [this](int value) { return CanMove(LOCALPLAYERID, UIActivatedPlayer, value); },
        [this](int value) { Action_DButton_Move(value); });
}

std::vector<int> OnLineGameManager::ValueChoices() const { return valuePanel_.Shown() ? DiceArray : std::vector<int>{}; }

void OnLineGameManager::VibrateForTurn() {
    if (GameDefaults::VIBRATION()) Application().Device().Vibrate();
}

// Resets what is shown and the dice queue, but not the token positions, which InBetWeen places
// from the snapshot.
void OnLineGameManager::ResetMatchView() {
    for (int seat = 0; seat < 4; ++seat) {
        lives_[seat] = MAXLIFE;
        won_[seat] = false;
        seats_.ShowLife(seat, lives_[seat]);
        PlayerUI& panel = UIPlayer[seat];
        if (panel.LeftImage) panel.LeftImage->SetActive(false);
        panel.StopHome();
        seats_.ShowDiceFace(seat, 0);
    }
    DiceArray.clear();
    seats_.HideAllHistory();
    HideValuePanel();
    seats_.MakeAllInert();
}

bool OnLineGameManager::CanMove(int seat, int token, int value) const {
    // Checked before match_ is asked, so an index taken from a server event cannot reach outside
    // the board's tables.
    if (!ValidSeat(seat) || !ValidToken(token)) return false;
    return rules::CanMove(match_.Index(seat, token), match_.Finished(seat, token), value);
}

// One line per seat with its four token indices, for example "0: -1 5 -1 12", where a negative
// index is a token that has not entered.
std::string OnLineGameManager::Tree() const {
    std::ostringstream out;
    for (int seat = 0; seat < 4; ++seat) {
        out << seat << ':';
        for (int k = 0; k < 4; ++k) out << ' ' << match_.Index(seat, k);
        out << '\n';
    }
    return out.str();
}

// ---- Moves ----

bool OnLineGameManager::ApplyMove(int seat, int token, int value) {
    if (!CanMove(seat, token, value)) return false;
    // A token with a negative index enters and the value is not passed on; CanMove above has
    // already decided whether that value lets it in.
    const MatchEvents events = match_.Index(seat, token) < 0 ? match_.Enter(seat, token) : match_.Walk(seat, token, value);
    if (events.empty()) return false;
    tokens_.Present(events);
    return true;
}

bool OnLineGameManager::GameEventsMayGo(const char* event) const {
    if (upkeep_.GameEventsMayGo()) return true;
    // Left unsent rather than buffered: the rejoin after the next "join" puts the turn back as the
    // server has it, and the board decides again from there.
    Reject(event, "not sent: the connection is down or its join is not answered yet");
    return false;
}

// Sends one local move and runs onAck when the server has not refused it. The token and the dice
// queue change in onAck, not here, so a refused or unanswered move leaves the board as it was. The
// turn timer stops first, before any of the checks that may keep the move from going out.
void OnLineGameManager::SendMove(int token, int value, std::function<void()> onAck) {
    StopTimer();
    net::SocketIoClient* client = Client();
    if (!client) return;
    // One move at a time: a rejoin answered while a move waits for its acknowledgement describes
    // the turn from before that move and would decide it again.
    if (moveInFlight_) return Reject("move_made", "not sent: another move waits for its acknowledgement");
    // A decision taken before a wait may find its value used meanwhile (by a tap): a value goes
    // out only while it is queued, so one value is never sent twice.
    if (std::find(DiceArray.begin(), DiceArray.end(), value) == DiceArray.end())
        return Reject("move_made", "not sent: the value is no longer queued");
    if (!GameEventsMayGo("move_made")) return;
    SentPayload payload;
    payload.Add("room", rootObject.table.room)
        .Add("player_index", LOCALPLAYERID)
        .Add("token_index", token)
        .Add("dice_value", value)
        .AddBool("skip_turn", SkipTurn)
        .AddDiceQueue("pending_dices", DiceArray);
    moveInFlight_ = true;
    json sent = payload.Take();
    if (matchLog_) matchLog_->AppendSent("move_made", sent, Application().Time() - matchLogStart_);
    std::weak_ptr<char> alive = alive_;
    net::AckOptions options;
    // Without this a lost acknowledgement would leave the flag set, and each later move would be
    // held back.
    options.onFailure = [this, alive](net::AckOutcome) {
        if (!alive.expired()) moveInFlight_ = false;
    };
    auto answered = [this, alive, onAck = std::move(onAck)](const json& reply) {
        if (alive.expired()) return;
        moveInFlight_ = false;
        // Any answer walks the token, except an outright refusal: the server kept the token
        // where it was (a phase that had just ended), so walking it would leave this board apart
        // from everyone else's until the next roll.
        if (JsonToInt(KeyOf(reply, "status")) == 0) {
            Reject("move_made", "refused by the server: " + KeyOf(reply, "message").dump());
            // Asks for the positions as the server has them, so that the tokens can be put right
            // if the boards differ. The value stays queued, as onAck is not run.
            RequestForTokenList();
            return;
        }
        onAck();
    };
    client->Emit("move_made", std::move(sent), std::move(answered), std::move(options));
}

// ---- Turn events ----

void OnLineGameManager::NewOnMakeDiceRoll(const json& data) {
    LogLazy([&] { return "make_diceroll " + data.dump(); });
    if (!ForThisTable("make_diceroll", data)) return;
    if (phase_ != Phase::Playing) return Reject("make_diceroll", "the game is not running");
    const auto roll = ReadMakeDiceRoll(data);
    if (!roll) return Reject("make_diceroll", roll.Why());
    const int seat = roll->seat;
    if (!available_[seat]) return Reject("make_diceroll", "bad position");
    // Tokens are re-placed only from this table's list: another table's would move ours.
    SetTokens(roll->tokens);
    CurrentTurn = seat;
    match_.GiveTurn(seat);
    DiceArray = roll->queue;
    // One occurrence of the announced dice is taken out of the server's queue: with a queue of {6,
    // 4} and dice 4, the history shows just the 6.
    RemoveDice(roll->dice);
    lastMoveType = "DiceRoll";
    // A decision left from the last phase would otherwise act on the new queue.
    StopMoveDecision();

    Cue(seat == LOCALPLAYERID ? &SoundManager::PlayYourTurn : &SoundManager::PlayOtherTurn);
    if (seat == LOCALPLAYERID) VibrateForTurn();
    HideValuePanel();
    seats_.MakeAllInert();
    ShowOnlyDice(seat);
    PresentTurn(seat);
}

// Needs DiceArray and CurrentTurn to be up to date. All histories are hidden first, so the values
// of the previous seat do not stay beside the new ones.
void OnLineGameManager::PresentTurn(int seat) {
    seats_.HideAllHistory();
    seats_.ShowHistory(seat, DiceArray);
    StartTimer(seat, kTurnSeconds);
    seats_.ShowOnlyTimer(seat);
}

void OnLineGameManager::DiceThrow(int seat) {
    if (seat != LOCALPLAYERID || !diceClickable_ || phase_ != Phase::Playing) return;
    // Locked before the request goes out, so a quick second tap cannot ask for a second roll.
    // ShowOnlyDice opens it again at the next local roll phase.
    diceClickable_ = false;
    if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->interactable = false;
    StopTimer();
    net::SocketIoClient* client = Client();
    if (!client || !GameEventsMayGo("dice_rolled")) return;
    SentPayload payload;
    payload.Add("room", rootObject.table.room).AddDiceQueue("pending_dices", DiceArray);
    std::weak_ptr<char> alive = alive_;
    client->Emit("dice_rolled", payload.Take(), [this, alive, seat](const json& reply) {
        if (alive.expired()) return;
        // Recorded before the reply is read, so the verifier sees the roll exactly as the server
        // gave it.
        Acknowledged("dice_rolled", reply);
        const auto roll = ReadDiceRollAck(reply);
        if (!roll) return Reject("dice_rolled", roll.Why());
        // The server's queue replaces the local one even before the dice animation has shown the
        // value.
        DiceArray = roll->queue;
        Cue(&SoundManager::PlayDiceSound);
        localDiceAnimationRoutine = Routines().Start(LocalDiceAnimation(seat, roll->dice), this, "local dice");
    });
}

engine::Routine OnLineGameManager::LocalDiceAnimation(int seat, int value) { return RollFaces(seat, value); }

engine::Routine OnLineGameManager::DiceAnimation(int seat, int value) {
    if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->scale = {1, 1};
    co_await engine::NextFrame{};
    Cue(&SoundManager::PlayDiceSound);
    co_await RollFaces(seat, value);
}

// Shows random faces for kRollFrames times yieldDelay seconds and then the real one. The random
// faces are for show and come from their own generator, faces_; the result is the value passed in.
engine::Routine OnLineGameManager::RollFaces(int seat, int value) {
    TweenScope faces(Tweens());
    faces.handle = UIPlayer[seat].StartRoll(Tweens(), kPunchSeconds, yieldDelay,
                                            [this] { return std::uniform_int_distribution<int>(0, 5)(faces_); });
    co_await engine::Seconds(PlayerUI::kRollFrames * yieldDelay);
    // The rolling has to end before the real face is set, or a late frame could cover it.
    faces.Kill();
    seats_.ShowDiceFace(seat, value);
}

// Only animates the dice. The queue is left alone, because the values to play come with the next
// make_move.
void OnLineGameManager::NewOnDiceRolled(const json& data) {
    if (!ForThisTable("dice_rolled", data)) return;
    if (phase_ != Phase::Playing) return Reject("dice_rolled", "the game is not running");
    const auto roll = ReadDiceRolled(data);
    if (!roll) return Reject("dice_rolled", roll.Why());
    lastMoveType = "DiceRoll";
    Routines().Start(DiceAnimation(roll->seat, roll->value), this, "dice");
}

// Opens a move phase. The local player's tokens are decided by LocalMoveProcess, while another
// player's movable tokens are highlighted for watching only.
void OnLineGameManager::NewOnMakeMove(const json& data) {
    LogLazy([&] { return "make_move " + data.dump(); });
    if (!ForThisTable("make_move", data)) return;
    if (phase_ != Phase::Playing) return Reject("make_move", "the game is not running");
    const auto call = ReadMakeMove(data);
    if (!call) return Reject("make_move", call.Why());
    const int seat = call->seat;
    if (!available_[seat]) return Reject("make_move", "bad position or dices_rolled");
    // The queue is this table's only after the room check, so it is replaced only then.
    DiceArray = call->queue;
    if (seat != CurrentTurn) match_.GiveTurn(seat);
    CurrentTurn = seat;
    // The timer reads this when it runs out: in a move phase it plays a move, in a roll phase it
    // just closes the dice. SkipCheck tests it too.
    lastMoveType = "MakeMove";
    StopMoveDecision();

    HideValuePanel();
    if (seat == LOCALPLAYERID) {
        Cue(&SoundManager::PlayTokenTurn);
        move_ = Routines().Start(LocalMoveProcess(), this, "local move");
    } else {
        seats_.Highlight(seat, match_.Tokens(seat).Movable(DiceArray), OnlineSeatsView::Glow::Watched);
    }
    PresentTurn(seat);
}

// Lets rules::PlanLocalMove choose between doing nothing, offering tokens to tap, and moving by
// itself. It runs as move_, so a new phase or the automatic move can stop it during either of its
// waits.
engine::Routine OnLineGameManager::LocalMoveProcess() {
    seats_.MakeInert(LOCALPLAYERID);
    co_await engine::Seconds(0.05);
    const rules::LocalMovePlan plan = rules::PlanLocalMove(match_.Tokens(LOCALPLAYERID), DiceArray);
    switch (plan.step) {
        case rules::LocalMoveStep::Wait: co_return;
        case rules::LocalMoveStep::Offer: seats_.Highlight(LOCALPLAYERID, plan.offered, OnlineSeatsView::Glow::Tappable); co_return;
        case rules::LocalMoveStep::MoveAfterPause: {
            co_await engine::Seconds(0.5);
            const int token = plan.token;
            const int value = plan.value;
            // Sent once: a tap during the pause may have used the value already.
            if (std::find(DiceArray.begin(), DiceArray.end(), value) == DiceArray.end()) co_return;
            if (match_.Index(LOCALPLAYERID, token) < 0 && !seats_.CloseForMe(value)) co_return;
            seats_.MakeInert(LOCALPLAYERID);
            SkipTurn = false;
            // Token and value are captured by copy, since this routine has normally ended by the
            // time the acknowledgement comes.
            SendMove(token, value, [this, token, value] {
                RemoveDice(value);
                ApplyMove(LOCALPLAYERID, token, value);
            });
            co_return;
        }
        case rules::LocalMoveStep::EnterFromHome: {
            const int token = plan.token;
            const int value = plan.value;
            if (!seats_.CloseForMe(value)) co_return;
            seats_.MakeInert(LOCALPLAYERID);
            SkipTurn = false;
            SendMove(token, value, [this, token, value] {
                ApplyMove(LOCALPLAYERID, token, value);
                RemoveDice(value);
                seats_.MakeInert(LOCALPLAYERID);
            });
            co_return;
        }
    }
}

// Handles a tap on a token: it opens the value panel, plays a value at once, or does nothing, as
// the plan says. Taps on tokens that are not offered, or outside a running game, are ignored.
void OnLineGameManager::Action_MovePlayer(int token) {
    if (!TokenTappable(LOCALPLAYERID, token) || phase_ != Phase::Playing) return;
    // Set before either path below, as both the value panel and Action_DButton_Move read the token
    // from here.
    UIActivatedPlayer = token;
    const rules::TapPlan plan = rules::PlanTokenTap(match_.Tokens(LOCALPLAYERID), token, DiceArray);
    if (plan.step == rules::TapStep::OpenValuePanel) return ShowValuePanel();
    if (plan.step != rules::TapStep::Move) return;
    // Among several values the one entering value is chosen as on the panel.
    if (DiceArray.size() >= 2) return Action_DButton_Move(plan.value);
    const int v = plan.value;
    seats_.MakeInert(LOCALPLAYERID);
    SkipTurn = false;
    SendMove(token, v, [this, token, v] {
        seats_.CloseForMe(v);
        HideValuePanel();
        RemoveDice(v);
        ApplyMove(LOCALPLAYERID, token, v);
        seats_.HideHistory(LOCALPLAYERID);
    });
}

void OnLineGameManager::Action_DButton_Move(int value) {
    // A panel button may be pressed after its value has been used, so the value has to be queued
    // still and has to fit the chosen token.
    if (std::find(DiceArray.begin(), DiceArray.end(), value) == DiceArray.end()) return;
    if (!CanMove(LOCALPLAYERID, UIActivatedPlayer, value)) return;
    if (!seats_.CloseForMe(value)) return;
    seats_.MakeInert(LOCALPLAYERID);
    HideValuePanel();
    SkipTurn = false;
    // Copied, because another tap could change UIActivatedPlayer before the acknowledgement
    // arrives.
    const int token = UIActivatedPlayer;
    SendMove(token, value, [this, token, value] {
        ApplyMove(LOCALPLAYERID, token, value);
        RemoveDice(value);
        // Values may be left after this move. With {6, 2} and the 6 played, the check looks 1.5 s
        // later whether any token can use the 2.
        skipCheck_ = Routines().Start(Later(1.5, [this] { SkipCheck(); }), this, "skip check");
    });
}

// The action is taken by value, so it lives in the routine's own frame through the wait; a
// reference could dangle once the caller has returned.
engine::Routine OnLineGameManager::Later(double seconds, std::function<void()> action) {
    co_await engine::Seconds(seconds);
    action();
}

// Ends decisions that have not been sent. A move already sent is not recalled, and its
// acknowledgement still moves the token.
void OnLineGameManager::StopMoveDecision() {
    Routines().Stop(move_);
    // A skip check belongs to the phase it was started in: a new phase decides afresh.
    Routines().Stop(skipCheck_);
}

void OnLineGameManager::SkipCheck() {
    // Only inside the move phase it was started in: by the time it runs, the server may have
    // opened a roll phase (a bonus roll after a capture), whose tokens are not to be tapped.
    if (CurrentTurn != LOCALPLAYERID || phase_ != Phase::Playing || lastMoveType != "MakeMove") return;
    const std::vector<int> movable = match_.Tokens(LOCALPLAYERID).Movable(DiceArray);
    // Something can still move, so the tokens are offered again. Otherwise the leftover values are
    // dropped on this board; nothing is sent to the server.
    if (!movable.empty()) return seats_.Highlight(LOCALPLAYERID, movable, OnlineSeatsView::Glow::Tappable);
    DiceArray.clear();
    HideValuePanel();
    seats_.HideHistory(LOCALPLAYERID);
}

// Walks another player's token. The dice queue is not touched, as the next phase event brings a
// new one.
void OnLineGameManager::NewOnMoveMade(const json& data) {
    LogLazy([&] { return "move_made " + data.dump(); });
    if (!ForThisTable("move_made", data)) return;
    if (phase_ != Phase::Playing) return Reject("move_made", "the game is not running");
    const auto move = ReadMoveMade(data);
    if (!move) return Reject("move_made", move.Why());
    // The mover walks his own token from the acknowledgement; a relay of it would walk it twice.
    if (move->seat == LOCALPLAYERID) return Reject("move_made", "relay of the local player's own move");
    if (!ApplyMove(move->seat, move->token, move->value)) return Reject("move_made", "a move the rules refuse");
    for (int k = 0; k < 4; ++k)
        if (Player* shown = cornerTokens[CornerOf(move->seat)][k]) shown->DeActivetOfOther();
}

void OnLineGameManager::Ontoken_killed(const json& data) {
    if (!ForThisTable("token_killed", data)) return;
    if (phase_ != Phase::Playing) return Reject("token_killed", "the game is not running");
    const auto killed = ReadTokenKilled(data);
    if (!killed) return Reject("token_killed", killed.Why());
    kills = OnlinePlayClasses::KillElements::FromJson(data);
    // Unreadable entries are reported one by one and do not hold up the others: with one bad entry
    // among three, one warning is logged and the readable tokens are still captured.
    for (int i = 0; i < killed->unread; ++i) Reject("token_killed", "bad dead token");
    for (const TokensKilled::Dead& dead : killed->dead) tokens_.Present(match_.Capture(dead.seat, dead.token));
}

// Marks a seat that has finished with the badge of its rank; rank 1 takes the first sprite. The
// turn itself is not changed here, that comes with the next phase event.
void OnLineGameManager::Oncomplete_turn(const json& data) {
    if (!ForThisTable("complete_turn", data)) return;
    const auto done = ReadCompleteTurn(data);
    if (!done) return Reject("complete_turn", done.Why());
    const int seat = done->seat;
    won_[seat] = true;
    UIPlayer[seat].ShowBadge(WinnerSprite[done->rank - 1]);
    seats_.SetTimerText(seat, "");
    if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->SetActive(false);
    HideValuePanel();
}

void OnLineGameManager::Onend_game(const json& data) {
    Cue(&SoundManager::TimerSoundoff);
    if (!ForThisTable("end_game", data)) return;
    // A match may also end in the waiting room. A second end_game is rejected, because the phase
    // is Over after the first.
    if (phase_ != Phase::Playing && phase_ != Phase::Waiting) return Reject("end_game", "no game to end");
    auto ranks = ReadEndGame(data);
    if (!ranks) return Reject("end_game", ranks.Why());
    gameRanks = std::move(*ranks);
    StopTimer();
    for (PlayerUI& panel : UIPlayer) panel.ShowTimerLook(PlayerUI::TimerLook::Idle);
    // From here on rolls, moves and captures are rejected, so the board stays as it is during the
    // half second before the results.
    phase_ = Phase::Over;
    StopMoveDecision();
    seats_.MakeAllInert();
    Routines().Start(Later(0.5, [this] { ShowResults(); }), this, "results");
}

void OnLineGameManager::ShowResults() {
    // Asked for here and not in Onend_game, so payloads that arrive in the half second between
    // still count: Subscribe feeds the verifier whatever the phase is.
    diceVerdict = verifier_.Verdict();
    std::array<engine::Image*, 4> pictures{};
    for (int seat = 0; seat < 4; ++seat) pictures[seat] = UIPlayer[seat].ProfilePic;
    results = RankOnlineResults(gameRanks.game_data, LOCALPLAYERID, rootObject.table.no_of_players, rootObject.table.room,
                                GameDefaults::USERNAME());
    if (winLossScreen) winLossScreen->ShowLocalWinnerLosserOnline(*results, pictures);
    for (engine::Text* line : txtDiceVerdict)
        if (line) line->text = diceVerdict->kind == DiceVerdictKind::Verified ? "Dice verified" : diceVerdict->reason;
}

void OnLineGameManager::Onlife_deduct(const json& data) {
    // Done before the room check, so the panel closes even for an event that is then dropped.
    HideValuePanel();
    if (!ForThisTable("life_deduct", data)) return;
    const auto lost = ReadLifeDeduct(data);
    if (!lost) return Reject("life_deduct", lost.Why());
    const int seat = lost->seat;
    // Counts down locally by one for each event and stops at 0; InBetWeen replaces the count when
    // it applies a snapshot.
    lives_[seat] = std::max(0, lives_[seat] - 1);
    seats_.ShowLife(seat, lives_[seat]);
    // The player let the move phase pass, so its values are void: the queue is emptied and the
    // highlight is taken from his tokens.
    if (lost->unmoved) {
        DiceArray.clear();
        seats_.HideHistory(seat);
        for (int k = 0; k < 4; ++k)
            if (Player* shown = cornerTokens[CornerOf(seat)][k]) shown->DeActivetOfOther();
    }
}

// This event has no room check. SetTokens matches by user id, so entries for users who are not at
// this table move nothing.
void OnLineGameManager::OnTokenListReceived(const json& data) {
    if (!data.is_object() || !IsJoinSuccess) return Reject("tokenList", "not an object or not seated");
    const auto list = ReadTokenListEvent(data);
    if (!list) return Reject("tokenList", list.Why());
    SetTokens(*list);
}

// ---- Timer ----

bool OnLineGameManager::TimerRunning() const { return Routines().IsRunning(timer_); }

// Stops the running timer first, so that at most one counts; two would write to the panels in
// turn. The ticking sound is turned off too, since the old timer may have started it.
void OnLineGameManager::StartTimer(int seat, double seconds) {
    Cue(&SoundManager::TimerSoundoff);
    Routines().Stop(timer_);
    timer_ = Routines().Start(Timer(seat, seconds), this, "turn timer");
}

void OnLineGameManager::StopTimer() {
    Routines().Stop(timer_);
    timer_ = {};
}

// Counts a seat's turn down and, for the local player, acts when it runs out. For other seats it
// is display only. StopTimer ends it at any of the waits, so the timeout part is not reached once
// a throw or move has been made.
engine::Routine OnLineGameManager::Timer(int seat, double duration) {
    const int total = static_cast<int>(duration);
    PlayerUI& panel = UIPlayer[seat];
    engine::Text* text = panel.Timertext;
    if (text) text->SetActive(false);
    panel.ShowTimerLook(PlayerUI::TimerLook::Running);
    if (text) text->color = TimerColor;
    seats_.SetTimerText(seat, TwoDigits(total));
    if (turnTimer && panel.profileboard) turnTimer->StartAnimation(panel.profileboard);
    // Both ends are included, so there is one tick more than the total. With 15 the text reads 15
    // after one second, 10 after six, when the hurry look starts, and 00 after sixteen.
    for (int i = 0; i <= total; ++i) {
        co_await engine::Seconds(1);
        if (text) text->SetActive(true);
        seats_.SetTimerText(seat, TwoDigits(total - i));
        if (i == total - 10) panel.ShowTimerLook(PlayerUI::TimerLook::Hurry);
        // Tested at each tick, not once, because CurrentTurn may change while the routine runs.
        // The sounds come when 10 and 6 seconds are shown; with a total below 10 the first of them
        // does not come.
        if (CurrentTurn == LOCALPLAYERID && seat == LOCALPLAYERID) {
            if (i == total - 10) Cue(&SoundManager::PlayBeQuick);
            if (i == total - 6) Cue(&SoundManager::TimerSoundOn);
        }
    }
    // The timeout, duration + 1 s after the start.
    if (CurrentTurn == LOCALPLAYERID && seat == LOCALPLAYERID) {
        if (lastMoveType == "MakeMove") {
            // The automatic move runs as a routine of its own. It ends in SendMove, which stops
            // this timer, so a decision made inside the timer would be stopping itself.
            AutoTurnManager();
        } else if (lastMoveType == "DiceRoll") {
            // A missed roll just closes the dice on this board and sends nothing; what happens to
            // the turn is the server's decision.
            diceClickable_ = false;
            if (UIPlayer[seat].Dice) {
                UIPlayer[seat].Dice->interactable = false;
                UIPlayer[seat].Dice->SetActive(false);
            }
            seats_.MakeInert(seat);
            seats_.HideAllHistory();
            DiceArray.clear();
        }
        // The phase is over: its value panel offers nothing any more.
        HideValuePanel();
    }
    if (text) text->color = PlayerUI::kTimedOutText;
    seats_.SetTimerText(seat, "00");
    co_await engine::Seconds(0.5);
    seats_.SetTimerText(seat, "");
    co_await engine::Seconds(0.5);
    if (text) text->SetActive(false);
    co_await engine::Seconds(9);
    // Reached about ten seconds after the timeout if no new phase has replaced this timer by then;
    // the highlights left on the seat's tokens are cleared.
    seats_.MakeInert(seat);
}

// The earlier decision is stopped first, so that a pending move or skip check cannot compete with
// the automatic one.
void OnLineGameManager::AutoTurnManager() {
    StopMoveDecision();
    move_ = Routines().Start(AutoMove(), this, "automatic move");
}

// Plays for a player who let the move phase run out: rules::PlanAutoMove gives a value and the
// tokens it may use, and one of them is drawn at random. The move goes through SendMove, with the
// same checks as a tap.
engine::Routine OnLineGameManager::AutoMove() {
    const int me = LOCALPLAYERID;
    seats_.MakeInert(me);
    co_await engine::Seconds(0.05);
    const rules::AutoMovePlan plan = rules::PlanAutoMove(match_.Tokens(me), DiceArray);
    // Goes out as "skip_turn" and marks this move apart from tapped ones; the other paths that
    // send a move set it back to false.
    SkipTurn = true;
    // Has to come before the draw: the range is inclusive, and size() - 1 on an empty list would
    // wrap to a huge number.
    if (plan.candidates.empty()) co_return;
    const int token = plan.candidates[std::uniform_int_distribution<std::size_t>(0, plan.candidates.size() - 1)(random_)];
    const int value = plan.value;
    if (plan.six && !seats_.CloseForMe(6)) co_return;
    // The value is checked for the chosen token: a six picked over the first value may not fit.
    if (!CanMove(me, token, value)) co_return;
    seats_.MakeInert(me);
    // The token walks when the acknowledgement comes, after this routine has ended, so the
    // callback carries its own copies of token and value.
    SendMove(token, value, [this, token, value] {
        ApplyMove(LOCALPLAYERID, token, value);
        RemoveDice(value);
        seats_.MakeInert(LOCALPLAYERID);
    });
    if (plan.six) seats_.ShowHistory(me, DiceArray);
}

}  // namespace tolvani
