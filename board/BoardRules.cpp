/*
 * Turns plain token positions and a dice queue into decisions about moves, captures, turns and the
 * end of a match. CanMove holds the movement rule; the SeatTokens queries apply it to a seat's
 * tokens, and the planners combine those answers with GetSixOrOne to pick a step. A plan only
 * describes a move: positions and queue stay as they were until the caller acts on it. Nothing is
 * remembered between calls, so lasting changes happen only in arguments passed by reference, the
 * queue in RemoveFirst and the win records in WinCheck.
 */
#include "board/BoardRules.h"

#include <algorithm>

namespace tolvani::rules {

// One table of path indices serves all seats because starts are 13 cells apart, so a shift by 13
// maps these eight cells onto themselves. Home (-1) is not a checkpoint.
bool ISAtCheckPoint(int index) {
    switch (index) {
        case 0: case 8: case 13: case 21: case 26: case 34: case 39: case 47: return true;
        default: return index > kLastSharedIndex;
    }
}

int RingCell(int seat, int index) {
    if (index < 0 || index > kLastSharedIndex) return -1;
    // The modulo wraps the later seats past cell 51: seat 3 at index 20 gives 39 + 20 = 59, which
    // is ring cell 7.
    return (seat * kStartSpacing + index) % kRingCells;
}

bool CanMove(int index, bool finished, int value) {
    if (finished) return false;
    // From index 53 a 3 lands on 56 and is allowed, while a 4 would overshoot and is refused.
    if (index >= 0) return index + value <= kFinishIndex;
    return value == 1 || value == 6;
}

// Repeats don't matter: {6, 6, 3} gives 6. With {6, 1} the result is -1, which leaves the choice
// of value to the player.
int GetSixOrOne(std::span<const int> queue) {
    const bool six = std::find(queue.begin(), queue.end(), 6) != queue.end();
    const bool one = std::find(queue.begin(), queue.end(), 1) != queue.end();
    if (six && one) return -1;
    if (six) return 6;
    if (one) return 1;
    return -1;
}

bool RemoveFirst(std::vector<int>& queue, int value) {
    auto it = std::find(queue.begin(), queue.end(), value);
    if (it == queue.end()) return false;
    // Only one entry goes, so {6, 3, 6} becomes {3, 6} and a second six stays playable. Erasing
    // invalidates spans taken over the queue earlier.
    queue.erase(it);
    return true;
}

bool SeatTokens::AllHome() const {
    return std::all_of(index.begin(), index.end(), [](int i) { return i < 0; }) &&
           std::none_of(finished.begin(), finished.end(), [](bool f) { return f; });
}

bool SeatTokens::AnyMove(std::span<const int> queue) const {
    for (int k = 0; k < kTokens; ++k)
        for (int v : queue)
            if (CanUse(k, v)) return true;
    return false;
}

std::vector<int> SeatTokens::Movable(std::span<const int> queue) const {
    std::vector<int> tokens;
    for (int k = 0; k < kTokens; ++k)
        for (int v : queue)
            if (CanUse(k, v)) {
                tokens.push_back(k);
                // Stops at the first fitting value so that a token is listed once; the planners
                // read the size of this list as a number of tokens.
                break;
            }
    return tokens;
}

MovePhasePlan PlanMovePhase(const SeatTokens& seat, std::span<const int> queue) {
    MovePhasePlan plan;
    if (queue.empty()) return plan;
    const int sixOrOne = GetSixOrOne(queue);
    const bool entering = sixOrOne == 1 || sixOrOne == 6;
    if (queue.size() == 1) {
        const int v = queue.front();
        std::vector<int> movable;
        for (int k = 0; k < kTokens; ++k)
            if (seat.CanUse(k, v)) movable.push_back(k);
        plan.value = v;
        if (movable.empty()) {
            plan.step = MovePhaseStep::DropAfterWait;
        } else if (movable.size() == 1) {
            plan.step = MovePhaseStep::MoveAlone;
            plan.token = movable.front();
        } else if (seat.AllHome() && movable.size() == kTokens && entering) {
            // Four tokens at home are interchangeable, so there is nothing to ask the player. With
            // a 6 and tokens at {-1, -1, 10, 20}, all four can move too, but the choice matters
            // and they are offered.
            plan.step = MovePhaseStep::EnterFirst;
            plan.token = movable.front();
        } else {
            plan.step = MovePhaseStep::Offer;
            plan.offered = std::move(movable);
            plan.showHints = true;
        }
        return plan;
    }
    std::vector<int> distinct = seat.Movable(queue);
    if (distinct.empty()) return plan;
    if (distinct.size() == 1) {
        plan.step = MovePhaseStep::WalkOnly;
        plan.token = distinct.front();
        // Queue order decides: a lone movable token at 53 with {5, 2} skips the 5, which would
        // reach 58, and walks 2. Movable has already shown that some value fits.
        for (int v : queue)
            if (seat.CanUse(plan.token, v)) {
                plan.value = v;
                break;
            }
        return plan;
    }
    if (seat.AllHome() && distinct.size() == kTokens && entering) {
        plan.step = MovePhaseStep::EnterFirst;
        plan.token = distinct.front();
        plan.value = sixOrOne;
        return plan;
    }
    plan.step = MovePhaseStep::Offer;
    plan.offered = std::move(distinct);
    return plan;
}

LocalMovePlan PlanLocalMove(const SeatTokens& seat, std::span<const int> queue) {
    LocalMovePlan plan;
    if (queue.size() == 1) {
        const int v = queue.front();
        std::vector<int> movable = seat.Movable(queue);
        plan.value = v;
        if (movable.empty()) return plan;
        if (movable.size() == 1) {
            plan.step = LocalMoveStep::MoveAfterPause;
            plan.token = movable.front();
        } else if (seat.AllHome()) {
            // Every token at home can move, so v is 1 or 6.
            plan.step = LocalMoveStep::EnterFromHome;
            plan.token = movable.front();
        } else {
            plan.step = LocalMoveStep::Offer;
            plan.offered = std::move(movable);
        }
        return plan;
    }
    std::vector<int> movable = seat.Movable(queue);
    if (movable.empty()) return plan;
    const int sixOrOne = GetSixOrOne(queue);
    if (seat.AllHome() && movable.size() == kTokens && (sixOrOne == 6 || sixOrOne == 1)) {
        plan.step = LocalMoveStep::EnterFromHome;
        plan.token = movable.front();
        plan.value = sixOrOne;
        return plan;
    }
    // Several queued values lead here even with a single movable token, unlike WalkOnly in
    // PlanMovePhase. The value stays 0 because PlanTokenTap settles it after the tap.
    plan.step = LocalMoveStep::Offer;
    plan.offered = std::move(movable);
    return plan;
}

TapPlan PlanTokenTap(const SeatTokens& seat, int token, std::span<const int> queue) {
    if (token < 0 || token >= kTokens || queue.empty()) return {};
    if (queue.size() >= 2) {
        const int sixOrOne = GetSixOrOne(queue);
        // A token at home with {3, 6} needs no panel, as only the 6 lets it out; {6, 1} leaves two
        // ways out, so the panel opens.
        if (seat.index[token] >= 0 || sixOrOne == -1) return {TapStep::OpenValuePanel, 0};
        return {TapStep::Move, sixOrOne};
    }
    const int v = queue.front();
    if (!seat.CanUse(token, v)) return {};
    return {TapStep::Move, v};
}

AutoMovePlan PlanAutoMove(const SeatTokens& seat, std::span<const int> queue) {
    AutoMovePlan plan;
    if (queue.empty()) return plan;
    for (int k = 0; k < kTokens; ++k)
        if (seat.CanUse(k, queue.front())) plan.candidates.push_back(k);
    if (plan.candidates.size() < 2) {
        // Clearing a lone candidate lets the caller test just for an empty list.
        plan.candidates.clear();
        return plan;
    }
    plan.six = GetSixOrOne(queue) == 6;
    plan.value = plan.six ? 6 : queue.front();
    return plan;
}

int VictimPosition(std::span<const int> seatsOnCell, int moverSeat) {
    std::array<int, kSeats> count{};
    // The range test keeps a stray seat number from indexing outside the counts.
    for (int seat : seatsOnCell)
        if (seat >= 0 && seat < kSeats && seat != moverSeat) ++count[seat];
    // For a mover of seat 0 and the list {2, 1, 2, 3, 0}, seat 2 is a pair and seats 1 and 3 are
    // single; seat 3 is met first and position 3 is returned. The position is valid only for the
    // list in this order.
    for (int seat = kSeats - 1; seat >= 0; --seat) {
        if (count[seat] != 1) continue;
        for (std::size_t i = 0; i < seatsOnCell.size(); ++i)
            if (seatsOnCell[i] == seat) return static_cast<int>(i);
    }
    return -1;
}

// Uses the same lone-token count as VictimPosition, which knows nothing of checkpoints; here the
// caller passes that in.
bool KillPossible(bool checkpoint, std::span<const int> seatsOnCell, int seat) {
    if (checkpoint || seatsOnCell.empty()) return false;
    std::array<int, kSeats> count{};
    for (int s : seatsOnCell)
        if (s >= 0 && s < kSeats && s != seat) ++count[s];
    return std::find(count.begin(), count.end(), 1) != count.end();
}

// A positive specialMove outranks a six: (6, 1) gives BonusRoll, (6, 0) RollAfterSix and (3, 0)
// Pass.
TurnChoice ChooseTurn(int diceValue, int specialMove) {
    if (diceValue == 6 && specialMove <= 0) return TurnChoice::RollAfterSix;
    if (specialMove > 0) return TurnChoice::BonusRoll;
    return TurnChoice::Pass;
}

int NextSeat(int current, int players, const std::array<bool, kSeats>& available,
             const std::array<bool, kSeats>& won) {
    if (players != 4) {
        const int next = current + 2;
        return next >= 4 ? 0 : next;
    }
    int seat = current;
    // Four steps end on `current` itself, so a sole remaining seat gets the turn again and the
    // loop ends even when nobody is in play.
    for (int step = 0; step < kSeats; ++step) {
        seat = seat >= 3 ? 0 : seat + 1;
        if (available[seat] && !won[seat]) return seat;
    }
    return current;
}

int LeftCount(int players, const std::array<bool, kSeats>& available, const std::array<bool, kSeats>& won) {
    if (players == 4) {
        int left = 0;
        // A seat that has won is not counted as dropped out, even when it is no longer available.
        for (int s = 0; s < kSeats; ++s)
            if (!available[s] && !won[s]) ++left;
        return left;
    }
    return !available[0] || !available[2] ? 1 : 0;
}

bool WinCheck(int players, const std::array<int, kSeats>& tokensOnFinish, std::array<bool, kSeats>& won,
              const std::array<bool, kSeats>& available, std::vector<int>& winner, std::vector<Declared>* declared) {
    for (int seat = 0; seat < kSeats; ++seat) {
        if (tokensOnFinish[seat] == kTokens && !won[seat]) {
            won[seat] = true;
            // The place is read before the seat is appended, so the first winner gets 0. The `won`
            // flag keeps later calls from declaring the seat again.
            if (declared) declared->push_back({seat, static_cast<int>(winner.size())});
            winner.push_back(seat);
        }
        if (winner.size() == 1) return true;
        if (LeftCount(players, available, won) == 1) {
            // These seats go into `winner` alone; `won` and `declared` are not touched.
            if (available[0]) winner.push_back(0);
            if (available[2]) winner.push_back(2);
            return true;
        }
    }
    return false;
}

std::string TwoDigits(int value) {
    // Negative counts show as "00"; 7 becomes "07", and 100 keeps its three digits.
    if (value < 0) value = 0;
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

}  // namespace tolvani::rules
