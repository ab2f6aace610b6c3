#pragma once
// The controller of the offline board (scene 2): seats the players, runs the turn cycle with its
// 31-second timer and lives, rolls and moves for people and for the computer, and hands the end
// of the match to the results screen.
//
// Everything runs on the frame thread as timed sequences of this behaviour's scene; they
// interleave at their waits. A turn has a serial number: every sequence remembers the serial it
// began in and gives up at its next wait once the turn has been taken from it (a timeout or a
// skip), so a turn is never passed twice. A walk that was under way when its turn was taken
// finishes on the board (landing, capture, finish) but earns no bonus and continues nothing.
//
// The scene builder fills the element fields before the first frame; they refer to elements of
// the same scene, which live as long as this controller.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/BoardRules.h"
#include "board/GameElements.h"
#include "board/GridElement.h"
#include "board/Player.h"
#include "board/PlayerUI.h"
#include "board/SetChild.h"
#include "board/TitleChoices.h"
#include "board/TurnTimer.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani {

class SoundManager;
class WinLossScreen;

class GameManager : public engine::Behaviour {
public:
    GameManager();
    ~GameManager() override;
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    static constexpr int MAXLIFE = 3;
    static inline int MYCOLORID = 0;
    static inline GameManager* Instance = nullptr;

    // Seeds the dice of every later match (the simulator's --seed); without it the dice are
    // seeded from the system's entropy source.
    static void SetDiceSeed(std::uint64_t seed);

    // ---- Board and seats ----
    std::array<GameElements, 4> Game;
    std::array<PlayerUI, 4> UIPlayer;
    std::vector<engine::Button*> Dice;
    std::array<PlayerColor, 4> playerscolors;
    std::array<PlayerImage, 4> playerImages;
    engine::Element* TopUI = nullptr;
    engine::Image* GameBoard = nullptr;
    SetChild* setChild = nullptr;
    TurnTimer* turnTimer = nullptr;
    WinLossScreen* winLossScreen = nullptr;

    int CurrentTurn = 0;
    int LOCALPLAYERID = 0;
    int SpecialMove = 0;
    bool MoveInProgress = false;
    std::vector<int> Winner;
    std::vector<std::string> WinnerSprite{"board/winner_1", "board/winner_2", "board/winner_3", "board/winner_4"};
    std::string LeftSprite = "board/left_badge";

    // ---- Exit question ----
    engine::Element* ExitUI = nullptr;
    engine::Text* infoTxt = nullptr;
    engine::Element* textHeader = nullptr;
    std::string quitMessage = "Are you sure you \nwant to quit?";
    std::string warningMessage = "Your Opponent \nWill win if you quit";

    // ---- Dice ----
    std::vector<int> DiceArray;
    int DiceValue = 0;
    int DICECOUNTER = 0;
    bool TestingDice = false;
    int ExpactedDice = 1;
    double yieldDelay = 0.033;
    // Test setting: values given to the next rolls, in order, before any random value.
    std::deque<int> ScriptedDice;
    std::array<engine::Button*, 3> dbuttons{};
    engine::Element* ValueSelectionPanel = nullptr;
    engine::Element* valueSelectionContainer = nullptr;
    engine::Element* leftHandle = nullptr;
    engine::Element* rightHandle = nullptr;
    float minScreenX = 0;
    float maxScreenX = 0;
    int UIActivatedPlayer = 0;
    // How far above the tapped token the selection panel opens, in reference units.
    float valuePanelRaise = 110;

    // ---- Behaviour ----
    void Start() override;
    void Update(double deltaSeconds) override;
    void OnEnable() override;
    void OnDisable() override;

    // ---- Set-up ----
    void SetPlayer();
    void SetColors();
    void SetMySeat();

    // ---- Turn cycle ----
    void GetActiveTurn();
    int NexTurn();
    engine::Routine Timer(int seat);
    void Action_Skip();
    void Action_Open_Exit();
    void Action_Close_Exit();
    void Action_Exit_Yes();
    void Action_Back();
    void LoadProfilePic(const std::string& address, engine::Image* picture);

    // ---- Dice and moves ----
    int GiveDiceVal();
    void DiceThrow(int n);
    engine::Routine DiceAction(int seat, bool CheckAgain);
    int GetSixOrOne() const;
    void CloseReminingDice(int value, int seat);
    void Action_MovePlayer(int k);
    void Action_DButton_Move(int value);
    void AdjustValueContainerPopup();
    engine::Routine MovePlayerAuto(int k, int value);
    engine::Routine MovePlayer(Player* token, int seat, int start, int value);
    int RemoveIndex(const GridElement& cell, int seat) const;
    bool IsCanKill(int seat, const GridElement& cell) const;

    // ---- Win check ----
    bool WinCheck();
    int LeftCount() const;

    // ---- Computer ----
    engine::Routine AIDICEMove(int seat);
    // One roll as the players see it: the value is taken and queued, the dice punches and runs
    // through its rolling pictures, then shows the value. Ends early when the turn is taken.
    engine::Routine RollOnce(int seat, int serial, int& value);
    // The third six of a turn: 2 s later the queue is emptied and the turn passes with no move.
    engine::Routine ForfeitThreeSixes(int seat, int serial);
    engine::Routine AITAKETURN(int seat);
    engine::Routine AIMovePlayer(int k, int value);

    // ---- Hints ----
    void ClearHint();
    void ShowHint(int id, const std::vector<int>& Startpos, int DiceTotal);

    // ---- For the simulator and tests ----
    // The seat's tokens as the rule core sees them.
    rules::SeatTokens SeatState(int seat) const;
    bool MatchOver() const { return matchOver_; }
    bool TurnStarted() const { return turnSerial_ > 0; }
    int Players() const { return players_; }
    int TurnSerial() const { return turnSerial_; }
    // The earliest moment after `now` at which one of the scene's timed sequences resumes, or a
    // negative value when none waits for a time or a frame. Lets a virtual clock jump from event
    // to event.
    double NextWakeTime(double now);
    // Moves made (entries and walks), counted for the simulator's summary.
    long MovesMade() const { return movesMade_; }
    // Which seats the computer plays. Unset, that is every seat but the user's against the
    // computer and none in pass-and-play; the simulator sets it to measure the computer against
    // other mixes of players. Read when a turn begins.
    std::optional<std::array<bool, 4>> ComputerSeats;
    bool IsComputer(int seat) const;

private:
    bool Stale(int serial) const { return serial != turnSerial_; }
    engine::RoutineHandle Run(engine::Routine routine, const char* name);
    void StopTurnTimer();
    void TimeOut(int seat);
    void DropOut(int seat);
    void LoseLifeOrDrop(int seat);
    void DeActivateSeat(int seat);
    void HideValuePanel();
    void ShowRolled(int seat, int value);
    void HideHistory(int seat);
    void RepairInterruptedEntries();
    engine::Routine StartSequence();
    engine::Routine OpenPanelNextFrame();
    engine::Routine Enter(Player* token, int seat);
    engine::Routine Walk(Player* token, int seat, int start, int value, bool computer, int serial);
    engine::Routine Capture(Player* victim, GridElement* cell, bool earnsBonus);
    void Cue(void (SoundManager::*cue)());

    std::mt19937_64 rng_;
    int players_ = 2;
    GAMEMODE mode_ = GAMEMODE::AIMODE;
    int turnSerial_ = 0;
    bool matchOver_ = false;
    long movesMade_ = 0;
    engine::RoutineHandle timerHandle_;
    // The start sequence has an owner of its own, so a skip cannot stop it; it still ends with
    // the controller.
    engine::TaskOwner startOwner_{*this};
};

}  // namespace tolvani
