/*
 * Runs a whole match as plain state: each seat's token indexes, the tokens listed on each cell,
 * the dice queue and whose turn it is. BeginTurn settles the seat, Roll queues values, Move spends
 * one through Enter or Walk, and the next BeginTurn reads the last die and the earned bonuses to
 * decide who rolls. A token's index and its cell's list describe the same position, so moves
 * update both. Calls that return events clear the earlier ones first. Under Authority::Local, Walk
 * settles captures, bonuses and the win itself; otherwise captures are applied through Capture.
 */
#include "board/Match.h"

#include <algorithm>

namespace tolvani {

void Match::Cell::Add(int seat, int token) {
    // Seat and token share one number: seat 2, token 3 is stored as 11, and dividing by 4 gives
    // back seat 2 with remainder 3.
    if (count < tokens.size()) tokens[count++] = static_cast<std::uint8_t>(seat * rules::kTokens + token);
}

bool Match::Cell::Remove(int seat, int token) {
    const auto id = static_cast<std::uint8_t>(seat * rules::kTokens + token);
    for (std::uint8_t i = 0; i < count; ++i) {
        if (tokens[i] != id) continue;
        // Shifting keeps the arrival order, which decides who is captured.
        std::copy(tokens.begin() + i + 1, tokens.begin() + count, tokens.begin() + i);
        --count;
        return true;
    }
    return false;
}

Match::Match(DiceSource dice) : dice_(std::move(dice)) {
    queue_.reserve(4);
    events_.reserve(16);
    winner_.reserve(4);
    Reset(2);
}

void Match::Reset(int players, Authority authority) {
    // Any count other than 4 becomes a two-player match, played by seats 0 and 2.
    players_ = players == 4 ? 4 : 2;
    authority_ = authority;
    for (int seat = 0; seat < rules::kSeats; ++seat) {
        seats_[seat] = Seat{};
        seats_[seat].available = players_ == 4 || seat == 0 || seat == 2;
    }
    for (Cell& cell : cells_) cell.count = 0;
    queue_.clear();
    diceValue_ = 0;
    diceCounter_ = 0;
    specialMove_ = 0;
    // The cycle starts from seat 2, so the first turn is seat 3's with four players, 0's with two.
    current_ = 2;
    serial_ = 0;
    over_ = false;
    winCheckDue_ = false;
    winner_.clear();
    moves_ = 0;
    events_.clear();
}

namespace {

// Cell numbers by seat and path index + 1 (index -1, home, has none): looked up on every move.
constexpr auto kCellOf = [] {
    std::array<std::array<std::int8_t, rules::kPathCells + 1>, rules::kSeats> table{};
    for (int seat = 0; seat < rules::kSeats; ++seat) {
        table[seat][0] = -1;
        for (int index = 0; index <= rules::kFinishIndex; ++index)
            table[seat][index + 1] = static_cast<std::int8_t>(
                index <= rules::kLastSharedIndex ? (seat * rules::kStartSpacing + index) % rules::kRingCells
                                                 : rules::kRingCells + seat * 6 + (index - rules::kLastSharedIndex - 1));
    }
    return table;
}();

}  // namespace

int Match::CellOf(int seat, int index) {
    if (seat < 0 || seat >= rules::kSeats || index < -1 || index > rules::kFinishIndex) return -1;
    return kCellOf[seat][index + 1];
}

// ---- Turn cycle ----

bool Match::CheckWin() {
    if (over_) return true;
    // Only a finish or a drop-out can change the outcome.
    if (!winCheckDue_) return false;
    winCheckDue_ = false;
    std::array<int, rules::kSeats> onFinish{};
    std::array<bool, rules::kSeats> available{}, won{};
    for (int seat = 0; seat < rules::kSeats; ++seat) {
        // Each seat has its own finish cell, so the count there is that seat's finished tokens
        // alone.
        onFinish[seat] = cells_[CellOf(seat, rules::kFinishIndex)].count;
        available[seat] = seats_[seat].available;
        won[seat] = seats_[seat].won;
    }
    std::vector<rules::Declared> declared;
    over_ = rules::WinCheck(players_, onFinish, won, available, winner_, &declared);
    // WinCheck worked on a copy of the flags; storing them back keeps a seat from being declared
    // twice.
    for (int seat = 0; seat < rules::kSeats; ++seat) seats_[seat].won = won[seat];
    for (const rules::Declared& each : declared)
        Emit({.kind = MatchEvent::Kind::Won, .seat = each.seat, .value = each.place});
    if (over_) Emit({.kind = MatchEvent::Kind::MatchOver});
    return over_;
}

MatchEvents Match::BeginTurn() {
    events_.clear();
    if (over_) {
        Emit({.kind = MatchEvent::Kind::MatchOver});
        return Events();
    }
    if (CheckWin()) return Events();
    MatchEvent::Reason reason = MatchEvent::Reason::Passed;
    switch (rules::ChooseTurn(diceValue_, specialMove_)) {
        // The queue and the dice counter are kept, so the next value joins the six and a run of
        // sixes goes on counting.
        case rules::TurnChoice::RollAfterSix: reason = MatchEvent::Reason::RollAfterSix; break;
        case rules::TurnChoice::BonusRoll:
            reason = MatchEvent::Reason::BonusRoll;
            queue_.clear();
            diceCounter_ = 0;
            // One bonus is spent per turn start, so two earned bonuses give two extra rolls, each
            // with an empty queue.
            --specialMove_;
            break;
        case rules::TurnChoice::Pass: {
            queue_.clear();
            diceCounter_ = 0;
            std::array<bool, rules::kSeats> available{}, won{};
            for (int seat = 0; seat < rules::kSeats; ++seat) {
                available[seat] = seats_[seat].available;
                won[seat] = seats_[seat].won;
            }
            current_ = rules::NextSeat(current_, players_, available, won);
            break;
        }
    }
    // Rises for an extra roll by the same seat too, so it counts turn starts, not changes of seat.
    ++serial_;
    Emit({.kind = MatchEvent::Kind::TurnBegan, .seat = current_, .reason = reason});
    return Events();
}

void Match::DropOut(int seat) {
    Seat& state = seats_[seat];
    state.available = false;
    // The outcome is not judged here; the next CheckWin, such as the one in BeginTurn, does it.
    winCheckDue_ = true;
    for (int token = 0; token < rules::kTokens; ++token) {
        const int cell = CellOf(seat, state.tokens.index[token]);
        // Capture tests and the win check read the cell lists, so unlisting the tokens takes them
        // out of both, though their indexes stay as they were.
        if (cell >= 0) cells_[cell].Remove(seat, token);
    }
    Emit({.kind = MatchEvent::Kind::DroppedOut, .seat = seat});
}

MatchEvents Match::TimeOut(int seat) {
    events_.clear();
    if (over_ || !ValidSeat(seat)) return Events();
    Seat& state = seats_[seat];
    // A seat with one life left goes to 0 and stays in play; its next timeout drops it out.
    if (state.life <= 0) {
        DropOut(seat);
    } else {
        --state.life;
        Emit({.kind = MatchEvent::Kind::LifeLost, .seat = seat, .value = state.life});
    }
    // With no bonus and no six left over, the following BeginTurn passes the turn on.
    queue_.clear();
    specialMove_ = 0;
    diceValue_ = 0;
    return Events();
}

// ---- Dice ----

RollResult Match::Roll() { return Roll(dice_ ? dice_() : 1); }

RollResult Match::Roll(int value) {
    events_.clear();
    // A refused roll leaves the queue and the counters as they were.
    if (value < 1 || value > 6 || queue_.size() >= 3) return {RollOutcome::Refused, value, Events()};
    diceValue_ = value;
    queue_.push_back(value);
    ++diceCounter_;
    Emit({.kind = MatchEvent::Kind::Rolled, .seat = current_, .value = value, .count = diceCounter_});
    RollResult result{RollOutcome::Move, value, Events()};
    if (value == 6 && diceCounter_ < 3) {
        result.outcome = RollOutcome::RollAgain;
    } else if (value == 6 && diceCounter_ == 3) {
        // `diceValue_` is still 6 here, which BeginTurn would take as another roll owed; Forfeit
        // or ResetRolls clears it.
        result.outcome = RollOutcome::ThreeSixes;
    } else {
        // The value lives on in the queue. Zero here tells BeginTurn that no roll is owed for a
        // six, as after 6 then 3.
        diceValue_ = 0;
    }
    return result;
}

// Earned bonuses are not touched, so a seat that captured earlier in the turn still gets its bonus
// roll.
MatchEvents Match::Forfeit() {
    events_.clear();
    queue_.clear();
    diceValue_ = 0;
    Emit({.kind = MatchEvent::Kind::Forfeited, .seat = current_});
    return Events();
}

void Match::ResetRolls() {
    queue_.clear();
    diceValue_ = 0;
    diceCounter_ = 0;
}

// ---- Moves ----

rules::MovePhasePlan Match::PlanMoves() const { return rules::PlanMovePhase(seats_[current_].tokens, queue_); }

rules::AIMove Match::ChooseComputerMove() const {
    const int seat = current_;
    return rules::ChooseAIMove(seats_[seat].tokens, queue_, [this, seat](int landing) { return IsCanKill(seat, landing); });
}

bool Match::IsCanKill(int seat, int index) const {
    if (rules::ISAtCheckPoint(index)) return false;
    const int id = CellOf(seat, index);
    if (id < 0 || cells_[id].count == 0) return false;
    // The same answer as rules::KillPossible, counted in place: this runs for every candidate of
    // every computer choice.
    const Cell& cell = cells_[id];
    std::array<int, rules::kSeats> count{};
    for (std::uint8_t i = 0; i < cell.count; ++i) ++count[cell.tokens[i] / rules::kTokens];
    // Two or more tokens of one seat form a block, so only a count of exactly 1 can be captured.
    for (int other = 0; other < rules::kSeats; ++other)
        if (other != seat && count[other] == 1) return true;
    return false;
}

bool Match::UseValue(int value) { return rules::RemoveFirst(queue_, value); }

bool Match::CanMoveAgain() const { return !queue_.empty() && seats_[current_].tokens.AnyMove(queue_); }

// Takes no dice value and does not touch the queue; Move checks and spends the value beforehand.
// No capture is looked for because index 0 is a checkpoint.
MatchEvents Match::Enter(int seat, int token) {
    events_.clear();
    if (!ValidToken(seat, token)) return Events();
    rules::SeatTokens& tokens = seats_[seat].tokens;
    if (tokens.index[token] >= 0 || tokens.finished[token]) return Events();
    tokens.index[token] = 0;
    cells_[CellOf(seat, 0)].Add(seat, token);
    ++moves_;
    Emit({.kind = MatchEvent::Kind::Entered, .seat = seat, .token = token, .from = -1, .to = 0});
    return Events();
}

// The cell is looked up from the index, so it must be read before the index is reset. The finished
// flag is left alone: Capture refuses finished tokens, and Walk captures only off checkpoints.
void Match::SendHome(int seat, int token) {
    rules::SeatTokens& tokens = seats_[seat].tokens;
    const int cell = CellOf(seat, tokens.index[token]);
    if (cell >= 0) cells_[cell].Remove(seat, token);
    tokens.index[token] = rules::kHomeIndex;
}

MatchEvents Match::Walk(int seat, int token, int value) {
    events_.clear();
    if (!ValidToken(seat, token)) return Events();
    rules::SeatTokens& tokens = seats_[seat].tokens;
    const int from = tokens.index[token];
    if (from < 0 || !tokens.CanUse(token, value)) return Events();
    const int to = from + value;
    cells_[CellOf(seat, from)].Remove(seat, token);
    tokens.index[token] = to;
    Cell& landing = cells_[CellOf(seat, to)];
    // The mover is listed before the capture test, so a count of 2 or more means the cell was
    // already occupied.
    landing.Add(seat, token);
    ++moves_;
    Emit({.kind = MatchEvent::Kind::Walked, .seat = seat, .token = token, .value = value, .from = from, .to = to});
    const bool local = authority_ == Authority::Local;
    // A walk by a seat that is not on turn can still capture but earns no bonus roll.
    const bool earnsBonus = local && seat == current_;
    if (local && !rules::ISAtCheckPoint(to) && landing.count >= 2) {
        std::array<int, rules::kSeats * rules::kTokens> seats{};
        for (std::uint8_t i = 0; i < landing.count; ++i) seats[i] = landing.tokens[i] / rules::kTokens;
        const int position = rules::VictimPosition(std::span<const int>(seats.data(), landing.count), seat);
        if (position >= 0) {
            // Seat, token and index are copied out before SendHome, which shifts this cell's list
            // and resets the victim's index.
            const int victimSeat = landing.tokens[position] / rules::kTokens;
            const int victimToken = landing.tokens[position] % rules::kTokens;
            const int at = seats_[victimSeat].tokens.index[victimToken];
            SendHome(victimSeat, victimToken);
            if (earnsBonus) ++specialMove_;
            Emit({.kind = MatchEvent::Kind::Captured, .seat = victimSeat, .token = victimToken, .from = at});
        }
    }
    if (to == rules::kFinishIndex) {
        tokens.finished[token] = true;
        winCheckDue_ = true;
        if (earnsBonus) ++specialMove_;
        Emit({.kind = MatchEvent::Kind::Finished, .seat = seat, .token = token});
    }
    // Runs last, so the events for the walk, capture and finish come before any Won or MatchOver
    // they lead to.
    if (local) CheckWin();
    return Events();
}

// Applies a capture as told: it does not test checkpoints or blocks, and grants no bonus.
MatchEvents Match::Capture(int seat, int token) {
    events_.clear();
    if (!ValidToken(seat, token)) return Events();
    const int at = seats_[seat].tokens.index[token];
    if (at < 0 || seats_[seat].tokens.finished[token]) return Events();
    SendHome(seat, token);
    Emit({.kind = MatchEvent::Kind::Captured, .seat = seat, .token = token, .from = at});
    return Events();
}

MatchEvents Match::GiveTurn(int seat) {
    events_.clear();
    if (!ValidSeat(seat)) return Events();
    const bool passed = seat != current_;
    // Giving the turn to the seat that already has it keeps the queued values and the dice
    // counter; only the serial rises.
    if (passed) {
        queue_.clear();
        diceCounter_ = 0;
        diceValue_ = 0;
        current_ = seat;
    }
    ++serial_;
    Emit({.kind = MatchEvent::Kind::TurnBegan, .seat = seat,
          .reason = passed ? MatchEvent::Reason::Passed : MatchEvent::Reason::None});
    return Events();
}

MatchEvents Match::Move(int token, int value) {
    // The order matters: UseValue removes the value from the queue, so it runs only once the token
    // is known to be able to use it. A refused move costs nothing.
    if (!ValidToken(current_, token) || !seats_[current_].tokens.CanUse(token, value) || !UseValue(value)) {
        events_.clear();
        return Events();
    }
    return seats_[current_].tokens.index[token] < 0 ? Enter(current_, token) : Walk(current_, token, value);
}

// Sets a position directly, with no events and no captures. The token leaves its old cell first,
// or it would be listed on two cells.
void Match::Place(int seat, int token, int index) {
    if (!ValidToken(seat, token)) return;
    rules::SeatTokens& tokens = seats_[seat].tokens;
    const int cell = CellOf(seat, tokens.index[token]);
    if (cell >= 0) cells_[cell].Remove(seat, token);
    // An index past the end is clamped: 60 becomes 56 and counts as finished, while a negative one
    // means home.
    tokens.index[token] = index < 0 ? rules::kHomeIndex : std::min(index, rules::kFinishIndex);
    tokens.finished[token] = index >= rules::kFinishIndex;
    // Moving a token onto or off its finish changes the count CheckWin reads.
    winCheckDue_ = true;
    if (index >= 0) cells_[CellOf(seat, tokens.index[token])].Add(seat, token);
}

}  // namespace tolvani
