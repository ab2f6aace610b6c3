#pragma once
// The controller of the offline board (scene 2) and the presenter of its match. The match itself
// (tokens, cells, dice queue, lives, turns, the win check) lives in `Match`; this controller feeds
// it the player's taps, the computer's choices and the turn timer, and shows what it returns:
// rolls, entries, walks, captures, finishes, lost lives, drop-outs and the results screen, with
// the waits and cues of the offline game.
//
// Everything runs on the frame thread as timed sequences of this behaviour's scene; they
// interleave at their waits. A turn has the model's serial number: every sequence remembers the
// serial it began in and gives up at its next wait once the turn has been taken from it (a
// timeout or a skip), so a turn is never passed twice. A walk is applied to the model when it
// starts, so a walk under way when its turn is taken still lands, and whatever bonus it earned is
// forgotten with the turn. An entry is applied when the token arrives on its start cell, so a skip
// during its slide sends the token home.
//
// The scene builder fills the element fields before the first frame; they refer to elements of
// the same scene, which live as long as this controller.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/BoardRules.h"
#include "board/BoardView.h"
#include "board/GameElements.h"
#include "board/GridElement.h"
#include "board/Match.h"
#include "board/Player.h"
#include "board/PlayerUI.h"
#include "board/SetChild.h"
#include "board/TitleChoices.h"
#include "board/TokenWalker.h"
#include "board/TurnTimer.h"
#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani {

class SoundManager;
class WinLossScreen;

class GameManager : public engine::Behaviour {
    // First, so that the read-only views of its state below can refer to it.
    Match match_;

public:
    GameManager();
    ~GameManager() override;
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    static constexpr int MAXLIFE = 3;
    static inline int MYCOLORID = 0;
    static inline GameManager* Instance = nullptr;

    // Seeds the dice of every later match (the game's --seed); without it the dice are seeded
    // from the system's entropy source.
    static void SetDiceSeed(std::uint64_t seed);

    // ---- Board and seats ----
    // The seat records mirror the model: `Life`, `ISAvailable` and `ISWin` are shown from it.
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

    // The model's turn state under the rules' names, read-only: commands go through the model.
    const int& CurrentTurn = match_.CurrentTurn();
    const int& SpecialMove = match_.SpecialMove();
    const std::vector<int>& Winner = match_.Winner();
    int LOCALPLAYERID = 0;
    // A token is walking on the board (the skip button waits for it).
    bool MoveInProgress = false;
    std::vector<std::string> WinnerSprite{board_view::WinnerSprites().begin(), board_view::WinnerSprites().end()};
    std::string LeftSprite = board_view::kLeftSprite;

    // ---- Exit question ----
    engine::Element* ExitUI = nullptr;
    engine::Text* infoTxt = nullptr;
    engine::Element* textHeader = nullptr;
    std::string quitMessage = "Are you sure you \nwant to quit?";
    std::string warningMessage = "Your Opponent \nWill win if you quit";

    // ---- Dice ----
    const std::vector<int>& DiceArray = match_.Queue();
    const int& DiceValue = match_.DiceValue();
    const int& DICECOUNTER = match_.DiceCounter();
    bool TestingDice = false;
    int ExpactedDice = 1;
    double yieldDelay = 0.033;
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
    // The model's choice of the seat to play (after its win check); -1 once the match is over.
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
    int RemoveIndex(const GridElement& cell, int seat) const;
    bool IsCanKill(int seat, const GridElement& cell) const;

    // ---- Win check ----
    // Whether the match has ended; shows the results the first time it has.
    bool WinCheck();
    int LeftCount() const;

    // ---- Computer ----
    engine::Routine AIDICEMove(int seat);
    engine::Routine AITAKETURN(int seat);
    engine::Routine AIMovePlayer(int k, int value);

    // ---- Hints ----
    void ClearHint();
    void ShowHint(int id, const std::vector<int>& Startpos, int DiceTotal);

    // ---- The model, for the simulator and tests ----
    Match& Model() { return match_; }
    const Match& Model() const { return match_; }
    // Where the rolls come from unless `TestingDice` forces them: the simulator's generator, a
    // test's script. Unset, a generator seeded from SetDiceSeed's.
    void SetDiceSource(std::function<int()> source) { diceSource_ = std::move(source); }
    // Puts a token on its seat's path index (-1 home, 56 finished) in the model and on the board,
    // as a finished move would leave it (arranging tests, restoring a board).
    void PlaceToken(int seat, int k, int index);
    // Sets a seat's lives in the model and on its panel.
    void SetLives(int seat, int lives);
    // Nothing of this board is drawn (the simulator): tweens finish as they are created, the
    // turn ring rests and the timer's text changes only at the ticks that sound or time out.
    // What the match does and when is unchanged.
    void SetUnseen(bool unseen);
    // The results screen is showing.
    bool MatchOver() const { return matchOver_; }
    bool TurnStarted() const { return match_.TurnSerial() > 0; }
    int Players() const { return match_.Players(); }
    int TurnSerial() const { return match_.TurnSerial(); }
    // The earliest moment after `now` at which one of the scene's timed sequences resumes, or a
    // negative value when none waits for a time or a frame. Lets a virtual clock jump from event
    // to event.
    double NextWakeTime(double now);
    // Moves made (entries and walks), counted for the simulator's summary.
    long MovesMade() const { return match_.Moves(); }
    // Which seats the computer plays. Unset, that is every seat but the user's against the
    // computer and none in pass-and-play; the simulator sets it to measure the computer against
    // other mixes of players. Read when a turn begins.
    std::optional<std::array<bool, 4>> ComputerSeats;
    bool IsComputer(int seat) const;

private:
    enum class Mover { Person, Computer };

    bool Stale(int serial) const { return serial != match_.TurnSerial(); }
    engine::RoutineHandle Run(engine::Routine routine, const char* name);
    void StopTurnTimer();
    void TimeOut(int seat);
    // Shows the lasting marks of model events: lives, drop-outs, winners' badges, the results.
    void Present(MatchEvents events);
    void ShowDropOut(int seat);
    void ShowMatchEnd();
    // After a move: ends the match, gives up a stale turn, passes the turn, or says that the
    // seat has more to play (true).
    bool ContinueTurn(int serial);
    // Puts every token of the seats in play where the model has it (after stopped sequences).
    void ShowBoard();
    void DeActivateSeat(int seat);
    void HideValuePanel();
    void ShowRolled(int seat, int value);
    void HideHistory(int seat);
    engine::Routine StartSequence();
    engine::Routine OpenPanelNextFrame();
    engine::Routine MovePhase(int seat, int serial);
    // One roll as the players see it: the model rolls, the dice punches and runs through its
    // rolling pictures, then shows the value. Ends early when the turn is taken.
    engine::Routine RollOnce(int seat, int serial, RollResult& result);
    // A roll and what ends the turn there, for a person and the computer alike: a refused value
    // passes the turn, three sixes forfeit it (`ended` is then true, and the turn has passed or
    // been taken). Otherwise the caller moves or rolls again.
    engine::Routine RollAndSettle(int seat, int serial, RollResult& roll, Mover mover, bool& ended);
    void RefusedRoll(int value);
    // The third six of a turn: 2 s later the queue is emptied and the turn passes with no move.
    engine::Routine ForfeitThreeSixes(int seat, int serial);
    // Enters or walks the token in the model and animates it.
    engine::Routine PlayMove(int seat, int k, int value, Mover mover);
    engine::Routine Enter(int seat, int k);
    engine::Routine Walk(int seat, int k, int value, Mover mover);
    engine::Routine Capture(Player* victim, GridElement* cell, int from);
    // The board's walker, told of the scene's placement table, top layer and sight.
    TokenWalker& Walker();
    void Cue(void (SoundManager::*cue)());

    std::mt19937_64 rng_;
    // The rolling pictures are drawn from their own generator, so how a roll looks never changes
    // which values are rolled.
    std::mt19937_64 faces_;
    std::function<int()> diceSource_;
    GAMEMODE mode_ = GAMEMODE::AIMODE;
    bool matchOver_ = false;
    bool unseen_ = false;
    engine::RoutineHandle timerHandle_;
    TokenWalker walker_{*this};
    // The start sequence has an owner of its own, so a skip cannot stop it; it still ends with
    // the controller.
    engine::TaskOwner startOwner_{*this};
};

}  // namespace tolvani
