#pragma once
// The rule core of Ludo as small pure functions over plain values: paths and safe cells,
// movability, the dice queue, the move phase's choice, captures, the computer's choice, the
// turn order and the win check. The board scenes call these for every decision, so the rules
// exist once and can be tested and measured without a scene.

#include <array>
#include <span>
#include <string>
#include <vector>

namespace tolvani::rules {

inline constexpr int kSeats = 4;
inline constexpr int kTokens = 4;
inline constexpr int kRingCells = 52;
inline constexpr int kPathCells = 57;
inline constexpr int kFinishIndex = 56;
inline constexpr int kLastSharedIndex = 50;
inline constexpr int kStartSpacing = 13;
inline constexpr int kHomeIndex = -1;

// The ranges of a seat, a token number, a dice value and a path index (-1 at home).
constexpr bool ValidSeat(int seat) { return seat >= 0 && seat < kSeats; }
constexpr bool ValidToken(int token) { return token >= 0 && token < kTokens; }
constexpr bool ValidDice(int value) { return value >= 1 && value <= 6; }
constexpr bool ValidIndex(int index) { return index >= kHomeIndex && index <= kFinishIndex; }

// Safe cells by path index: the starts, the cells 8 after each start, and the home column.
bool ISAtCheckPoint(int index);
// The ring cell (0..51) that a seat's path index 0..50 lies on, or -1 off the shared track.
int RingCell(int seat, int index);
// Whether a token at `index` (-1 at home) can move by `value`: exact throw to the finish,
// and only a 1 or a 6 leaves home. A finished token never moves.
bool CanMove(int index, bool finished, int value);

// 6 or 1 when exactly one of them is queued, -1 when both or neither are.
int GetSixOrOne(std::span<const int> queue);
// Removes the first entry equal to `value`; false when there is none.
bool RemoveFirst(std::vector<int>& queue, int value);

// One seat's four tokens by token number.
struct SeatTokens {
    std::array<int, kTokens> index{kHomeIndex, kHomeIndex, kHomeIndex, kHomeIndex};
    std::array<bool, kTokens> finished{};

    bool CanUse(int token, int value) const { return CanMove(index[token], finished[token], value); }
    bool AllHome() const;
    // Whether any token can use any queued value.
    bool AnyMove(std::span<const int> queue) const;
    // The tokens, in token order, that can use at least one queued value.
    std::vector<int> Movable(std::span<const int> queue) const;
};

// What the move phase of a person's turn does with the queue.
enum class MovePhaseStep {
    PassTurn,       // nothing can move: the turn cycle goes on at once
    DropAfterWait,  // a single value nobody can use: wait, then the turn cycle
    MoveAlone,      // a single value and one token that can use it: it moves without a tap
    EnterFirst,     // all four at home and one entering value: token 0 enters without a tap
    Offer,          // the player taps one of `offered`
    WalkOnly,       // several values and one token: it uses the first value it can
};

struct MovePhasePlan {
    MovePhaseStep step = MovePhaseStep::PassTurn;
    int token = -1;
    int value = 0;
    std::vector<int> offered;  // Offer: the tokens to make tappable, in token order
    bool showHints = false;    // Offer with a single queued value
};

MovePhasePlan PlanMovePhase(const SeatTokens& seat, std::span<const int> queue);

// The online board's move phase for the local player: the server runs the turn, so a plan never
// drops a value or passes the turn itself; what is sent is a single move at a time.
enum class LocalMoveStep {
    Wait,           // nothing can move: the client sends nothing and the server ends the turn
    MoveAfterPause, // a single value and one token that can use it: it is sent after a short pause
    EnterFromHome,  // all four at home and one entering value: token 0 is sent without a tap
    Offer,          // the player taps one of `offered`
};

struct LocalMovePlan {
    LocalMoveStep step = LocalMoveStep::Wait;
    int token = -1;
    int value = 0;
    std::vector<int> offered;  // Offer: the tokens to make tappable, in token order
};

LocalMovePlan PlanLocalMove(const SeatTokens& seat, std::span<const int> queue);

// What a tap on one of the local player's tokens does with the queue.
enum class TapStep {
    Ignore,          // the token cannot use the only queued value, or nothing is queued
    OpenValuePanel,  // several values: the player picks one above the token
    Move,            // `value` is sent for the token (from home with a lone 6 or 1 among several)
};

struct TapPlan {
    TapStep step = TapStep::Ignore;
    int value = 0;
};

TapPlan PlanTokenTap(const SeatTokens& seat, int token, std::span<const int> queue);

// The turn timer's move when the local player let the move phase run out: a random one of
// `candidates` moves `value`. With fewer than two candidates nothing is sent (the server takes the
// life); a lone queued-six rule makes the value 6 even when the first queued value is another.
struct AutoMovePlan {
    std::vector<int> candidates;  // tokens that can use the first queued value; empty: send nothing
    int value = 0;
    bool six = false;  // the value is the queue's six, whose history slot is closed first
};

AutoMovePlan PlanAutoMove(const SeatTokens& seat, std::span<const int> queue);

// Who a token arriving on a cell captures. `seatsOnCell` lists the seat of every token resting
// there in arrival order (the arriving one included). The victim seat is the highest-numbered
// other seat with exactly one token there; the result is the position of its token in the
// list, or -1. Pairs of one seat (blocks) are never captured.
int VictimPosition(std::span<const int> seatsOnCell, int moverSeat);
// Whether a token of `seat` ending its walk on the cell would capture.
bool KillPossible(bool checkpoint, std::span<const int> seatsOnCell, int seat);

// The computer's choice for one pass over the queue.
enum class AIMoveKind { Capture, Enter, Advance, Drop, None };
struct AIMove {
    AIMoveKind kind = AIMoveKind::None;
    int token = -1;
    int value = 0;
};

// `canKillAt(landingIndex)` answers whether a walk of this seat ending on its path cell would
// capture. Capture first, then entering, then the first queued value on the most advanced token;
// among several captures or entries the last found (highest token, latest value) is taken.
template <typename CanKillAt>
AIMove ChooseAIMove(const SeatTokens& seat, std::span<const int> queue, CanKillAt&& canKillAt) {
    AIMove found;
    for (int k = 0; k < kTokens; ++k) {
        const int at = seat.index[k];
        if (at < 0 || seat.finished[k]) continue;
        for (int v : queue)
            if (seat.CanUse(k, v) && at + v <= kLastSharedIndex && canKillAt(at + v))
                found = {AIMoveKind::Capture, k, v};
    }
    if (found.kind != AIMoveKind::None) return found;
    for (int k = 0; k < kTokens; ++k) {
        if (seat.index[k] >= 0 || seat.finished[k]) continue;
        for (int v : queue)
            if (seat.CanUse(k, v)) found = {AIMoveKind::Enter, k, v};
    }
    if (found.kind != AIMoveKind::None || queue.empty()) return found;
    const int v = queue.front();
    int best = -1;
    for (int k = 0; k < kTokens; ++k) {
        if (!seat.CanUse(k, v)) continue;
        // Strictly higher only, so equal positions keep the lower token number.
        if (best < 0 || seat.index[k] > seat.index[best]) best = k;
    }
    if (best < 0) return {AIMoveKind::Drop, -1, v};
    return {AIMoveKind::Advance, best, v};
}

// What the turn cycle does next.
enum class TurnChoice { RollAfterSix, BonusRoll, Pass };
TurnChoice ChooseTurn(int diceValue, int specialMove);
// The seat after `current` that is in play: four players go round the seats still available and
// not won; two players alternate seats 0 and 2.
int NextSeat(int current, int players, const std::array<bool, kSeats>& available,
             const std::array<bool, kSeats>& won);

// Seats that have dropped out, as the win check counts them.
int LeftCount(int players, const std::array<bool, kSeats>& available, const std::array<bool, kSeats>& won);

struct Declared {
    int seat;
    int place;  // index into the place badges
};

// The win check over the number of tokens each seat has on its own finish cell. Declares new
// winners (appending them to `winner` and to `declared`), and returns whether the match is over:
// at the first winner, or when one seat has dropped out (then seat 0 and seat 2 are appended if
// they are still available).
bool WinCheck(int players, const std::array<int, kSeats>& tokensOnFinish, std::array<bool, kSeats>& won,
              const std::array<bool, kSeats>& available, std::vector<int>& winner,
              std::vector<Declared>* declared = nullptr);

// A count of seconds as the turn timer shows it: "30" ... "00".
std::string TwoDigits(int value);

}  // namespace tolvani::rules
