/*
 * Plays an offline board game for up to four seats: match_ holds the rules and the state, and the
 * coroutines here add the waits, sounds, token walks and panels. GetActiveTurn opens a turn,
 * starts its countdown and, for a computer seat, its roll; a person's roll arrives through
 * DiceThrow and the choice of token through Action_MovePlayer. After a move, ContinueTurn decides
 * between another move, the next turn and the results. Routines take the turn serial before they
 * wait and test it with Stale afterwards, so one overtaken by a time-out or a skip leaves the new
 * turn alone.
 */
#include "offline/GameManager.h"

#include <cmath>

#include <algorithm>

#include "board/BoardView.h"
#include "board/HintManager.h"
#include "board/TweenScope.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "board/WinLossScreen.h"
#include "services/GameDefaults.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"
#include "ui/PictureLoader.h"

namespace tolvani {

namespace {

constexpr int kTitleScene = 1;
constexpr int kTurnSeconds = 30;
// Ticks count up while the display counts down: at tick 20 the panel shows 10, and at tick 24 it
// shows 06.
constexpr int kHurryTick = 20;
constexpr int kTickingTick = 24;
constexpr int kRollFrames = PlayerUI::kRollFrames;
constexpr double kPunchSeconds = 0.75;

// Lets a wait of one frame be scheduled like any other wait.
constexpr double kOneFrame = 1e-6;

// One engine for the whole process, seeded once; each GameManager draws its own seeds from it.
std::mt19937_64& SharedDice() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace

// Reaches only managers constructed afterwards, because the constructor draws its seeds once and
// then uses its own generators.
void GameManager::SetDiceSeed(std::uint64_t seed) { SharedDice().seed(seed); }

// Results and rolling pictures have separate generators, so the number of pictures shown does not
// shift the sequence of dice values.
GameManager::GameManager() : rng_(SharedDice()()), faces_(SharedDice()()) {
    playerscolors = DefaultPlayerColors();
    match_.SetDiceSource([this] { return GiveDiceVal(); });
    walker_.onStep = [this] { Cue(&SoundManager::PlayPlayerMove); };
}

GameManager::~GameManager() {
    // Another manager may have enabled itself since; its Instance must not be cleared by this one
    // going away.
    if (Instance == this) Instance = nullptr;
}

void GameManager::OnEnable() { Instance = this; }

void GameManager::OnDisable() {
    if (Instance == this) Instance = nullptr;
}

// ---- Scheduling ----

void GameManager::SetUnseen(bool unseen) {
    unseen_ = unseen;
    Tweens().CompleteAtCreation(unseen);
    if (turnTimer) turnTimer->pulse = !unseen;
}

double GameManager::NextWakeTime(double now) {
    const engine::RoutineRunner::Wake wake = Routines().NextWake();
    // A frame wait needs one more step of the scene, not the passing of a whole frame's time.
    if (wake.nextFrame) return now + kOneFrame;
    // An infinite time means that no routine is waiting, reported as -1. A wake time already past
    // is moved to just after now, so the caller is given a moment that lies ahead.
    return std::isinf(wake.time) ? -1 : std::max(wake.time, now + kOneFrame);
}

// The owner given here is what Action_Skip stops with StopAll(this), so a routine started through
// Run ends with the skipped turn, the turn timer included.
engine::RoutineHandle GameManager::Run(engine::Routine routine, const char* name) {
    return Routines().Start(std::move(routine), this, name);
}

void GameManager::Cue(void (SoundManager::*cue)()) {
    if (SoundManager* sound = SoundManager::Instance()) (sound->*cue)();
}

// ---- Start ----

void GameManager::Start() {
    // Any player count other than 4 is played as 2.
    match_.Reset(TitleScreenChoices::NoOfPlayer == 4 ? 4 : 2);
    mode_ = TitleScreenChoices::GameMode;
    // Has an owner of its own, so StopAll(this) does not reach it.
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
        Game[seat].Life = match_.Life(seat);
    }
    // Seats in the game begin with a full row of lives on their panels; the panels of the others
    // are hidden altogether.
    for (int seat = 0; seat < 4; ++seat) {
        const bool plays = match_.Available(seat);
        Game[seat].ISAvailable = plays;
        if (plays) {
            UIPlayer[seat].SetLife(MAXLIFE);
        } else if (UIPlayer[seat].Parent) {
            UIPlayer[seat].Parent->SetActive(false);
        }
    }
    co_await engine::Seconds(2);
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
    // The model begins its cycle from seat 2 (Match::Reset).
    co_await engine::Seconds(1);
    GetActiveTurn();
}

void GameManager::SetPlayer() {
    if (TitleScreenChoices::NoOfPlayer == 4) return;
    // With two players the seats in use are 0 and 2, so the tokens of 1 and 3 are put away.
    for (int seat : {1, 3})
        for (Player* token : Game[seat].Player)
            if (token) token->SetActive(false);
}

void GameManager::SetColors() {
    MYCOLORID = TitleScreenChoices::LocalColor;
    // Each step turns the colours one place to the left, so seat 0 ends up with the chosen one:
    // for 1, the order 0 1 2 3 becomes 1 2 3 0. The member itself is turned, so a second call
    // would turn it further.
    for (int turn = 0; turn < MYCOLORID && turn < 4; ++turn)
        std::rotate(playerscolors.begin(), playerscolors.begin() + 1, playerscolors.end());
    for (int seat = 0; seat < 4; ++seat) {
        const PlayerColor& colors = playerscolors[seat];
        for (engine::Image* image : playerImages[seat].image)
            if (image) image->sprite = colors.PlayerCoucki;
        UIPlayer[seat].SetColors(colors);
    }
    if (!GameBoard) return;
    // The board turns a quarter for each step of the colours, starting from 180 degrees: 180, 270,
    // 0, 90.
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
        // Capture finds a token's path through PlayerID, so it has to match the token's place in
        // Game.
        for (Player* token : Game[seat].Player)
            if (token) token->PlayerID = seat;
        if (UIPlayer[seat].Timertext) UIPlayer[seat].Timertext->SetText(std::to_string(seat));
        if (engine::Button* dice = Game[seat].Dice) {
            // Old listeners go first, or a second call would make one press roll twice. DiceThrow
            // counts seats from 1, hence the added one.
            dice->RemoveAllListeners();
            dice->AddListener([this, seat] { DiceThrow(seat + 1); });
        }
    }
}

void GameManager::LoadProfilePic(const std::string& address, engine::Image* picture) {
    // An address that names one of the game's own pictures is shown at once; any other is
    // downloaded, and a failed download leaves the picture as it is.
    if (!picture || address.empty()) return;
    if (address.rfind("sprite:", 0) == 0) {
        // Seven is the length of "sprite:", so "sprite:cat" shows the picture "cat".
        picture->sprite = address.substr(7);
        return;
    }
    // The picture is passed as a weak reference because it may be gone by the time the download
    // ends.
    ui::LoadPicture(Application(), address, {engine::Weak<engine::Image>(picture)});
}

// ---- Turn cycle ----

void GameManager::StopTurnTimer() {
    Routines().Stop(timerHandle_);
    timerHandle_ = {};
    Cue(&SoundManager::TimerSoundoff);
}

// Opens the next turn: the model picks the seat, the old countdown gives way to a new one, and
// only the seat's own dice can be seen and pressed. A computer seat also gets its roll routine. It
// is called at the end of a turn and again when a person has earned another roll, which therefore
// gets a full countdown.
void GameManager::GetActiveTurn() {
    ClearHint();
    const int seat = NexTurn();
    if (seat < 0) return;
    // After a time-out this handle belongs to the very routine that is calling, since Timer ends
    // by way of TimeOut.
    Routines().Stop(timerHandle_);
    Cue(&SoundManager::TimerSoundoff);
    timerHandle_ = Run(Timer(seat), "turn timer");
    for (int i = 0; i < 4; ++i) {
        engine::Button* dice = Game[i].Dice;
        if (!dice) continue;
        const bool plays = i == seat;
        dice->SetActive(plays);
        dice->interactable = plays;
        // Timer writes its first number only after a second, so the full time is put up here.
        if (plays && UIPlayer[i].Timertext) UIPlayer[i].Timertext->SetText("30");
    }
    for (int i = 0; i < 4; ++i) UIPlayer[i].ShowTimerLook(i == seat ? PlayerUI::TimerLook::Running : PlayerUI::TimerLook::Idle);
    if (seat == LOCALPLAYERID) {
        Cue(&SoundManager::PlayYourTurn);
        if (GameDefaults::VIBRATION()) Application().Device().Vibrate();
    } else if (IsComputer(seat)) {
        Cue(&SoundManager::PlayOtherTurn);
        // The loop above has just made these dice pressable; a person must not roll for the
        // computer.
        if (Game[seat].Dice) Game[seat].Dice->interactable = false;
        Run(AIDICEMove(seat), "computer roll");
    }
}

int GameManager::NexTurn() {
    // Starting a turn can itself end the match. The events are then shown and -1 tells
    // GetActiveTurn to start nothing.
    const MatchEvents events = match_.BeginTurn();
    if (match_.Over()) {
        Present(events);
        return -1;
    }
    // A new seat starts from clean dice; a roll after a six or a bonus roll keeps the faces shown
    // until the new roll overwrites them.
    if (!events.empty() && events.back().reason == MatchEvent::Reason::Passed)
        for (int seat = 0; seat < 4; ++seat) HideHistory(seat);
    return CurrentTurn;
}

bool GameManager::IsComputer(int seat) const {
    // An explicit list of computer seats overrides the game mode; without one, each seat but the
    // local one is a computer's in AIMODE.
    if (ComputerSeats) return seat >= 0 && seat < 4 && (*ComputerSeats)[seat];
    return mode_ == GAMEMODE::AIMODE && seat != LOCALPLAYERID;
}

engine::Routine GameManager::Timer(int seat) {
    if (turnTimer) turnTimer->StartAnimation(UIPlayer[seat].profileboard);
    int i = 0;
    // Tick 0 comes one second after the turn starts, so tick 30, and with it the time-out, comes
    // after 31 seconds.
    co_await engine::Seconds(1);
    for (;;) {
        if (UIPlayer[seat].Timertext) UIPlayer[seat].Timertext->SetText(rules::TwoDigits(kTurnSeconds - i));
        if (i == kHurryTick) {
            Cue(&SoundManager::PlayBeQuick);
            UIPlayer[seat].ShowTimerLook(PlayerUI::TimerLook::Hurry);
        }
        if (i == kTickingTick) Cue(&SoundManager::TimerSoundOn);
        if (i >= kTurnSeconds) break;
        // Unseen, the count only needs to stop at the ticks that do something.
        const int next = !unseen_ ? i + 1 : i < kHurryTick ? kHurryTick : i < kTickingTick ? kTickingTick : kTurnSeconds;
        co_await engine::Seconds(next - i);
        i = next;
    }
    TimeOut(seat);
}

// Turns the model's events into lives, badges and the result screen. Walks, captures and finishes
// fall to the default branch, because Walk plays those itself with their waits.
void GameManager::Present(MatchEvents events) {
    for (const MatchEvent& event : events) {
        switch (event.kind) {
            case MatchEvent::Kind::LifeLost:
                Game[event.seat].Life = event.value;
                UIPlayer[event.seat].SetLife(event.value);
                break;
            case MatchEvent::Kind::DroppedOut: ShowDropOut(event.seat); break;
            case MatchEvent::Kind::Won: {
                Game[event.seat].ISWin = true;
                // The value picks the badge by its place in WinnerSprite; a place without a
                // picture still counts as a win but shows none.
                if (event.value >= 0 && event.value < static_cast<int>(WinnerSprite.size()))
                    UIPlayer[event.seat].ShowBadge(WinnerSprite[event.value]);
                break;
            }
            case MatchEvent::Kind::MatchOver: ShowMatchEnd(); break;
            default: break;
        }
    }
}

void GameManager::ShowDropOut(int seat) {
    GameElements& game = Game[seat];
    game.ISAvailable = false;
    for (Player* token : game.Player) {
        if (!token) continue;
        token->SetActive(false);
        for (GridElement* cell : game.Way) {
            // A token lies in one cell at most, so the search ends at the first that gives it up.
            // That cell is then laid out again for the tokens that remain.
            if (!cell->Remove(token)) continue;
            if (TopUI) token->SetParent(TopUI);
            if (setChild) setChild->SetGridChild(*cell);
            break;
        }
    }
    UIPlayer[seat].ShowBadge(LeftSprite);
}

void GameManager::ShowMatchEnd() {
    // Reached from Present, ContinueTurn and WinCheck, sometimes for the same ending; the flag
    // lets the results appear once.
    if (matchOver_) return;
    matchOver_ = true;
    StopTurnTimer();
    for (PlayerUI& panel : UIPlayer) panel.ShowTimerLook(PlayerUI::TimerLook::Idle);
    HideValuePanel();
    for (int seat = 0; seat < 4; ++seat) {
        DeActivateSeat(seat);
        if (Game[seat].Dice) Game[seat].Dice->interactable = false;
    }
    // The screen set on this object comes before the shared instance.
    WinLossScreen* screen = winLossScreen ? winLossScreen : WinLossScreen::Instance;
    if (screen) screen->ShowLocalWinnerLosser(Winner, LOCALPLAYERID, UIPlayer, 2);
}

void GameManager::TimeOut(int seat) {
    // A walk that ended the match shows the results when it lands.
    if (matchOver_ || match_.Over()) return;
    Present(match_.TimeOut(seat));
    // CurrentTurn is still the seat that ran out of time here; GetActiveTurn moves on from it, so
    // the tokens must be switched off first.
    DeActivateSeat(CurrentTurn);
    HideValuePanel();
    GetActiveTurn();
}

void GameManager::Action_Skip() {
    Cue(&SoundManager::PlayTapSound);
    // Walk sets MoveInProgress, so a walk cannot be skipped. A slide into the board does not set
    // it and can be cut short, which is why the board is put right below.
    if (MoveInProgress || matchOver_ || match_.Over() || !TurnStarted()) return;
    DeActivateSeat(CurrentTurn);
    // This ends the countdown along with any roll or move; GetActiveTurn starts a new one.
    Routines().StopAll(this);
    // The stopped sequences may have left a token half-way into the board.
    ShowBoard();
    Present(match_.Skip());
    HideValuePanel();
    GetActiveTurn();
}

// Returns true only when this same turn has another move to make. Otherwise it has already shown
// the results or opened the next turn, or the turn was overtaken, and the caller must simply
// return.
bool GameManager::ContinueTurn(int serial) {
    // Tested before the serial: a match that ended must show its results even if the turn has
    // changed meanwhile.
    if (match_.Over()) {
        ShowMatchEnd();
        return false;
    }
    if (Stale(serial)) return false;
    if (match_.CanMoveAgain()) return true;
    GetActiveTurn();
    return false;
}

// Makes the screen agree with the model. A token already where the model has it is left alone; any
// other has its tweens stopped, leaves the cell that lists it and is set down in the right cell or
// sent home.
void GameManager::ShowBoard() {
    for (int seat = 0; seat < 4; ++seat) {
        if (!match_.Available(seat)) continue;
        GameElements& game = Game[seat];
        for (int k = 0; k < 4; ++k) {
            Player* token = game.Player[k];
            if (!token) continue;
            const int index = match_.Index(seat, k);
            // An index below 0 is a token at home, which has no cell; null then stands for home in
            // the tests below.
            GridElement* want = index >= 0 && index < static_cast<int>(game.Way.size()) ? game.Way[index] : nullptr;
            GridElement* listed = nullptr;
            for (GridElement* cell : game.Way)
                if (std::find(cell->Players.begin(), cell->Players.end(), token) != cell->Players.end()) listed = cell;
            // On the board, the cell must both list the token and be its parent, since a slide cut
            // short can leave the two apart. At home, no cell may list it and it must be inactive.
            const bool placed = want ? listed == want && token->Element::Parent() == want : !listed && !token->IsActive;
            if (placed) continue;
            // A slide still running would carry the token away again after it is set down.
            Tweens().KillAll(token);
            if (listed) {
                listed->Remove(token);
                if (setChild) setChild->SetGridChild(*listed);
            }
            if (!want) {
                token->SendHome();
                continue;
            }
            token->IsActive = true;
            token->Index = index;
            token->IsFinished = match_.Finished(seat, k);
            if (setChild) setChild->SetDown(*token, *want);
        }
    }
}

void GameManager::Action_Open_Exit() {
    Cue(&SoundManager::PlayTapSound);
    // Once a win is showing, leaving costs nothing, so the plain question replaces the warning and
    // the header is hidden.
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
    // A forced value comes first, then an outside source, and only then the manager's own
    // generator. match_ draws its dice through this method, so all rolls follow that order.
    if (TestingDice) return ExpactedDice;
    if (diceSource_) return diceSource_();
    return std::uniform_int_distribution<int>(1, 6)(rng_);
}

void GameManager::DiceThrow(int n) {
    const int seat = n - 1;
    // The press counts only for the seat whose turn it is: n = 3 is seat 2 and does nothing while
    // CurrentTurn is 0.
    if (seat != CurrentTurn || matchOver_ || match_.Over()) return;
    Run(DiceAction(seat, false), "roll");
}

int GameManager::GetSixOrOne() const { return rules::GetSixOrOne(DiceArray); }

// The model decides the value before the dice start to spin; the animation only delays showing it.
// `result` refers to a variable of the calling routine, which stays suspended until this one ends.
engine::Routine GameManager::RollOnce(int seat, int serial, RollResult& result) {
    GameElements& game = Game[seat];
    PlayerUI& panel = UIPlayer[seat];
    result = match_.Roll();
    if (result.outcome == RollOutcome::Refused) co_return;
    Cue(&SoundManager::PlayDiceSound);
    // The rolling pictures change every `yieldDelay` under one tween, so the roll is a single wait.
    TweenScope faces(Tweens());
    // Unseen, the spinning is left out but the wait below stays, so the turn takes the same time.
    if (game.Dice && !unseen_)
        faces.handle = panel.StartRoll(Tweens(), kPunchSeconds, yieldDelay,
                                       [this] { return std::uniform_int_distribution<int>(0, 5)(faces_); });
    co_await engine::Seconds(kRollFrames * yieldDelay);
    if (Stale(serial)) co_return;
    // The spinning ends before the rolled face is shown, or its next picture could cover the
    // result.
    faces.Kill();
    ShowRolled(seat, result.value);
}

engine::Routine GameManager::RollAndSettle(int seat, int serial, RollResult& roll, Mover mover, bool& ended) {
    // Set first so that each early return tells the caller to stop; only a roll that leaves the
    // turn running clears it, on the last line.
    ended = true;
    co_await RollOnce(seat, serial, roll);
    if (Stale(serial)) co_return;
    if (roll.outcome == RollOutcome::Refused) {
        RefusedRoll(roll.value);
        co_return;
    }
    if (roll.outcome == RollOutcome::ThreeSixes) {
        if (mover == Mover::Computer) Cue(&SoundManager::PlayYouMissIt);
        if (Game[seat].Dice) Game[seat].Dice->interactable = false;
        co_await ForfeitThreeSixes(seat, serial);
        co_return;
    }
    ended = false;
}

void GameManager::RefusedRoll(int value) {
    // Only a forced value (TestingDice) can be out of range; the turn goes on without it.
    engine::Log::Error("offline board: dice value " + std::to_string(value) + " refused; the turn passes");
    GetActiveTurn();
}

engine::Routine GameManager::ForfeitThreeSixes(int seat, int serial) {
    co_await engine::Seconds(2);
    // If the countdown ran out during these two seconds, the turn has already passed and there is
    // nothing left to forfeit.
    if (Stale(serial)) co_return;
    Present(match_.Forfeit());
    HideHistory(seat);
    GetActiveTurn();
}

void GameManager::ShowRolled(int seat, int value) {
    PlayerUI& panel = UIPlayer[seat];
    panel.ShowDiceFace(value);
    // The history slots count from 0, so with DICECOUNTER at 1 the face goes into slot 0.
    panel.ShowHistoryFace(DICECOUNTER - 1, value);
}

void GameManager::HideHistory(int seat) {
    UIPlayer[seat].HideHistory();
}

// Hides one image for one value used. After two sixes, playing the first hides a single six and
// the other stays visible, because the search stops at the first visible match.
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

engine::Routine GameManager::DiceAction(int seat, bool CheckAgain) {
    const int serial = match_.TurnSerial();
    GameElements& game = Game[seat];
    if (!CheckAgain) {
        if (game.Dice) game.Dice->interactable = false;
        RollResult roll;
        bool ended = false;
        co_await RollAndSettle(seat, serial, roll, Mover::Person, ended);
        if (ended) co_return;
        // A person's extra roll goes through GetActiveTurn, which makes the dice pressable again
        // and restarts the countdown. The computer rolls again inside its own loop instead.
        if (roll.outcome == RollOutcome::RollAgain) {
            GetActiveTurn();
            co_return;
        }
        if (game.Dice) game.Dice->interactable = false;
    }
    co_await MovePhase(seat, serial);
}

// Plays the queued values as far as no choice is needed, asking the model for a new plan after
// each move. At a choice it marks the tokens and returns: no routine waits for the person, and the
// turn goes on with Action_MovePlayer or ends with the countdown.
engine::Routine GameManager::MovePhase(int seat, int serial) {
    for (;;) {
        const rules::MovePhasePlan plan = match_.PlanMoves();
        switch (plan.step) {
            case rules::MovePhaseStep::PassTurn: GetActiveTurn(); co_return;
            case rules::MovePhaseStep::DropAfterWait:
                co_await engine::Seconds(1.5);
                // The countdown also runs during this wait; without the test, the turn that
                // followed a time-out would be passed on as well.
                if (Stale(serial)) co_return;
                GetActiveTurn();
                co_return;
            case rules::MovePhaseStep::MoveAlone:
                // The value's history image stays: nobody chose it.
                match_.UseValue(plan.value);
                Cue(&SoundManager::PlayTokenTurn);
                co_await PlayMove(seat, plan.token, plan.value, Mover::Person);
                break;
            case rules::MovePhaseStep::EnterFirst:
                // The value leaves the queue before the token moves, so the next plan cannot count
                // it again.
                match_.UseValue(plan.value);
                DeActivateSeat(seat);
                CloseReminingDice(plan.value, seat);
                co_await PlayMove(seat, plan.token, plan.value, Mover::Person);
                break;
            case rules::MovePhaseStep::Offer: {
                std::vector<int> starts;
                // Any of these tokens may be pressed. Their positions are gathered in the same
                // order for the hints.
                for (int k : plan.offered) {
                    Game[seat].Player[k]->ActiveMe();
                    starts.push_back(match_.Index(seat, k));
                }
                if (plan.showHints) ShowHint(seat, starts, plan.value);
                Cue(&SoundManager::PlayTokenTurn);
                co_return;
            }
            case rules::MovePhaseStep::WalkOnly:
                match_.UseValue(plan.value);
                co_await PlayMove(seat, plan.token, plan.value, Mover::Person);
                break;
        }
        if (!ContinueTurn(serial)) co_return;
    }
}

void GameManager::Action_MovePlayer(int k) {
    if (k < 0 || k > 3 || matchOver_ || match_.Over()) return;
    UIActivatedPlayer = k;
    const int seat = CurrentTurn;
    Player* token = Game[seat].Player[k];
    if (!token) return;
    if (DiceArray.size() >= 2) {
        // A token on the board can use any of several values, so the person is asked. One at home
        // plays the value GetSixOrOne finds without asking; -1 means it found none, and the panel
        // opens.
        if (match_.Index(seat, k) >= 0 || GetSixOrOne() == -1) {
            if (ValueSelectionPanel) board_view::PlaceValuePanel(*ValueSelectionPanel, *token, valuePanelRaise);
            board_view::OfferValues(
                dbuttons, DiceArray,
                [this, seat, k](int value) { return match_.Tokens(seat).CanUse(k, value); },
                [this](int value) { Action_DButton_Move(value); });
            // The panel is switched on just below; the routine waits a frame and then fits it to
            // the screen.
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
        // Copied before UseValue takes it out of the queue. With the queue empty, a second press
        // finds no value and does nothing.
        const int value = DiceArray.front();
        match_.UseValue(value);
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
    if (matchOver_ || match_.Over() || !match_.UseValue(value)) return;
    const int seat = CurrentTurn;
    HideValuePanel();
    DeActivateSeat(seat);
    Run(MovePlayerAuto(UIActivatedPlayer, value), "move");
    CloseReminingDice(value, seat);
}

void GameManager::AdjustValueContainerPopup() {
    board_view::AdjustValueContainerPopup(valueSelectionContainer, leftHandle, rightHandle, minScreenX, maxScreenX, {0, 30});
}

// ---- Moves ----

engine::Routine GameManager::MovePlayerAuto(int k, int value) {
    const int serial = match_.TurnSerial();
    // Kept from before the walk, since CurrentTurn may name another seat by the time it ends.
    const int seat = CurrentTurn;
    co_await PlayMove(seat, k, value, Mover::Person);
    if (ContinueTurn(serial)) co_await MovePhase(seat, serial);
}

// A token on the board walks; one at home enters if the value allows it. Otherwise nothing moves,
// and a person gets a second's pause where the computer goes straight on.
engine::Routine GameManager::PlayMove(int seat, int k, int value, Mover mover) {
    if (match_.Index(seat, k) >= 0) {
        co_await Walk(seat, k, value, mover);
        // A person's walk lets the landing settle before the turn goes on.
        if (mover == Mover::Person) co_await engine::Seconds(0.25);
    } else if (match_.Tokens(seat).CanUse(k, value)) {
        co_await Enter(seat, k);
    } else if (mover == Mover::Person) {
        co_await engine::Seconds(1);
    }
}

// One walker serves all moves. Its settings are copied in at each use, so a change of layer or of
// SetUnseen reaches the next step that asks for it.
TokenWalker& GameManager::Walker() {
    walker_.setChild = setChild;
    walker_.topLayer = TopUI;
    walker_.unseen = unseen_;
    return walker_;
}

engine::Routine GameManager::Enter(int seat, int k) {
    // The model learns of the entry on arrival: a skip during the slide leaves the token home.
    // Named before the co_await: GCC 12 destroys a lambda temporary passed to a child routine
    // inside a co_await expression twice.
    std::function<void()> onArrival = [this, seat, k] { match_.Enter(seat, k); };
    co_await Walker().Enter(*Game[seat].Player[k], *Game[seat].Way[0], TokenWalker::kOffline, onArrival);
}

engine::Routine GameManager::Walk(int seat, int k, int value, Mover mover) {
    Player* token = Game[seat].Player[k];
    const MatchEvents applied = match_.Walk(seat, k, value);
    // No events means that the model refused the move; nothing on the screen has changed yet.
    if (applied.empty()) co_return;
    // Later commands reuse the model's buffer while this walk is under way. A walk returns at
    // most a walk, a capture, a finish, four winners and the end.
    std::array<MatchEvent, 8> kept{};
    const std::size_t count = std::min(applied.size(), kept.size());
    std::copy_n(applied.begin(), count, kept.begin());
    const std::span<const MatchEvent> events(kept.data(), count);
    const MatchEvent& walked = events.front();
    MoveInProgress = true;
    const std::vector<GridElement*>& way = Game[seat].Way;
    // The model and the token already hold the final index while the picture is still walking
    // there.
    token->Index = walked.to;
    co_await Walker().Walk(*token, way, walked.from, walked.to, TokenWalker::kOffline);
    if (!match_.Available(seat)) {
        // The seat dropped out while its token walked: the token stays off the board.
        MoveInProgress = false;
        co_return;
    }
    GridElement* cell = way[walked.to];
    // The token lands before its captures play, so each victim leaves from a cell where the
    // attacker already stands.
    Walker().Land(*token, *cell);
    // The end of the match is left out here: ContinueTurn shows it once the captures and the
    // finish have been played.
    for (const MatchEvent& event : events) {
        if (event.kind == MatchEvent::Kind::Captured) {
            if (mover == Mover::Computer) Cue(&SoundManager::PlayOhNo);
            co_await Capture(Game[event.seat].Player[event.token], cell, event.from);
        } else if (event.kind == MatchEvent::Kind::Finished) {
            if (!unseen_) UIPlayer[seat].BurstHome();
            token->IsFinished = true;
            Cue(&SoundManager::PlayHome);
            co_await engine::Seconds(1);
            Cue(&SoundManager::Play6Dice1);
            UIPlayer[seat].StopHome();
        } else if (event.kind == MatchEvent::Kind::Won) {
            Present(std::span<const MatchEvent>(&event, 1));
        }
    }
    MoveInProgress = false;
}

engine::Routine GameManager::Capture(Player* victim, GridElement* cell, int from) {
    Cue(&SoundManager::PlayPlayerKill);
    // The victim goes back along its own seat's path, starting from the index it held before the
    // model sent it home.
    co_await Walker().SendBack(*victim, *cell, Game[victim->PlayerID].Way, from, TokenWalker::kOffline);
}

int GameManager::RemoveIndex(const GridElement& cell, int seat) const {
    const std::vector<int> seats = cell.Seats();
    return rules::VictimPosition(seats, seat);
}

bool GameManager::IsCanKill(int seat, const GridElement& cell) const {
    const std::vector<int> seats = cell.Seats();
    return rules::KillPossible(cell.CheckPoint, seats, seat);
}

void GameManager::PlaceToken(int seat, int k, int index) {
    match_.Place(seat, k, index);
    Player& token = *Game[seat].Player[k];
    // Cleared from each cell of its path first, so the token cannot be listed in two places.
    for (GridElement* cell : Game[seat].Way)
        if (cell->Remove(&token) && setChild) setChild->SetGridChild(*cell);
    if (index < 0) {
        token.IsFinished = false;
        token.SendHome();
        return;
    }
    token.IsActive = true;
    // Read back from the model rather than taken from the argument, so the screen shows what the
    // model accepted.
    token.Index = match_.Index(seat, k);
    token.IsFinished = match_.Finished(seat, k);
    if (setChild) setChild->SetDown(token, *Game[seat].Way[token.Index]);
}

void GameManager::SetLives(int seat, int lives) {
    // The model, its copy in Game and the panel each hold the lives and have to change together.
    match_.SetLife(seat, lives);
    Game[seat].Life = lives;
    UIPlayer[seat].SetLife(lives);
}

// ---- Win check ----

int GameManager::LeftCount() const {
    std::array<bool, 4> available{}, won{};
    for (int seat = 0; seat < 4; ++seat) {
        available[seat] = match_.Available(seat);
        won[seat] = match_.Won(seat);
    }
    return rules::LeftCount(match_.Players(), available, won);
}

bool GameManager::WinCheck() {
    // May be called again after the end, since ShowMatchEnd acts only once.
    if (match_.Over()) ShowMatchEnd();
    return match_.Over();
}

// ---- Computer ----

engine::Routine GameManager::AIDICEMove(int seat) {
    const int serial = match_.TurnSerial();
    co_await engine::Seconds(2);
    if (Stale(serial)) co_return;
    // The rolls are cleared after the first pause and its test, so an overtaken routine does not
    // wipe the rolls of a newer turn.
    match_.ResetRolls();
    co_await engine::Seconds(0.5);
    if (Stale(serial)) co_return;
    // Rolls until the model asks for a move. Extra rolls stay in this loop and do not restart the
    // countdown, so the whole series shares the turn's one allowance.
    for (;;) {
        RollResult roll;
        bool ended = false;
        co_await RollAndSettle(seat, serial, roll, Mover::Computer, ended);
        if (ended) co_return;
        if (roll.outcome == RollOutcome::Move) break;
        if (DICECOUNTER == 2) Cue(&SoundManager::Play6Dice1);
        co_await engine::Seconds(0.5);
        if (Stale(serial)) co_return;
    }
    co_await engine::Seconds(2);
    if (Stale(serial)) co_return;
    co_await AITAKETURN(seat);
}

engine::Routine GameManager::AITAKETURN(int seat) {
    const int serial = match_.TurnSerial();
    for (;;) {
        const rules::AIMove move = match_.ChooseComputerMove();
        if (move.kind == rules::AIMoveKind::None) {
            // Values that no token can use are thrown away before the turn passes.
            match_.DropQueue();
            GetActiveTurn();
            co_return;
        }
        CloseReminingDice(move.value, seat);
        // Each round takes one value from the queue, even for Drop, where no token moves; that is
        // what brings the loop to its end.
        match_.UseValue(move.value);
        if (move.kind != rules::AIMoveKind::Drop) co_await AIMovePlayer(move.token, move.value);
        if (!ContinueTurn(serial)) co_return;
    }
}

engine::Routine GameManager::AIMovePlayer(int k, int value) {
    // Marking the mover as the computer leaves out the settling pauses in PlayMove and adds its
    // own sound when it captures.
    co_await PlayMove(CurrentTurn, k, value, Mover::Computer);
}

// ---- Hints ----

void GameManager::ClearHint() {
    if (HintManager::Instance) HintManager::Instance->ClearHint();
}

void GameManager::ShowHint(int id, const std::vector<int>& Startpos, int DiceTotal) {
    // The hints follow the seat's own path, so a number outside 0 to 3 is ignored rather than used
    // to index Game.
    if (HintManager::Instance && id >= 0 && id < 4) HintManager::Instance->ShowHint(Game[id].Way, Startpos, DiceTotal);
}

}  // namespace tolvani
