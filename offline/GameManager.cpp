#include "offline/GameManager.h"

#include <cmath>

#include <algorithm>

#include "board/HintManager.h"
#include "engine/App.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "offline/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {

namespace {

constexpr int kTitleScene = 1;
constexpr int kTurnSeconds = 30;
constexpr int kHurryTick = 20;
constexpr int kTickingTick = 24;
constexpr int kRollFrames = 15;
constexpr float kStepRaise = 18;
constexpr double kStepTween = 0.1;
constexpr double kStepWait = 0.12;
constexpr double kEnterSlide = 1.0;
constexpr double kCaptureStep = 0.07;
// Lets a wait of one frame be scheduled like any other wait.
constexpr double kOneFrame = 1e-6;

std::mt19937_64& SharedDice() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace

void GameManager::SetDiceSeed(std::uint64_t seed) { SharedDice().seed(seed); }

GameManager::GameManager() : rng_(SharedDice()()) { playerscolors = DefaultPlayerColors(); }

GameManager::~GameManager() {
    if (Instance == this) Instance = nullptr;
}

void GameManager::OnEnable() { Instance = this; }

void GameManager::OnDisable() {
    if (Instance == this) Instance = nullptr;
}

// ---- Scheduling ----

double GameManager::NextWakeTime(double now) {
    const engine::RoutineRunner::Wake wake = Routines().NextWake();
    // A frame wait needs one more step of the scene, not the passing of a whole frame's time.
    if (wake.nextFrame) return now + kOneFrame;
    return std::isinf(wake.time) ? -1 : std::max(wake.time, now + kOneFrame);
}

engine::RoutineHandle GameManager::Run(engine::Routine routine, const char* name) {
    return Routines().Start(std::move(routine), this, name);
}

void GameManager::Cue(void (SoundManager::*cue)()) {
    if (SoundManager* sound = SoundManager::Instance()) (sound->*cue)();
}

// ---- Start ----

void GameManager::Start() {
    players_ = TitleScreenChoices::NoOfPlayer == 4 ? 4 : 2;
    mode_ = TitleScreenChoices::GameMode;
    Routines().Start(StartSequence(), &startOwner_, "start sequence");
}

engine::Routine GameManager::StartSequence() {
    LoadProfilePic(GameDefaults::PROFILEPIC(), UIPlayer[0].ProfilePic);
    SetPlayer();
    SetColors();
    SetMySeat();
    co_await engine::Seconds(0.2);
    for (int seat = 0; seat < 4; ++seat) {
        DeActivateSeat(seat);
        Game[seat].Life = 3;
    }
    for (int seat = 0; seat < 4; ++seat) {
        const bool plays = players_ == 4 || seat == 0 || seat == 2;
        Game[seat].ISAvailable = plays;
        if (plays) {
            UIPlayer[seat].SetLife(MAXLIFE);
        } else if (UIPlayer[seat].Parent) {
            UIPlayer[seat].Parent->SetActive(false);
        }
    }
    co_await engine::Seconds(2);
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    CurrentTurn = 2;
    co_await engine::Seconds(1);
    GetActiveTurn();
}

void GameManager::SetPlayer() {
    if (TitleScreenChoices::NoOfPlayer == 4) return;
    for (int seat : {1, 3})
        for (Player* token : Game[seat].Player)
            if (token) token->SetActive(false);
}

void GameManager::SetColors() {
    MYCOLORID = TitleScreenChoices::LocalColor;
    for (int turn = 0; turn < MYCOLORID && turn < 4; ++turn)
        std::rotate(playerscolors.begin(), playerscolors.begin() + 1, playerscolors.end());
    for (int seat = 0; seat < 4; ++seat) {
        const PlayerColor& colors = playerscolors[seat];
        for (engine::Image* image : playerImages[seat].image)
            if (image) image->sprite = colors.PlayerCoucki;
        PlayerUI& panel = UIPlayer[seat];
        if (panel.profileboard) panel.profileboard->sprite = colors.PlayerBoard;
        panel.DiceAni = colors.DiceAni;
        panel.DiceVal = colors.DiceVal;
        if (panel.DiceImage) {
            panel.DiceImage->sprite = colors.DiceDefault;
            panel.DiceImage->color = colors.DiceTint;
        }
        for (engine::Image* history : panel.imgDiceHistory)
            if (history) history->color = colors.DiceTint;
        panel.DefaultDiceSprite = colors.DiceDefault;
        if (panel.txtPlayerName) panel.txtPlayerName->color = colors.Playernamecolor;
    }
    if (!GameBoard) return;
    switch (MYCOLORID) {
        case 0: GameBoard->rotation = 180; break;
        case 1: GameBoard->rotation = 270; break;
        case 2: GameBoard->rotation = 0; break;
        case 3: GameBoard->rotation = 90; break;
        default: break;
    }
}

void GameManager::SetMySeat() {
    LOCALPLAYERID = 0;
    for (int seat = 0; seat < 4; ++seat) {
        for (Player* token : Game[seat].Player)
            if (token) token->PlayerID = seat;
        if (UIPlayer[seat].Timertext) UIPlayer[seat].Timertext->SetText(std::to_string(seat));
        if (engine::Button* dice = Game[seat].Dice) {
            dice->RemoveAllListeners();
            dice->AddListener([this, seat] { DiceThrow(seat + 1); });
        }
    }
}

void GameManager::LoadProfilePic(const std::string& address, engine::Image* picture) {
    // Pictures by address need the web client, which the offline board does without; an address
    // that names one of the game's own pictures is shown, anything else leaves the picture as it is.
    if (!picture || address.empty()) return;
    if (address.rfind("sprite:", 0) == 0) picture->sprite = address.substr(7);
}

// ---- Turn cycle ----

void GameManager::StopTurnTimer() {
    Routines().Stop(timerHandle_);
    timerHandle_ = {};
    Cue(&SoundManager::TimerSoundoff);
}

void GameManager::GetActiveTurn() {
    ClearHint();
    if (WinCheck()) {
        StopTurnTimer();
        return;
    }
    const int seat = NexTurn();
    ++turnSerial_;
    Routines().Stop(timerHandle_);
    Cue(&SoundManager::TimerSoundoff);
    timerHandle_ = Run(Timer(seat), "turn timer");
    for (int i = 0; i < 4; ++i) {
        engine::Button* dice = Game[i].Dice;
        if (!dice) continue;
        const bool plays = i == seat;
        dice->SetActive(plays);
        dice->interactable = plays;
        if (plays && UIPlayer[i].Timertext) UIPlayer[i].Timertext->SetText("30");
    }
    if (seat == LOCALPLAYERID) {
        Cue(&SoundManager::PlayYourTurn);
        if (GameDefaults::VIBRATION()) Application().Device().Vibrate();
    } else if (IsComputer(seat)) {
        Cue(&SoundManager::PlayOtherTurn);
        if (Game[seat].Dice) Game[seat].Dice->interactable = false;
        Run(AIDICEMove(seat), "computer roll");
    }
}

bool GameManager::IsComputer(int seat) const {
    if (ComputerSeats) return seat >= 0 && seat < 4 && (*ComputerSeats)[seat];
    return mode_ == GAMEMODE::AIMODE && seat != LOCALPLAYERID;
}

int GameManager::NexTurn() {
    switch (rules::ChooseTurn(DiceValue, SpecialMove)) {
        case rules::TurnChoice::RollAfterSix: return CurrentTurn;
        case rules::TurnChoice::BonusRoll:
            DiceArray.clear();
            DICECOUNTER = 0;
            --SpecialMove;
            return CurrentTurn;
        case rules::TurnChoice::Pass: break;
    }
    DiceArray.clear();
    DICECOUNTER = 0;
    for (int seat = 0; seat < 4; ++seat) HideHistory(seat);
    std::array<bool, 4> available{}, won{};
    for (int seat = 0; seat < 4; ++seat) {
        available[seat] = Game[seat].ISAvailable;
        won[seat] = Game[seat].ISWin;
    }
    CurrentTurn = rules::NextSeat(CurrentTurn, players_, available, won);
    return CurrentTurn;
}

engine::Routine GameManager::Timer(int seat) {
    if (turnTimer) turnTimer->StartAnimation(UIPlayer[seat].profileboard);
    int i = 0;
    co_await engine::Seconds(1);
    for (;;) {
        if (UIPlayer[seat].Timertext) UIPlayer[seat].Timertext->SetText(rules::TwoDigits(kTurnSeconds - i));
        if (i == kHurryTick) Cue(&SoundManager::PlayBeQuick);
        if (i == kTickingTick) Cue(&SoundManager::TimerSoundOn);
        if (++i > kTurnSeconds) break;
        co_await engine::Seconds(1);
    }
    TimeOut(seat);
}

void GameManager::DropOut(int seat) {
    GameElements& game = Game[seat];
    game.ISAvailable = false;
    for (Player* token : game.Player) {
        if (!token) continue;
        token->SetActive(false);
        if (token->Index >= 0 && token->Index < static_cast<int>(game.Way.size())) {
            GridElement* cell = game.Way[token->Index];
            cell->Remove(token);
            if (TopUI) token->SetParent(TopUI);
            if (setChild) setChild->SetGridChild(*cell);
        }
    }
    if (engine::Image* left = UIPlayer[seat].LeftImage) {
        left->sprite = LeftSprite;
        left->SetActive(true);
    }
}

void GameManager::LoseLifeOrDrop(int seat) {
    GameElements& game = Game[seat];
    if (game.Life <= 0) {
        DropOut(seat);
    } else {
        --game.Life;
        UIPlayer[seat].SetLife(game.Life);
    }
}

void GameManager::TimeOut(int seat) {
    if (matchOver_) return;
    LoseLifeOrDrop(seat);
    DiceArray.clear();
    SpecialMove = 0;
    DiceValue = 0;
    DeActivateSeat(CurrentTurn);
    HideValuePanel();
    GetActiveTurn();
}

void GameManager::Action_Skip() {
    Cue(&SoundManager::PlayTapSound);
    if (MoveInProgress || matchOver_ || !TurnStarted()) return;
    const int seat = CurrentTurn;
    DeActivateSeat(seat);
    LoseLifeOrDrop(seat);
    DiceArray.clear();
    SpecialMove = 0;
    DiceValue = 0;
    Routines().StopAll(this);
    RepairInterruptedEntries();
    HideValuePanel();
    GetActiveTurn();
}

void GameManager::RepairInterruptedEntries() {
    // An entry stopped half-way has put its token on cell 0's list without moving it there.
    for (GameElements& game : Game) {
        if (game.Way.empty()) continue;
        for (Player* token : game.Player) {
            if (!token || token->IsActive) continue;
            if (game.Way[0]->Remove(token)) token->SetMeAsStart();
        }
    }
}

void GameManager::Action_Open_Exit() {
    Cue(&SoundManager::PlayTapSound);
    const bool won = winLossScreen ? winLossScreen->WinShowing() : (WinLossScreen::Instance && WinLossScreen::Instance->WinShowing());
    if (infoTxt) infoTxt->SetText(won ? quitMessage : warningMessage);
    if (textHeader) textHeader->SetActive(!won);
    if (ExitUI) {
        ExitUI->SetActive(true);
        ExitUI->SetAsLastSibling();
    }
}

void GameManager::Action_Close_Exit() {
    Cue(&SoundManager::PlayTapSound);
    if (ExitUI) ExitUI->SetActive(false);
}

void GameManager::Action_Exit_Yes() {
    Cue(&SoundManager::PlayTapSound);
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
    Application().LoadScene(kTitleScene);
}

void GameManager::Action_Back() {
    Cue(&SoundManager::PlayTapSound);
    Application().LoadScene(kTitleScene);
}

void GameManager::Update(double) {
    if (Application().BackKeyUp()) Action_Open_Exit();
}

// ---- Dice ----

int GameManager::GiveDiceVal() {
    if (TestingDice) return ExpactedDice;
    if (!ScriptedDice.empty()) {
        const int value = ScriptedDice.front();
        ScriptedDice.pop_front();
        return value;
    }
    return std::uniform_int_distribution<int>(1, 6)(rng_);
}

void GameManager::DiceThrow(int n) {
    const int seat = n - 1;
    if (seat < 0 || seat > 3 || matchOver_) return;
    Run(DiceAction(seat, false), "roll");
}

int GameManager::GetSixOrOne() const { return rules::GetSixOrOne(DiceArray); }

engine::Routine GameManager::RollOnce(int seat, int serial, int& value) {
    GameElements& game = Game[seat];
    PlayerUI& panel = UIPlayer[seat];
    value = GiveDiceVal();
    DiceValue = value;
    DiceArray.push_back(value);
    if (game.Dice) Tweens().PunchScale(*game.Dice, {1, 1}, 0.75, 1, 1);
    Cue(&SoundManager::PlayDiceSound);
    for (int frame = 0; frame < kRollFrames; ++frame) {
        if (game.Dice) game.Dice->sprite = panel.DiceAni[std::uniform_int_distribution<int>(0, 5)(rng_)];
        co_await engine::Seconds(yieldDelay);
        if (Stale(serial)) co_return;
    }
    ShowRolled(seat, value);
}

engine::Routine GameManager::ForfeitThreeSixes(int seat, int serial) {
    co_await engine::Seconds(2);
    if (Stale(serial)) co_return;
    DiceArray.clear();
    DiceValue = 0;
    HideHistory(seat);
    GetActiveTurn();
}

void GameManager::ShowRolled(int seat, int value) {
    PlayerUI& panel = UIPlayer[seat];
    const std::string& face = panel.DiceVal[value - 1];
    if (Game[seat].Dice) Game[seat].Dice->sprite = face;
    if (DICECOUNTER >= 0 && DICECOUNTER < 3)
        if (engine::Image* history = panel.imgDiceHistory[DICECOUNTER]) {
            history->sprite = face;
            history->SetActive(true);
        }
    ++DICECOUNTER;
}

void GameManager::HideHistory(int seat) {
    for (engine::Image* history : UIPlayer[seat].imgDiceHistory)
        if (history) history->SetActive(false);
}

void GameManager::CloseReminingDice(int value, int seat) {
    if (seat < 0 || seat > 3) return;
    const std::string face = std::to_string(value);
    for (engine::Image* history : UIPlayer[seat].imgDiceHistory) {
        if (history && history->Active() && history->sprite == face) {
            history->SetActive(false);
            return;
        }
    }
}

void GameManager::DeActivateSeat(int seat) {
    for (Player* token : Game[seat].Player)
        if (token) token->DeActiveMe();
}

void GameManager::HideValuePanel() {
    for (engine::Button* button : dbuttons)
        if (button) button->SetActive(false);
    if (ValueSelectionPanel) ValueSelectionPanel->SetActive(false);
}

rules::SeatTokens GameManager::SeatState(int seat) const {
    rules::SeatTokens state;
    for (int k = 0; k < 4; ++k) {
        const Player* token = Game[seat].Player[k];
        if (!token) {
            state.finished[k] = true;
            continue;
        }
        state.index[k] = token->IsActive ? token->Index : -1;
        state.finished[k] = token->IsFinished;
    }
    return state;
}

engine::Routine GameManager::DiceAction(int seat, bool CheckAgain) {
    const int serial = turnSerial_;
    GameElements& game = Game[seat];
    if (!CheckAgain) {
        if (game.Dice) game.Dice->interactable = false;
        int value = 0;
        co_await RollOnce(seat, serial, value);
        if (Stale(serial)) co_return;
        if (value == 6 && (DICECOUNTER == 1 || DICECOUNTER == 2)) {
            GetActiveTurn();
            co_return;
        }
        if (game.Dice) game.Dice->interactable = false;
        if (DICECOUNTER == 3 && DiceArray.size() >= 3 && DiceArray[2] == 6) {
            co_await ForfeitThreeSixes(seat, serial);
            co_return;
        }
        DiceValue = 0;
    }

    // The move phase.
    DiceValue = 0;
    const rules::MovePhasePlan plan = rules::PlanMovePhase(SeatState(seat), DiceArray);
    switch (plan.step) {
        case rules::MovePhaseStep::PassTurn: GetActiveTurn(); break;
        case rules::MovePhaseStep::DropAfterWait:
            co_await engine::Seconds(1.5);
            if (Stale(serial)) co_return;
            GetActiveTurn();
            break;
        case rules::MovePhaseStep::MoveAlone:
            rules::RemoveFirst(DiceArray, plan.value);
            Run(MovePlayerAuto(plan.token, plan.value), "move");
            Cue(&SoundManager::PlayTokenTurn);
            break;
        case rules::MovePhaseStep::EnterFirst:
            rules::RemoveFirst(DiceArray, plan.value);
            Run(MovePlayerAuto(plan.token, plan.value), "move");
            DeActivateSeat(seat);
            CloseReminingDice(plan.value, seat);
            break;
        case rules::MovePhaseStep::Offer: {
            std::vector<int> starts;
            for (int k : plan.offered) {
                game.Player[k]->ActiveMe();
                starts.push_back(game.Player[k]->IsActive ? game.Player[k]->Index : -1);
            }
            if (plan.showHints) ShowHint(seat, starts, plan.value);
            Cue(&SoundManager::PlayTokenTurn);
            break;
        }
        case rules::MovePhaseStep::WalkOnly: {
            rules::RemoveFirst(DiceArray, plan.value);
            Player* token = game.Player[plan.token];
            if (!token->IsActive) {
                // A lone movable token at home enters; it cannot walk from off the path.
                Run(MovePlayerAuto(plan.token, plan.value), "move");
                break;
            }
            const int start = token->Index;
            token->Index = start + plan.value;
            co_await MovePlayer(token, seat, start, plan.value);
            break;
        }
    }
}

void GameManager::Action_MovePlayer(int k) {
    if (k < 0 || k > 3 || matchOver_) return;
    UIActivatedPlayer = k;
    const int seat = CurrentTurn;
    Player* token = Game[seat].Player[k];
    if (!token) return;
    if (DiceArray.size() >= 2) {
        if (token->IsActive || GetSixOrOne() == -1) {
            if (ValueSelectionPanel) ValueSelectionPanel->SetWorldPosition(token->WorldPosition() + engine::Vec2{0, valuePanelRaise});
            for (std::size_t i = 0; i < dbuttons.size(); ++i) {
                engine::Button* button = dbuttons[i];
                if (!button) continue;
                if (i >= DiceArray.size()) {
                    button->SetActive(false);
                    continue;
                }
                const int value = DiceArray[i];
                button->SetActive(true);
                if (auto* label = button->FindAs<engine::Text>("Label")) label->SetText(std::to_string(value));
                button->interactable = token->IsWalk(value);
                button->RemoveAllListeners();
                button->AddListener([this, value] { Action_DButton_Move(value); });
            }
            Run(OpenPanelNextFrame(), "value panel");
            if (ValueSelectionPanel) {
                ValueSelectionPanel->SetActive(true);
                ValueSelectionPanel->SetAsLastSibling();
            }
        } else {
            Action_DButton_Move(GetSixOrOne());
        }
        return;
    }
    if (DiceArray.size() == 1) {
        DeActivateSeat(seat);
        for (engine::Button* button : dbuttons)
            if (button) button->SetActive(false);
        const int value = DiceArray.front();
        DiceArray.erase(DiceArray.begin());
        Run(MovePlayerAuto(k, value), "move");
        CloseReminingDice(value, seat);
    }
}

engine::Routine GameManager::OpenPanelNextFrame() {
    co_await engine::NextFrame{};
    AdjustValueContainerPopup();
}

void GameManager::Action_DButton_Move(int value) {
    // A panel left from a turn that has ended offers values that are no longer queued.
    if (matchOver_ || !rules::RemoveFirst(DiceArray, value)) return;
    const int seat = CurrentTurn;
    HideValuePanel();
    DeActivateSeat(seat);
    Run(MovePlayerAuto(UIActivatedPlayer, value), "move");
    CloseReminingDice(value, seat);
}

void GameManager::AdjustValueContainerPopup() {
    if (!valueSelectionContainer) return;
    valueSelectionContainer->localPosition = {0, 30};
    if (leftHandle) {
        const float x = leftHandle->WorldPosition().x;
        if (x < minScreenX) valueSelectionContainer->localPosition.x += minScreenX - x;
    }
    if (rightHandle) {
        const float x = rightHandle->WorldPosition().x;
        if (x > maxScreenX) valueSelectionContainer->localPosition.x -= x - maxScreenX;
    }
}

// ---- Moves ----

engine::Routine GameManager::Enter(Player* token, int seat) {
    GridElement* start = Game[seat].Way[0];
    start->Players.push_back(token);
    Tweens().Move(*token, start->WorldPosition(), kEnterSlide);
    co_await engine::Seconds(kEnterSlide);
    Tweens().KillAll(token);
    token->SetParent(start);
    if (setChild) setChild->SetGridChild(*start);
    token->IsActive = true;
    token->Index = 0;
    ++movesMade_;
    co_await engine::Seconds(0.1);
}

engine::Routine GameManager::MovePlayerAuto(int k, int value) {
    const int serial = turnSerial_;
    const int seat = CurrentTurn;
    Player* token = Game[seat].Player[k];
    if (!token->IsActive && token->IsWalk(value)) {
        co_await Enter(token, seat);
        if (Stale(serial)) co_return;
        if (SeatState(seat).AnyMove(DiceArray)) {
            Run(DiceAction(seat, true), "move phase");
        } else {
            GetActiveTurn();
        }
        co_await engine::Seconds(1);
    } else if (token->IsActive) {
        const int start = token->Index;
        token->Index = start + value;
        co_await MovePlayer(token, seat, start, value);
        co_await engine::Seconds(1);
    } else {
        co_await engine::Seconds(1);
    }
}

engine::Routine GameManager::Walk(Player* token, int seat, int start, int value, bool computer, int serial) {
    MoveInProgress = true;
    const int end = start + value;
    const std::vector<GridElement*>& way = Game[seat].Way;
    if (setChild && TopUI) setChild->Lift(*token, *way[start], *TopUI);
    for (int i = start; i <= end; ++i) {
        Tweens().LocalMove(*token, way[i]->localPosition + engine::Vec2{0, kStepRaise}, kStepTween);
        if (i != end) Cue(&SoundManager::PlayPlayerMove);
        co_await engine::Seconds(kStepWait);
    }
    co_await engine::NextFrame{};
    ++movesMade_;
    if (!Game[seat].ISAvailable) {
        // The seat dropped out while its token walked: the token stays off the board.
        MoveInProgress = false;
        co_return;
    }
    GridElement* cell = way[end];
    if (setChild) setChild->SetDown(*token, *cell);
    const bool earnsBonus = !Stale(serial);
    if (!cell->CheckPoint && cell->Players.size() >= 2) {
        const int victim = RemoveIndex(*cell, seat);
        if (victim >= 0) {
            if (computer) Cue(&SoundManager::PlayOhNo);
            co_await Capture(cell->Players[victim], cell, earnsBonus);
        }
    }
    if (token->Index == rules::kFinishIndex) {
        if (auto* particle = UIPlayer[seat].HomeParticle) {
            particle->Burst(40);
            particle->Play();
        }
        token->IsFinished = true;
        if (earnsBonus) ++SpecialMove;
        Cue(&SoundManager::PlayHome);
        co_await engine::Seconds(1);
        Cue(&SoundManager::Play6Dice1);
        if (auto* particle = UIPlayer[seat].HomeParticle) particle->Stop();
    }
    MoveInProgress = false;
}

engine::Routine GameManager::Capture(Player* victim, GridElement* cell, bool earnsBonus) {
    Cue(&SoundManager::PlayPlayerKill);
    cell->Remove(victim);
    if (TopUI) {
        const engine::Vec2 onScreen = victim->WorldPosition();
        victim->SetParent(TopUI);
        victim->SetWorldPosition(onScreen);
    }
    if (setChild) {
        setChild->SetGridChild(*cell);
        if (!setChild->OnePlayer.empty()) victim->size = setChild->OnePlayer.front().size;
    }
    const std::vector<GridElement*>& way = Game[victim->PlayerID].Way;
    for (int index = victim->Index; index >= 0; --index) {
        if (index < static_cast<int>(way.size())) victim->localPosition = way[index]->localPosition;
        co_await engine::Seconds(kCaptureStep);
    }
    co_await engine::Seconds(0.2);
    victim->SendHome();
    if (earnsBonus) ++SpecialMove;
}

engine::Routine GameManager::MovePlayer(Player* token, int seat, int start, int value) {
    const int serial = turnSerial_;
    co_await Walk(token, seat, start, value, false, serial);
    co_await engine::Seconds(0.25);
    if (WinCheck()) {
        StopTurnTimer();
        co_return;
    }
    if (Stale(serial)) co_return;
    if (SeatState(seat).AnyMove(DiceArray)) {
        Run(DiceAction(seat, true), "move phase");
    } else {
        GetActiveTurn();
    }
}

int GameManager::RemoveIndex(const GridElement& cell, int seat) const {
    const std::vector<int> seats = cell.Seats();
    return rules::VictimPosition(seats, seat);
}

bool GameManager::IsCanKill(int seat, const GridElement& cell) const {
    const std::vector<int> seats = cell.Seats();
    return rules::KillPossible(cell.CheckPoint, seats, seat);
}

// ---- Win check ----

int GameManager::LeftCount() const {
    std::array<bool, 4> available{}, won{};
    for (int seat = 0; seat < 4; ++seat) {
        available[seat] = Game[seat].ISAvailable;
        won[seat] = Game[seat].ISWin;
    }
    return rules::LeftCount(players_, available, won);
}

bool GameManager::WinCheck() {
    if (matchOver_) return true;
    std::array<int, 4> onFinish{};
    std::array<bool, 4> available{}, won{};
    for (int seat = 0; seat < 4; ++seat) {
        const GameElements& game = Game[seat];
        onFinish[seat] = game.Way.size() > rules::kFinishIndex ? static_cast<int>(game.Way[rules::kFinishIndex]->Players.size()) : 0;
        available[seat] = game.ISAvailable;
        won[seat] = game.ISWin;
    }
    std::vector<rules::Declared> declared;
    const bool over = rules::WinCheck(players_, onFinish, won, available, Winner, &declared);
    for (int seat = 0; seat < 4; ++seat) Game[seat].ISWin = won[seat];
    for (const rules::Declared& each : declared) {
        engine::Image* badge = UIPlayer[each.seat].LeftImage;
        if (!badge) continue;
        if (each.place < static_cast<int>(WinnerSprite.size())) badge->sprite = WinnerSprite[each.place];
        badge->scale = {1, 1};
        badge->SetActive(true);
    }
    if (!over) return false;
    matchOver_ = true;
    HideValuePanel();
    for (int seat = 0; seat < 4; ++seat) {
        DeActivateSeat(seat);
        if (Game[seat].Dice) Game[seat].Dice->interactable = false;
    }
    WinLossScreen* screen = winLossScreen ? winLossScreen : WinLossScreen::Instance;
    if (screen) screen->ShowLocalWinnerLosser(Winner, LOCALPLAYERID, UIPlayer, 2);
    return true;
}

// ---- Computer ----

engine::Routine GameManager::AIDICEMove(int seat) {
    const int serial = turnSerial_;
    co_await engine::Seconds(2);
    if (Stale(serial)) co_return;
    DiceArray.clear();
    DiceValue = 0;
    DICECOUNTER = 0;
    co_await engine::Seconds(0.5);
    if (Stale(serial)) co_return;
    for (;;) {
        int value = 0;
        co_await RollOnce(seat, serial, value);
        if (Stale(serial)) co_return;
        if (DICECOUNTER == 3) {
            if (value == 6) {
                Cue(&SoundManager::PlayYouMissIt);
                co_await ForfeitThreeSixes(seat, serial);
                co_return;
            }
            break;
        }
        if (value != 6) break;
        if (DICECOUNTER == 2) Cue(&SoundManager::Play6Dice1);
        co_await engine::Seconds(0.5);
        if (Stale(serial)) co_return;
    }
    DiceValue = 0;
    co_await engine::Seconds(2);
    if (Stale(serial)) co_return;
    co_await AITAKETURN(seat);
}

engine::Routine GameManager::AITAKETURN(int seat) {
    const int serial = turnSerial_;
    for (;;) {
        const std::vector<GridElement*>& way = Game[seat].Way;
        const rules::AIMove move = rules::ChooseAIMove(SeatState(seat), DiceArray, [&](int landing) {
            return IsCanKill(seat, *way[landing]);
        });
        if (move.kind == rules::AIMoveKind::None) {
            DiceArray.clear();
            GetActiveTurn();
            co_return;
        }
        CloseReminingDice(move.value, seat);
        rules::RemoveFirst(DiceArray, move.value);
        if (move.kind != rules::AIMoveKind::Drop) co_await AIMovePlayer(move.token, move.value);
        if (WinCheck()) {
            StopTurnTimer();
            co_return;
        }
        if (Stale(serial)) co_return;
        if (!DiceArray.empty() && SeatState(seat).AnyMove(DiceArray)) continue;
        DiceArray.clear();
        GetActiveTurn();
        co_return;
    }
}

engine::Routine GameManager::AIMovePlayer(int k, int value) {
    const int serial = turnSerial_;
    const int seat = CurrentTurn;
    Player* token = Game[seat].Player[k];
    if (!token->IsActive) {
        if (token->IsWalk(value)) co_await Enter(token, seat);
        co_return;
    }
    const int start = token->Index;
    token->Index = start + value;
    co_await Walk(token, seat, start, value, true, serial);
}

// ---- Hints ----

void GameManager::ClearHint() {
    if (HintManager::Instance) HintManager::Instance->ClearHint();
}

void GameManager::ShowHint(int id, const std::vector<int>& Startpos, int DiceTotal) {
    if (HintManager::Instance && id >= 0 && id < 4) HintManager::Instance->ShowHint(Game[id].Way, Startpos, DiceTotal);
}

}  // namespace tolvani
