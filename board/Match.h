#pragma once
// The state of one Ludo match and the rules that change it, with no scene, routine or clock.
//
// A match holds the seats (tokens, lives, whether each plays or has won), which tokens rest on
// which cell in arrival order, the dice queue with its counters, the bonus rolls earned, the seat
// in play and the turn serial. Every command applies one step of the game at once and returns
// what happened as plain events, in the order a player should see them; a presenter animates
// them, the simulator only counts them. Timing (how long a roll spins, when a timer runs out) is
// the caller's: the model is told what happened and when a turn ends.
//
// Commands that return events hand back a view of an internal buffer that stays valid until the
// next command.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "board/BoardRules.h"

namespace tolvani {

struct MatchEvent {
    enum class Kind {
        TurnBegan,   // `seat` plays; `reason` says why
        Rolled,      // `seat` rolled `value`; `count` rolls this turn
        Forfeited,   // `seat` rolled a third six: the queue is gone and nothing moves
        Entered,     // `seat`'s `token` entered the board on its path index 0
        Walked,      // `seat`'s `token` walked from path index `from` to `to`
        Captured,    // `seat`'s `token` was captured on its path index `from` and went home
        Finished,    // `seat`'s `token` reached the finish cell
        LifeLost,    // `seat` lost a life; `value` lives are left
        DroppedOut,  // `seat` had no life left and left the match; its tokens left the board
        Won,         // `seat` was declared a winner in place `value` (0 first)
        MatchOver,   // the standings are final (Match::Winner)
    };
    enum class Reason { None, Passed, RollAfterSix, BonusRoll };

    Kind kind = Kind::TurnBegan;
    int seat = -1;
    int token = -1;
    int value = 0;
    int from = 0;
    int to = 0;
    int count = 0;
    Reason reason = Reason::None;
};

using MatchEvents = std::span<const MatchEvent>;

// What a roll leaves the seat to do.
enum class RollOutcome {
    RollAgain,   // a six with rolls left: the same seat rolls once more
    ThreeSixes,  // the third six: the caller forfeits the turn (Forfeit) after its pause
    Move,        // rolling is over: the queued values are played
    Refused,     // not a value from 1 to 6, or the queue is full: nothing changed
};

struct RollResult {
    RollOutcome outcome = RollOutcome::Move;
    int value = 0;
    MatchEvents events;  // the Rolled event
};

// Who decides captures, bonus rolls, whose turn it is and the end of the match: the model itself
// (an offline match), or a match server whose reports the caller passes on.
enum class Authority { Local, Server };

class Match {
public:
    // The dice: one value 1..6 each call. The model calls it only from Roll().
    using DiceSource = std::function<int()>;

    static constexpr int kLives = 3;
    static constexpr int kCells = rules::kRingCells + rules::kSeats * 6;  // ring, home columns, finishes

    explicit Match(DiceSource dice = {});

    // Starts a fresh match of 2 (seats 0 and 2) or 4 players: every token home, three lives,
    // the turn cycle set so that the first BeginTurn gives seat 3 (four players) or seat 0 (two).
    // Under a server's authority walks never capture, earn nothing and end nothing: captures
    // come through Capture and turns through GiveTurn.
    void Reset(int players, Authority authority = Authority::Local);
    void SetDiceSource(DiceSource dice) { dice_ = std::move(dice); }
    // Called with every event as it happens, before the command returns (recording a match).
    void SetObserver(std::function<void(const MatchEvent&)> observer) { observer_ = std::move(observer); }

    // ---- Turn cycle ----
    // Runs the win check; when the match goes on, picks the seat to play (the same seat after a
    // six or for a bonus roll, else the next seat in play) and starts a new turn serial. Returns
    // Won/MatchOver events or one TurnBegan.
    MatchEvents BeginTurn();
    // The seat's turn timer ran out: a life lost, or the seat drops out with none left; the queue,
    // the bonus rolls and the last roll are forgotten. The caller then calls BeginTurn.
    MatchEvents TimeOut(int seat);
    // The seat in play gives up its turn; it costs a life exactly as a timeout does.
    MatchEvents Skip() { return TimeOut(current_); }

    // ---- Dice ----
    // Rolls for the seat in play with the dice source, or with a value given from outside (the
    // match server's). The value is queued (at most three in a turn). Commands given a seat, token
    // or value out of range change nothing and return no event.
    RollResult Roll();
    RollResult Roll(int value);
    // After three sixes: the queue and the last roll are dropped; the caller calls BeginTurn.
    MatchEvents Forfeit();
    // A computer turn starts its rolling from an empty queue.
    void ResetRolls();

    // ---- Moves ----
    // What the move phase of a person's turn does with the queue now.
    rules::MovePhasePlan PlanMoves() const;
    // The computer's next choice for the seat in play.
    rules::AIMove ChooseComputerMove() const;
    // Takes the first queued `value`; false when it is not queued.
    bool UseValue(int value);
    // Empties the queue (a computer turn with nothing left to play).
    void DropQueue() { queue_.clear(); }
    // Enters a token at home on its path index 0. A token that cannot enter is left alone and
    // no event is returned.
    MatchEvents Enter(int seat, int token);
    // Walks a token on the board by `value`, then captures on the landing cell, finishes at 56
    // and runs the win check. Each capture and each finish earns the seat in play a bonus roll.
    // A walk that is not allowed returns no event.
    MatchEvents Walk(int seat, int token, int value);
    // UseValue, then Enter or Walk for the seat in play; a move the rules refuse changes nothing.
    MatchEvents Move(int token, int value);
    // Whether the seat in play can still use some queued value.
    bool CanMoveAgain() const;
    // A capture the match server reported: the token goes home.
    MatchEvents Capture(int seat, int token);
    // The match server's turn: `seat` plays from now on, under a new turn serial; a new seat
    // starts from an empty queue.
    MatchEvents GiveTurn(int seat);
    // Puts a token on a path index (-1 home, 56 finished) with no rule applied: restoring a board
    // and arranging tests.
    void Place(int seat, int token, int index);
    void SetLife(int seat, int lives) {
        if (ValidSeat(seat)) seats_[seat].life = lives;
    }

    // ---- State ----
    int Players() const { return players_; }
    const int& CurrentTurn() const { return current_; }
    int TurnSerial() const { return serial_; }
    bool Over() const { return over_; }
    const std::vector<int>& Queue() const { return queue_; }
    const int& DiceValue() const { return diceValue_; }
    const int& DiceCounter() const { return diceCounter_; }
    const int& SpecialMove() const { return specialMove_; }
    const std::vector<int>& Winner() const { return winner_; }
    int Life(int seat) const { return seats_[seat].life; }
    bool Available(int seat) const { return seats_[seat].available; }
    bool Won(int seat) const { return seats_[seat].won; }
    int Index(int seat, int token) const { return seats_[seat].tokens.index[token]; }
    bool Finished(int seat, int token) const { return seats_[seat].tokens.finished[token]; }
    const rules::SeatTokens& Tokens(int seat) const { return seats_[seat].tokens; }
    // The cell a seat's path index lies on (shared ring cells have one number for all seats),
    // or -1 for home.
    static int CellOf(int seat, int index);
    // The tokens on a cell in arrival order, each as seat * 4 + token.
    std::span<const std::uint8_t> Occupants(int cell) const {
        return {cells_[cell].tokens.data(), cells_[cell].count};
    }
    // Whether a token of `seat` ending a walk on its path index would capture.
    bool IsCanKill(int seat, int index) const;

    // Entries and walks made over the match (the simulator's summary).
    long Moves() const { return moves_; }

private:
    struct Cell {
        std::array<std::uint8_t, rules::kSeats * rules::kTokens> tokens{};
        std::uint8_t count = 0;
        void Add(int seat, int token);
        bool Remove(int seat, int token);
    };
    struct Seat {
        rules::SeatTokens tokens;
        int life = kLives;
        bool available = false;
        bool won = false;
    };

    static bool ValidSeat(int seat) { return rules::ValidSeat(seat); }
    static bool ValidToken(int seat, int token) { return rules::ValidSeat(seat) && rules::ValidToken(token); }
    void Emit(const MatchEvent& event) {
        events_.push_back(event);
        if (observer_) observer_(event);
    }
    MatchEvents Events() const { return events_; }
    // Appends Won and MatchOver events; true when the match is over.
    bool CheckWin();
    void SendHome(int seat, int token);
    void DropOut(int seat);

    DiceSource dice_;
    std::function<void(const MatchEvent&)> observer_;
    int players_ = 2;
    Authority authority_ = Authority::Local;
    std::array<Seat, rules::kSeats> seats_{};
    std::array<Cell, kCells> cells_{};
    std::vector<int> queue_;
    int diceValue_ = 0;
    int diceCounter_ = 0;
    int specialMove_ = 0;
    int current_ = 2;
    int serial_ = 0;
    bool over_ = false;
    bool winCheckDue_ = false;
    std::vector<int> winner_;
    long moves_ = 0;
    std::vector<MatchEvent> events_;
};

}  // namespace tolvani
