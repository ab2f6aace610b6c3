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
using rules::ValidDice;
using rules::ValidIndex;
using rules::ValidSeat;
using rules::ValidToken;

// A dice queue from the server: at most three values of 1..6.
std::optional<std::vector<int>> ReadQueue(const json& value) {
    auto list = JsonToIntList(value);
    if (!list || list->size() > 3) return std::nullopt;
    for (int v : *list)
        if (!ValidDice(v)) return std::nullopt;
    return list;
}

void Cue(void (SoundManager::*cue)()) {
    if (SoundManager* sound = SoundManager::Instance()) (sound->*cue)();
}

}  // namespace

OnLineGameManager::OnLineGameManager() { match_.Reset(4, Authority::Server); }

OnLineGameManager::~OnLineGameManager() {
    if (Instance == this) Instance = nullptr;
}

net::SocketIoClient* OnLineGameManager::Client() const {
    net::MatchConnection* connection = net::MatchConnection::Find();
    return connection ? &connection->Client() : nullptr;
}

// ---- Behaviour ----

void OnLineGameManager::Start() {
    Routines().Start(StartSequence(), this, "online start");
    upkeep_.StartWatchers();
}

void OnLineGameManager::Update(double) {
    if (MatchTree) MatchTree->text = Tree();
    if (ISSeated && Application().BackKeyUp()) Action_Open_Exit();
    // A keyboard's stand-ins for the app going to the background and coming back.
    if (Application().KeyUp("m")) GoInBackground();
    if (Application().KeyUp("n")) ComeInForground();
}

void OnLineGameManager::OnEnable() {
    Instance = this;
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

void OnLineGameManager::Subscribe(const char* event, void (OnLineGameManager::*handler)(const json&)) {
    net::SocketIoClient* client = Client();
    if (!client) return;
    std::string name = event;
    subscriptions_.push_back(client->On(name, [this, handler, name](const json& data) {
        // The verifier sees every payload as it came; it ignores other tables and bad rolls itself.
        verifier_.OnEvent(name, data);
        if (matchLog_) matchLog_->AppendEvent(name, data, Application().Time() - matchLogStart_);
        (this->*handler)(data);
    }));
}

void OnLineGameManager::StartMatchLog() {
    if (matchLog_ || matchLogPath.empty()) return;
    matchLog_ = std::make_unique<MatchLogWriter>(matchLogPath);
    matchLogStart_ = Application().Time();
    if (!matchLog_->IsOpen()) {
        engine::Log::Warning("online: cannot write the match log " + matchLogPath);
        matchLog_.reset();
    }
}

void OnLineGameManager::Acknowledged(const char* event, const json& reply) {
    verifier_.OnAcknowledgement(event, reply);
    if (matchLog_) matchLog_->AppendAcknowledgement(event, reply, Application().Time() - matchLogStart_);
}

void OnLineGameManager::Reject(const char* event, const std::string& why) {
    engine::Log::Warning(std::string("online: ignored \"") + event + "\": " + why);
}

void OnLineGameManager::Log(const std::string& line) {
    GameDefaults::MyLog(line);
    if (LogInfo) LogInfo->text = line + "\n" + LogInfo->text.substr(0, 2000);
}

void OnLineGameManager::Toast(const std::string& text) {
    toasts.push_back(text);
    tolvani::Toast::Show(Application(), text);
}

void OnLineGameManager::LoadTitle() {
    phase_ = Phase::Leaving;
    Routines().StopAll(this);
    upkeep_.StopWatchers();
    Application().LoadScene(1);
}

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
    co_await engine::Seconds(0.2);
    for (int seat = 0; seat < 4; ++seat) {
        MakeInert(seat);
        lives_[seat] = MAXLIFE;
        ShowLife(seat);
        if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->interactable = false;
    }
    diceClickable_ = false;
    co_await engine::Seconds(2);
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
    joinTimeOut_ = Routines().Start(JoinTimeOut(), this, "join time-out");
    net::SocketIoClient* client = Client();
    if (!client) return;
    SentPayload payload;
    payload.Add("token", GameDefaults::AUTH_KEY())
        .Add("room", TitleScreenChoices::RoomCode)
        .Add("color", TitleScreenChoices::LocalColor);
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

void OnLineGameManager::OnJoinReply(const json& reply, bool privateJoin) {
    const char* event = privateJoin ? "joinTable" : "joinPublicTabel";
    if (phase_ != Phase::Joining && phase_ != Phase::JoinFailed) return Reject(event, "reply after the join");
    const auto status = JsonToInt(KeyOf(reply, "status"));
    if (!status) return Reject(event, "reply without a status");
    if (*status == 0) {
        ShowJoinFailed(JsonToString(KeyOf(reply, "message")).value_or(""));
        return;
    }
    if (*status != 1) return;
    OnlinePlayClasses::RootObject snapshot = OnlinePlayClasses::RootObject::FromJson(reply);
    const int size = snapshot.table.no_of_players;
    if (!ValidSeat(snapshot.position) || size < 2 || size > 4 || snapshot.table.users.size() != 4 ||
        snapshot.table.room.empty())
        return Reject(event, "table snapshot out of range");
    if (size == 2 && snapshot.position % 2 != 0) return Reject(event, "a two-player seat must be 0 or 2");
    if (size == 3 && snapshot.position == 3) return Reject(event, "a three-player table has no seat 3");
    StartMatchLog();
    Acknowledged(event, reply);

    IsJoinSuccess = true;
    Routines().Stop(joinTimeOut_);
    TitleScreenChoices::GameMode = privateJoin ? GAMEMODE::PRIVATE : GAMEMODE::ONLINE;
    rootObject = std::move(snapshot);
    if (txtroomcode) txtroomcode->text = rootObject.table.room;
    if (txtRoomAmount) txtRoomAmount->text = std::to_string(rootObject.table.room_fee * size);
    roomCode = std::atoi(rootObject.table.room.c_str());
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
    const int wait = rootObject.timerStart > 0 ? rootObject.timerStart : kDefaultWait;
    phase_ = Phase::Waiting;
    waiting_ = Routines().Start(WaitingTimeOut(wait), this, "waiting room");
    ISSeated = true;
}

engine::Routine OnLineGameManager::WaitingTimeOut(int seconds) {
    IsJoinwait = true;
    for (int i = seconds; i > 0; --i) {
        co_await engine::Seconds(1);
        if (txtWaitJoinTime) txtWaitJoinTime->text = TwoDigits(i / 60) + ":" + TwoDigits(i % 60);
    }
    if (!IsJoinwait) co_return;
    if (net::SocketIoClient* client = Client()) {
        SentPayload payload;
        payload.Add("token", GameDefaults::AUTH_KEY()).Add("room", rootObject.table.room);
        client->Emit("leaveTable", payload.Take(), [](const json& reply) {
            engine::Log::Info([&] { return "leaveTable: " + reply.dump(); });
        });
    }
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    LoadTitle();
}

void OnLineGameManager::SetColors() {
    MYCOLORID = ((TitleScreenChoices::LocalColor % 4) + 4) % 4;
    if (GameBoard) GameBoard->rotation = 90.0f * MYCOLORID;
    // Still indexed by screen corner: SetMySeat turns the panels to server seats next.
    const std::array<PlayerColor, 4> colours = DefaultPlayerColors();
    for (int corner = 0; corner < 4; ++corner) {
        const PlayerColor& colour = colours[(MYCOLORID + corner) % 4];
        for (Player* token : cornerTokens[corner])
            if (token) token->sprite = colour.PlayerCoucki;
        UIPlayer[corner].SetColors(colour);
    }
}

void OnLineGameManager::SetMySeat() {
    // The panels and cards were built per screen corner; index them by server seat from now on,
    // so that the local seat keeps the bottom corner.
    std::rotate(UIPlayer.rbegin(), UIPlayer.rbegin() + LOCALPLAYERID, UIPlayer.rend());
    std::rotate(joinProfiles.rbegin(), joinProfiles.rbegin() + LOCALPLAYERID, joinProfiles.rend());
    std::rotate(seatChat.rbegin(), seatChat.rbegin() + LOCALPLAYERID, seatChat.rend());
    const int size = rootObject.table.no_of_players;
    for (int seat = 0; seat < 4; ++seat) {
        available_[seat] = size == 4 || (size == 3 && seat < 3) || (size == 2 && seat % 2 == 0);
        for (int k = 0; k < 4; ++k)
            if (Player* token = cornerTokens[CornerOf(seat)][k]) token->PlayerID = seat;
        PlayerUI& panel = UIPlayer[seat];
        SetTimerText(seat, std::to_string(seat));
        if (panel.Dice) {
            panel.Dice->RemoveAllListeners();
            panel.Dice->AddListener([this, seat] { DiceThrow(seat); });
        }
        if (panel.Parent) panel.Parent->SetActive(available_[seat]);
        if (joinProfiles[seat].Parent) joinProfiles[seat].Parent->SetActive(available_[seat]);
        ShowTokens(seat, available_[seat]);
        const auto& users = rootObject.table.users;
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

void OnLineGameManager::Action_Back() {
    Cue(&SoundManager::PlayTapSound);
    LoadTitle();
}

// ---- Seats and tokens ----

void OnLineGameManager::PlaceToken(int seat, int token, int index) {
    if (!ValidSeat(seat) || !ValidToken(token) || !ValidIndex(index)) return;
    const bool agrees = match_.Index(seat, token) == index;
    match_.Place(seat, token, index);
    Player* shown = cornerTokens[CornerOf(seat)][token];
    if (!shown) return;
    // A token list that agrees with a move still being shown lets it finish.
    if (agrees && walker_.Moving(*shown)) return;
    walker_.Stop(*shown);
    DrawToken(seat, token);
}

void OnLineGameManager::ShowTokens(int seat, bool shown) {
    for (Player* token : cornerTokens[CornerOf(seat)])
        if (token) token->SetActive(shown);
}

void OnLineGameManager::ShowLife(int seat) { UIPlayer[seat].SetLife(lives_[seat]); }

void OnLineGameManager::InBetWeen() {
    const auto& users = rootObject.table.users;
    for (int seat = 0; seat < 4; ++seat) {
        const auto& user = users[seat];
        const bool plays = available_[seat] && user.is_active && !user.is_left && user.tokens.size() == 4;
        if (plays) {
            for (int k = 0; k < 4; ++k)
                if (ValidIndex(user.tokens[k])) PlaceToken(seat, k, user.tokens[k]);
            lives_[seat] = std::clamp(user.life, 0, MAXLIFE);
            ShowLife(seat);
        }
        ShowTokens(seat, plays);
        if (!plays) {
            if (UIPlayer[seat].Parent) UIPlayer[seat].Parent->SetActive(false);
            if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->SetActive(false);
        }
        const bool finished = user.tokens.size() == 4 && user.tokens[3] >= rules::kFinishIndex;
        if (user.is_left && user.is_done && !finished) {
            available_[seat] = false;
            UIPlayer[seat].ShowBadge(LeftSprite);
            SetTimerText(seat, "");
        } else if (user.rank == 1 || user.rank == 2) {
            won_[seat] = true;
            UIPlayer[seat].ShowBadge(WinnerSprite[user.rank - 1]);
            SetTimerText(seat, "");
        }
    }
}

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
        ShowTokens(seat, true);
    }
}

// ---- Waiting room events ----

void OnLineGameManager::OnplayerJoin(const json& data) {
    LogLazy([&] { return "playerJoin " + data.dump(); });
    if (!ForThisTable("playerJoin", data)) return;
    const auto seat = JsonToInt(KeyOf(data, "position"));
    const auto name = JsonToString(KeyOf(data, "name"));
    if (!seat || !ValidSeat(*seat) || !name) return Reject("playerJoin", "bad position or name");
    if (!available_[*seat]) return Reject("playerJoin", "seat not at this table");
    auto& user = rootObject.table.users[*seat];
    if (UIPlayer[*seat].Parent) UIPlayer[*seat].Parent->SetActive(true);
    if (UIPlayer[*seat].txtPlayerName) UIPlayer[*seat].txtPlayerName->text = *name;
    if (const auto profile = JsonToString(KeyOf(data, "profile"))) {
        user.profile_pic = *profile;
        LoadProfilePic(*profile, *seat);
    }
    if (joinProfiles[*seat].txtname) joinProfiles[*seat].txtname->text = *name;
    user.name = *name;
    user.is_active = true;
    ShowTokens(*seat, true);
    Toast(*name + " Join the game");
}

void OnLineGameManager::OnplayerLeft(const json& data) {
    LogLazy([&] { return "playerLeft " + data.dump(); });
    // Whoever left, and before the room filter, as the game has always done.
    LeaveVoiceChannel();
    if (!ForThisTable("playerLeft", data)) return;
    const auto seat = JsonToInt(KeyOf(data, "position"));
    if (!seat || !ValidSeat(*seat)) return Reject("playerLeft", "bad position");
    const int s = *seat;
    available_[s] = false;
    for (int k = 0; k < 4; ++k) {
        if (match_.Index(s, k) >= 0 && !match_.Finished(s, k)) PlaceToken(s, k, -1);
        // A token that left with its player is neither on the board nor at home.
        match_.Place(s, k, -1);
    }
    ShowTokens(s, false);
    auto& user = rootObject.table.users[s];
    user.is_left = true;
    UIPlayer[s].ShowBadge(LeftSprite);
    if (UIPlayer[s].Dice) UIPlayer[s].Dice->SetActive(false);
    if (UIPlayer[s].Parent) UIPlayer[s].Parent->SetActive(false);
    if (joinProfiles[s].txtname) joinProfiles[s].txtname->text.clear();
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
    if (phase_ != Phase::Waiting) return Reject("startGame", "not waiting for the start");
    OnlinePlayClasses::RootObject snapshot = OnlinePlayClasses::RootObject::FromJson(data);
    if (!ValidSeat(snapshot.position) || snapshot.table.users.size() != 4) return Reject("startGame", "bad snapshot");
    for (const auto& user : snapshot.table.users)
        if (user.is_active && user.tokens.size() != 4) return Reject("startGame", "a seat without four tokens");
    // The start may not change the table under the seats: keep the join's size and room.
    snapshot.table.no_of_players = rootObject.table.no_of_players;
    snapshot.table.room = rootObject.table.room;
    IsJoinwait = false;
    Routines().Stop(waiting_);
    if (JoinWaitScreen) JoinWaitScreen->SetActive(false);
    Toast("Start the game");
    rootObject = std::move(snapshot);
    CurrentTurn = rootObject.position;
    ResetMatchView();
    // The first turn is a roll phase; a roll phase that runs out before any "make_diceroll" still
    // hides the dice.
    lastMoveType = "DiceRoll";
    InBetWeen();
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    ShowOnlyDice(CurrentTurn);
    ShowOnlyTimer(CurrentTurn);
    if (CurrentTurn == LOCALPLAYERID) VibrateForTurn();
    ISGameStarted = true;
    phase_ = Phase::Playing;
    match_.GiveTurn(CurrentTurn);
    StartTimer(CurrentTurn, kTurnSeconds);
}

void OnLineGameManager::OnGameAbort(const json& data) {
    if (!data.is_object() || !IsJoinSuccess) return Reject("startGameAbort", "not an object or not seated");
    if (!RoomFilter::IsCurrentRoomNumerically(KeyOf(KeyOf(data, "table"), "room"), rootObject.table.room)) return;
    Toast("Somthing Went wrong.");
    LoadTitle();
}

void OnLineGameManager::disconnect(const json&) { Toast("Something went wrong please check your internet"); }

// ---- Display helpers ----

void OnLineGameManager::MakeInert(int seat) {
    for (int k = 0; k < 4; ++k) {
        tappable_[seat][k] = false;
        if (Player* token = cornerTokens[CornerOf(seat)][k]) token->DeActiveMe();
    }
}

void OnLineGameManager::MakeAllInert() {
    for (int seat = 0; seat < 4; ++seat) MakeInert(seat);
}

void OnLineGameManager::Highlight(int seat, const std::vector<int>& tokens, bool tappable) {
    for (int k : tokens) {
        if (!ValidToken(k)) continue;
        tappable_[seat][k] = tappable && seat == LOCALPLAYERID;
        Player* token = cornerTokens[CornerOf(seat)][k];
        if (!token) continue;
        if (tappable_[seat][k]) token->ActiveMe();
        else token->ActivetOfOther();
    }
}

bool OnLineGameManager::TokenTappable(int seat, int token) const {
    return ValidSeat(seat) && ValidToken(token) && tappable_[seat][token];
}

void OnLineGameManager::ShowOnlyDice(int seat) {
    diceClickable_ = seat == LOCALPLAYERID;
    for (int s = 0; s < 4; ++s) {
        engine::Button* dice = UIPlayer[s].Dice;
        if (!dice) continue;
        dice->SetActive(s == seat);
        dice->interactable = s == seat && diceClickable_;
    }
}

void OnLineGameManager::SetTimerText(int seat, const std::string& text) {
    timerText_[seat] = text;
    if (UIPlayer[seat].Timertext) UIPlayer[seat].Timertext->text = text;
}

void OnLineGameManager::ShowOnlyTimer(int seat) {
    for (int s = 0; s < 4; ++s) {
        if (UIPlayer[s].Timertext) UIPlayer[s].Timertext->SetActive(s == seat);
        if (s != seat) UIPlayer[s].ShowTimerLook(PlayerUI::TimerLook::Idle);
        if (s == seat) SetTimerText(s, "");
    }
}

void OnLineGameManager::HideAllHistory() {
    for (int seat = 0; seat < 4; ++seat) HideHistory(seat);
}

void OnLineGameManager::HideHistory(int seat) {
    historyShown_[seat] = {};
    UIPlayer[seat].HideHistory();
}

void OnLineGameManager::ShowHistory(int seat) {
    for (std::size_t i = 0; i < 3; ++i) {
        const bool shown = i < DiceArray.size();
        historyShown_[seat][i] = shown;
        if (shown) historyFace_[seat][i] = DiceArray[i];
        UIPlayer[seat].ShowHistoryFace(static_cast<int>(i), shown ? DiceArray[i] : 0);
    }
}

std::vector<int> OnLineGameManager::History(int seat) const {
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i)
        if (historyShown_[seat][i]) shown.push_back(historyFace_[seat][i]);
    return shown;
}

bool OnLineGameManager::CloseForMe(int value) {
    for (int i = 0; i < 3; ++i) {
        if (!historyShown_[LOCALPLAYERID][i] || historyFace_[LOCALPLAYERID][i] != value) continue;
        historyShown_[LOCALPLAYERID][i] = false;
        if (UIPlayer[LOCALPLAYERID].imgDiceHistory[i]) UIPlayer[LOCALPLAYERID].imgDiceHistory[i]->SetActive(false);
        return true;
    }
    return false;
}

void OnLineGameManager::RemoveDice(int value) {
    const auto it = std::find(DiceArray.begin(), DiceArray.end(), value);
    if (it != DiceArray.end()) DiceArray.erase(it);
}

void OnLineGameManager::HideValuePanel() {
    valuePanelShown_ = false;
    if (ValueSelectionPanel) ValueSelectionPanel->SetActive(false);
}

void OnLineGameManager::ShowValuePanel() {
    valuePanelShown_ = true;
    board_view::OfferValues(
        dbuttons, DiceArray,
        [this](int value) { return CanMove(LOCALPLAYERID, UIActivatedPlayer, value); },
        [this](int value) { Action_DButton_Move(value); });
    if (ValueSelectionPanel) {
        if (const Player* token = cornerTokens[0][UIActivatedPlayer])
            board_view::PlaceValuePanel(*ValueSelectionPanel, *token, valuePanelRaise);
        ValueSelectionPanel->SetActive(true);
        ValueSelectionPanel->SetAsLastSibling();
        AdjustValueContainerPopup();
        Routines().Start(AdjustValuePanelNextFrame(), this, "value panel");
    }
}

void OnLineGameManager::AdjustValueContainerPopup() {
    board_view::AdjustValueContainerPopup(valueSelectionContainer, leftHandle, rightHandle, minScreenX, maxScreenX, {0, 0});
}

engine::Routine OnLineGameManager::AdjustValuePanelNextFrame() {
    co_await engine::NextFrame{};
    AdjustValueContainerPopup();
}

std::vector<int> OnLineGameManager::ValueChoices() const { return valuePanelShown_ ? DiceArray : std::vector<int>{}; }

void OnLineGameManager::ShowDiceFace(int seat, int value) { UIPlayer[seat].ShowDiceFace(value); }

void OnLineGameManager::VibrateForTurn() {
    if (GameDefaults::VIBRATION()) Application().Device().Vibrate();
}

void OnLineGameManager::ResetMatchView() {
    for (int seat = 0; seat < 4; ++seat) {
        lives_[seat] = MAXLIFE;
        won_[seat] = false;
        ShowLife(seat);
        PlayerUI& panel = UIPlayer[seat];
        if (panel.LeftImage) panel.LeftImage->SetActive(false);
        panel.StopHome();
        ShowDiceFace(seat, 0);
    }
    DiceArray.clear();
    HideAllHistory();
    HideValuePanel();
    MakeAllInert();
}

bool OnLineGameManager::CanMove(int seat, int token, int value) const {
    if (!ValidSeat(seat) || !ValidToken(token)) return false;
    return rules::CanMove(match_.Index(seat, token), match_.Finished(seat, token), value);
}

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
    const MatchEvents events = match_.Index(seat, token) < 0 ? match_.Enter(seat, token) : match_.Walk(seat, token, value);
    if (events.empty()) return false;
    Present(events);
    return true;
}

void OnLineGameManager::Present(MatchEvents events) {
    for (const MatchEvent& event : events) ShowMoveEvent(event);
}

bool OnLineGameManager::GameEventsMayGo(const char* event) const {
    if (upkeep_.GameEventsMayGo()) return true;
    // Left unsent rather than buffered: the rejoin after the next "join" puts the turn back as the
    // server has it, and the board decides again from there.
    Reject(event, "not sent: the connection is down or its join is not answered yet");
    return false;
}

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
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    const int dice = ReadIntByValue(KeyOf(data, "dice"));
    const auto queue = ReadQueue(KeyOf(data, "dices_rolled"));
    const auto tokenList = ReadTokenList(KeyOf(data, "tokens"));
    if (!ValidSeat(seat) || !available_[seat]) return Reject("make_diceroll", "bad position");
    if (!queue) return Reject("make_diceroll", "bad dices_rolled");
    if (!tokenList) return Reject("make_diceroll", "bad token list");
    for (const TokenData& entry : *tokenList)
        for (int index : entry.tokenTiles)
            if (!ValidIndex(index)) return Reject("make_diceroll", "token index off the path");
    // Tokens are re-placed only from this table's list: another table's would move ours.
    SetTokens(*tokenList);
    CurrentTurn = seat;
    match_.GiveTurn(seat);
    DiceArray = *queue;
    RemoveDice(dice);
    lastMoveType = "DiceRoll";
    Cue(seat == LOCALPLAYERID ? &SoundManager::PlayYourTurn : &SoundManager::PlayOtherTurn);
    if (seat == LOCALPLAYERID) VibrateForTurn();
    StartTimer(seat, kTurnSeconds);
    StopMoveDecision();
    HideValuePanel();
    MakeAllInert();
    HideAllHistory();
    ShowHistory(seat);
    ShowOnlyDice(seat);
    ShowOnlyTimer(seat);
}

void OnLineGameManager::DiceThrow(int seat) {
    if (seat != LOCALPLAYERID || !diceClickable_ || phase_ != Phase::Playing) return;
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
        Acknowledged("dice_rolled", reply);
        const auto dice = JsonToInt(KeyOf(reply, "dice"));
        const auto queue = ReadQueue(KeyOf(reply, "dices_rolled"));
        if (!dice || !ValidDice(*dice) || !queue) return Reject("dice_rolled", "acknowledgement without a dice or queue");
        DiceArray = *queue;
        Cue(&SoundManager::PlayDiceSound);
        localDiceAnimationRoutine = Routines().Start(LocalDiceAnimation(seat, *dice), this, "local dice");
    });
}

engine::Routine OnLineGameManager::LocalDiceAnimation(int seat, int value) { return RollFaces(seat, value); }

engine::Routine OnLineGameManager::DiceAnimation(int seat, int value) {
    if (UIPlayer[seat].Dice) UIPlayer[seat].Dice->scale = {1, 1};
    co_await engine::NextFrame{};
    Cue(&SoundManager::PlayDiceSound);
    co_await RollFaces(seat, value);
}

engine::Routine OnLineGameManager::RollFaces(int seat, int value) {
    TweenScope faces(Tweens());
    faces.handle = UIPlayer[seat].StartRoll(Tweens(), kPunchSeconds, yieldDelay,
                                            [this] { return std::uniform_int_distribution<int>(0, 5)(faces_); });
    co_await engine::Seconds(PlayerUI::kRollFrames * yieldDelay);
    faces.Kill();
    ShowDiceFace(seat, value);
}

void OnLineGameManager::NewOnDiceRolled(const json& data) {
    if (!ForThisTable("dice_rolled", data)) return;
    if (phase_ != Phase::Playing) return Reject("dice_rolled", "the game is not running");
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    const int value = ReadIntByValue(KeyOf(data, "dice_value"));
    if (!ValidSeat(seat) || !ValidDice(value)) return Reject("dice_rolled", "bad position or dice_value");
    lastMoveType = "DiceRoll";
    Routines().Start(DiceAnimation(seat, value), this, "dice");
}

void OnLineGameManager::NewOnMakeMove(const json& data) {
    LogLazy([&] { return "make_move " + data.dump(); });
    if (!data.is_object()) return Reject("make_move", "not an object");
    if (!ForThisTable("make_move", data)) return;
    if (phase_ != Phase::Playing) return Reject("make_move", "the game is not running");
    const int seat = ReadIntByValue(KeyOf(data, "position"));
    const auto queue = ReadQueue(KeyOf(data, "dices_rolled"));
    if (!ValidSeat(seat) || !available_[seat] || !queue) return Reject("make_move", "bad position or dices_rolled");
    // The queue is this table's only after the room check, so it is replaced only then.
    DiceArray = *queue;
    if (seat != CurrentTurn) match_.GiveTurn(seat);
    CurrentTurn = seat;
    lastMoveType = "MakeMove";
    StopMoveDecision();
    HideValuePanel();
    if (seat == LOCALPLAYERID) {
        Cue(&SoundManager::PlayTokenTurn);
        move_ = Routines().Start(LocalMoveProcess(), this, "local move");
    } else {
        Highlight(seat, match_.Tokens(seat).Movable(DiceArray), false);
    }
    HideAllHistory();
    ShowHistory(seat);
    StartTimer(seat, kTurnSeconds);
    ShowOnlyTimer(seat);
}

engine::Routine OnLineGameManager::LocalMoveProcess() {
    MakeInert(LOCALPLAYERID);
    co_await engine::Seconds(0.05);
    const rules::LocalMovePlan plan = rules::PlanLocalMove(match_.Tokens(LOCALPLAYERID), DiceArray);
    switch (plan.step) {
        case rules::LocalMoveStep::Wait: co_return;
        case rules::LocalMoveStep::Offer: Highlight(LOCALPLAYERID, plan.offered, true); co_return;
        case rules::LocalMoveStep::MoveAfterPause: {
            co_await engine::Seconds(0.5);
            const int token = plan.token;
            const int value = plan.value;
            // Sent once: a tap during the pause may have used the value already.
            if (std::find(DiceArray.begin(), DiceArray.end(), value) == DiceArray.end()) co_return;
            if (match_.Index(LOCALPLAYERID, token) < 0 && !CloseForMe(value)) co_return;
            MakeInert(LOCALPLAYERID);
            SkipTurn = false;
            SendMove(token, value, [this, token, value] {
                RemoveDice(value);
                ApplyMove(LOCALPLAYERID, token, value);
            });
            co_return;
        }
        case rules::LocalMoveStep::EnterFromHome: {
            const int token = plan.token;
            const int value = plan.value;
            if (!CloseForMe(value)) co_return;
            MakeInert(LOCALPLAYERID);
            SkipTurn = false;
            SendMove(token, value, [this, token, value] {
                ApplyMove(LOCALPLAYERID, token, value);
                RemoveDice(value);
                MakeInert(LOCALPLAYERID);
            });
            co_return;
        }
    }
}

void OnLineGameManager::Action_MovePlayer(int token) {
    if (!TokenTappable(LOCALPLAYERID, token) || phase_ != Phase::Playing) return;
    UIActivatedPlayer = token;
    const rules::TapPlan plan = rules::PlanTokenTap(match_.Tokens(LOCALPLAYERID), token, DiceArray);
    if (plan.step == rules::TapStep::OpenValuePanel) return ShowValuePanel();
    if (plan.step != rules::TapStep::Move) return;
    // Among several values the one entering value is chosen as on the panel.
    if (DiceArray.size() >= 2) return Action_DButton_Move(plan.value);
    const int v = plan.value;
    MakeInert(LOCALPLAYERID);
    SkipTurn = false;
    SendMove(token, v, [this, token, v] {
        CloseForMe(v);
        HideValuePanel();
        RemoveDice(v);
        ApplyMove(LOCALPLAYERID, token, v);
        HideLocalHistory();
    });
}

void OnLineGameManager::Action_DButton_Move(int value) {
    if (std::find(DiceArray.begin(), DiceArray.end(), value) == DiceArray.end()) return;
    if (!CanMove(LOCALPLAYERID, UIActivatedPlayer, value)) return;
    if (!CloseForMe(value)) return;
    MakeInert(LOCALPLAYERID);
    HideValuePanel();
    SkipTurn = false;
    const int token = UIActivatedPlayer;
    SendMove(token, value, [this, token, value] {
        ApplyMove(LOCALPLAYERID, token, value);
        RemoveDice(value);
        skipCheck_ = Routines().Start(Later(1.5, [this] { SkipCheck(); }), this, "skip check");
    });
}

engine::Routine OnLineGameManager::Later(double seconds, std::function<void()> action) {
    co_await engine::Seconds(seconds);
    action();
}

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
    if (!movable.empty()) return Highlight(LOCALPLAYERID, movable, true);
    DiceArray.clear();
    HideValuePanel();
    HideLocalHistory();
}

void OnLineGameManager::NewOnMoveMade(const json& data) {
    LogLazy([&] { return "move_made " + data.dump(); });
    if (!ForThisTable("move_made", data)) return;
    if (phase_ != Phase::Playing) return Reject("move_made", "the game is not running");
    const int seat = ReadIntByValue(KeyOf(data, "player_index"));
    const int token = ReadIntByValue(KeyOf(data, "token_index"));
    const int value = ReadIntByValue(KeyOf(data, "dice_value"));
    if (!ValidSeat(seat) || !ValidToken(token) || !ValidDice(value)) return Reject("move_made", "seat, token or value out of range");
    // The mover walks his own token from the acknowledgement; a relay of it would walk it twice.
    if (seat == LOCALPLAYERID) return Reject("move_made", "relay of the local player's own move");
    if (!ApplyMove(seat, token, value)) return Reject("move_made", "a move the rules refuse");
    for (int k = 0; k < 4; ++k)
        if (Player* shown = cornerTokens[CornerOf(seat)][k]) shown->DeActivetOfOther();
}

void OnLineGameManager::Ontoken_killed(const json& data) {
    if (!ForThisTable("token_killed", data)) return;
    if (phase_ != Phase::Playing) return Reject("token_killed", "the game is not running");
    const json& dead = KeyOf(data, "dead_tokens");
    if (!dead.is_array()) return Reject("token_killed", "dead_tokens is not a list");
    kills = OnlinePlayClasses::KillElements::FromJson(data);
    for (const auto& entry : dead) {
        const auto seat = JsonToInt(KeyOf(entry, "user"));
        const auto token = JsonToInt(KeyOf(entry, "token"));
        if (!seat || !token || !ValidSeat(*seat) || !ValidToken(*token)) {
            Reject("token_killed", "bad dead token");
            continue;
        }
        Present(match_.Capture(*seat, *token));
    }
}

void OnLineGameManager::Oncomplete_turn(const json& data) {
    if (!ForThisTable("complete_turn", data)) return;
    const auto seat = JsonToInt(KeyOf(data, "player_position"));
    const auto rank = JsonToInt(KeyOf(data, "rank"));
    if (!seat || !rank || !ValidSeat(*seat) || *rank < 1 || *rank > 3) return Reject("complete_turn", "bad seat or rank");
    won_[*seat] = true;
    UIPlayer[*seat].ShowBadge(WinnerSprite[*rank - 1]);
    SetTimerText(*seat, "");
    if (UIPlayer[*seat].Dice) UIPlayer[*seat].Dice->SetActive(false);
    HideValuePanel();
}

void OnLineGameManager::Onend_game(const json& data) {
    Cue(&SoundManager::TimerSoundoff);
    if (!ForThisTable("end_game", data)) return;
    if (phase_ != Phase::Playing && phase_ != Phase::Waiting) return Reject("end_game", "no game to end");
    if (!KeyOf(data, "game_data").is_array()) return Reject("end_game", "game_data is not a list");
    gameRanks = OnlinePlayClasses::GameRanks::FromJson(data);
    StopTimer();
    for (PlayerUI& panel : UIPlayer) panel.ShowTimerLook(PlayerUI::TimerLook::Idle);
    phase_ = Phase::Over;
    StopMoveDecision();
    MakeAllInert();
    Routines().Start(Later(0.5, [this] { ShowResults(); }), this, "results");
}

void OnLineGameManager::ShowResults() {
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
    HideValuePanel();
    if (!ForThisTable("life_deduct", data)) return;
    const auto seat = JsonToInt(KeyOf(data, "position"));
    if (!seat || !ValidSeat(*seat)) return Reject("life_deduct", "bad position");
    lives_[*seat] = std::max(0, lives_[*seat] - 1);
    ShowLife(*seat);
    if (KeyOf(data, "moved") == json(false)) {
        DiceArray.clear();
        HideHistory(*seat);
        for (int k = 0; k < 4; ++k)
            if (Player* shown = cornerTokens[CornerOf(*seat)][k]) shown->DeActivetOfOther();
    }
}

void OnLineGameManager::OnTokenListReceived(const json& data) {
    if (!data.is_object() || !IsJoinSuccess) return Reject("tokenList", "not an object or not seated");
    const auto list = ReadTokenList(KeyOf(data, "tokens"));
    if (!list) return Reject("tokenList", "bad token list");
    for (const TokenData& entry : *list)
        for (int index : entry.tokenTiles)
            if (!ValidIndex(index)) return Reject("tokenList", "token index off the path");
    SetTokens(*list);
}

// ---- Timer ----

bool OnLineGameManager::TimerRunning() const { return Routines().IsRunning(timer_); }

void OnLineGameManager::StartTimer(int seat, double seconds) {
    Cue(&SoundManager::TimerSoundoff);
    Routines().Stop(timer_);
    timer_ = Routines().Start(Timer(seat, seconds), this, "turn timer");
}

void OnLineGameManager::StopTimer() {
    Routines().Stop(timer_);
    timer_ = {};
}

engine::Routine OnLineGameManager::Timer(int seat, double duration) {
    const int total = static_cast<int>(duration);
    PlayerUI& panel = UIPlayer[seat];
    engine::Text* text = panel.Timertext;
    if (text) text->SetActive(false);
    panel.ShowTimerLook(PlayerUI::TimerLook::Running);
    if (text) text->color = TimerColor;
    SetTimerText(seat, TwoDigits(total));
    if (turnTimer && panel.profileboard) turnTimer->StartAnimation(panel.profileboard);
    for (int i = 0; i <= total; ++i) {
        co_await engine::Seconds(1);
        if (text) text->SetActive(true);
        SetTimerText(seat, TwoDigits(total - i));
        if (i == total - 10) panel.ShowTimerLook(PlayerUI::TimerLook::Hurry);
        if (CurrentTurn == LOCALPLAYERID && seat == LOCALPLAYERID) {
            if (i == total - 10) Cue(&SoundManager::PlayBeQuick);
            if (i == total - 6) Cue(&SoundManager::TimerSoundOn);
        }
    }
    // The timeout, duration + 1 s after the start.
    if (CurrentTurn == LOCALPLAYERID && seat == LOCALPLAYERID) {
        if (lastMoveType == "MakeMove") {
            AutoTurnManager();
        } else if (lastMoveType == "DiceRoll") {
            diceClickable_ = false;
            if (UIPlayer[seat].Dice) {
                UIPlayer[seat].Dice->interactable = false;
                UIPlayer[seat].Dice->SetActive(false);
            }
            MakeInert(seat);
            HideAllHistory();
            DiceArray.clear();
        }
        // The phase is over: its value panel offers nothing any more.
        HideValuePanel();
    }
    if (text) text->color = PlayerUI::kTimedOutText;
    SetTimerText(seat, "00");
    co_await engine::Seconds(0.5);
    SetTimerText(seat, "");
    co_await engine::Seconds(0.5);
    if (text) text->SetActive(false);
    co_await engine::Seconds(9);
    MakeInert(seat);
}

void OnLineGameManager::AutoTurnManager() {
    StopMoveDecision();
    move_ = Routines().Start(AutoMove(), this, "automatic move");
}

engine::Routine OnLineGameManager::AutoMove() {
    const int me = LOCALPLAYERID;
    MakeInert(me);
    co_await engine::Seconds(0.05);
    const rules::AutoMovePlan plan = rules::PlanAutoMove(match_.Tokens(me), DiceArray);
    SkipTurn = true;
    if (plan.candidates.empty()) co_return;
    const int token = plan.candidates[std::uniform_int_distribution<std::size_t>(0, plan.candidates.size() - 1)(random_)];
    const int value = plan.value;
    if (plan.six && !CloseForMe(6)) co_return;
    // The value is checked for the chosen token: a six picked over the first value may not fit.
    if (!CanMove(me, token, value)) co_return;
    MakeInert(me);
    SendMove(token, value, [this, token, value] {
        ApplyMove(LOCALPLAYERID, token, value);
        RemoveDice(value);
        MakeInert(LOCALPLAYERID);
    });
    if (plan.six) ShowHistory(me);
}

}  // namespace tolvani
