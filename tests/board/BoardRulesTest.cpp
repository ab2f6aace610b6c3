/*
 * Checks the rules of the board as plain functions, without any elements: where a path index lies
 * on the shared ring, which tokens may move, what a throw leads to, and who is captured, plays
 * next or has won. Index -1 stands for home, 0 to 50 for the shared ring, 51 to 55 for the seat's
 * own column and 56 for the finish. Most tests run a table of cases, and each failure prints the
 * case. Planning, captures and the computer's choice all rest on the same index and checkpoint
 * rules, so a change to those shows up in several tests.
 */
#include "board/BoardRules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tolvani::rules {
namespace {

TEST(BoardRules, CheckpointsAreTheStartsTheCellsEightAfterAndTheHomeColumn) {
    // The starts are 0, 13, 26 and 39, and eight further on lie 8, 21, 34 and 47. From 51 on the
    // seat is in its own column, where every cell counts.
    const std::set<int> safe = {0, 8, 13, 21, 26, 34, 39, 47, 51, 52, 53, 54, 55, 56};
    for (int index = 0; index <= kFinishIndex; ++index) EXPECT_EQ(ISAtCheckPoint(index), safe.count(index) == 1) << index;
}

TEST(BoardRules, SeatsShareTheRingWithStartsThirteenApart) {
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(RingCell(seat, 0), seat * 13);
        // An index without a shared cell gives -1, both in the home column and at home. Callers
        // must check for it before using the result as a ring position.
        EXPECT_EQ(RingCell(seat, 51), -1);
        EXPECT_EQ(RingCell(seat, -1), -1);
    }
    // Seat 1's start is seat 0's path cell 13; seat 3's last shared cell wraps round the ring.
    EXPECT_EQ(RingCell(1, 0), RingCell(0, 13));
    // 39 + 50 = 89, and 89 - 52 = 37.
    EXPECT_EQ(RingCell(3, 50), (39 + 50) % 52);
    // The checkpoints are the same eight ring cells for every seat.
    std::set<int> firstSeat;
    for (int index = 0; index <= kLastSharedIndex; ++index)
        if (ISAtCheckPoint(index)) firstSeat.insert(RingCell(0, index));
    for (int seat = 1; seat < 4; ++seat)
        for (int index = 0; index <= kLastSharedIndex; ++index)
            if (ISAtCheckPoint(index)) {
                // Seat 1's index 8, for example, is ring cell 13 + 8 = 21, which seat 0 knows as
                // its own checkpoint 21.
                EXPECT_EQ(firstSeat.count(RingCell(seat, index)), 1u) << seat << " " << index;
            }
}

TEST(BoardRules, MovabilityNeedsAnExactThrowAndAOneOrSixToLeaveHome) {
    struct Case {
        int index;
        bool finished;
        int value;
        bool movable;
    };
    // The finish at 56 must be hit exactly: 50 with 6 lands on it, while 51 with 6 would reach 57
    // and is refused. From home only 1 and 6 work, and the finished flag rules out a move even at
    // index -1.
    const Case cases[] = {
        {50, false, 6, true},  {51, false, 6, false}, {55, false, 1, true}, {55, false, 2, false},
        {-1, false, 1, true},  {-1, false, 6, true},  {-1, false, 5, false}, {56, true, 1, false},
        {-1, true, 6, false},  {0, false, 5, true},   {52, false, 4, true},  {52, false, 5, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CanMove(c.index, c.finished, c.value), c.movable) << c.index << " by " << c.value;
}

TEST(BoardRules, SixOrOneIsTheEnteringValueOnlyWhenExactlyOneIsQueued) {
    struct Case {
        std::vector<int> queue;
        int result;
    };
    // What counts is which of the two values are present, not how often. {6, 6, 3} gives 6, but
    // {6, 6, 1} gives -1 because both kinds are there and the player has to choose.
    const Case cases[] = {{{6, 1}, -1}, {{6, 4}, 6}, {{6, 6, 1}, -1}, {{1}, 1}, {{3}, -1}, {{}, -1}, {{6, 6, 3}, 6}};
    for (const Case& c : cases) EXPECT_EQ(GetSixOrOne(c.queue), c.result);
}

TEST(BoardRules, RemoveFirstTakesOneMatchingValue) {
    // The vector is changed in place. One 6 goes and the other stays, and a value that is not
    // found leaves the queue as it was and returns false.
    std::vector<int> queue{6, 6, 3};
    EXPECT_TRUE(RemoveFirst(queue, 6));
    EXPECT_EQ(queue, (std::vector<int>{6, 3}));
    EXPECT_FALSE(RemoveFirst(queue, 5));
    EXPECT_EQ(queue, (std::vector<int>{6, 3}));
}

// Without a second argument all four finished flags are false, so a table row names them only when
// a token is done.
SeatTokens Seat(std::array<int, 4> index, std::array<bool, 4> finished = {}) {
    SeatTokens seat;
    seat.index = index;
    seat.finished = finished;
    return seat;
}

TEST(BoardRules, MovePhasePlansFollowTheQueueAndTheTokens) {
    struct Case {
        const char* what;
        SeatTokens seat;
        std::vector<int> queue;
        MovePhaseStep step;
        int token;
        int value;
        std::vector<int> offered;
        bool hints;
    };
    const SeatTokens home = Seat({-1, -1, -1, -1});
    // The queue is tried in order against the finish at 56. From 51, a 6 would reach 57, so the 3
    // is used. From 53, neither 6 nor 5 fits and the turn passes. With a token on 20 and 6, 4
    // queued, the 6 could also bring a token out, so all four are offered.
    const Case cases[] = {
        {"all home and a single six: token 0 enters", home, {6}, MovePhaseStep::EnterFirst, 0, 6, {}, false},
        {"all home and a single one: token 0 enters", home, {1}, MovePhaseStep::EnterFirst, 0, 1, {}, false},
        {"all home and 6, 1: the player chooses", home, {6, 1}, MovePhaseStep::Offer, -1, 0, {0, 1, 2, 3}, false},
        {"all home and 6, 6, 3: token 0 enters with a six", home, {6, 6, 3}, MovePhaseStep::EnterFirst, 0, 6, {}, false},
        {"all home and a five: dropped after a wait", home, {5}, MovePhaseStep::DropAfterWait, -1, 5, {}, false},
        {"6, 4 with one on 20: every token offered", Seat({20, -1, -1, -1}), {6, 4}, MovePhaseStep::Offer, -1, 0, {0, 1, 2, 3}, false},
        {"one movable token for a single value moves alone", Seat({20, -1, -1, -1}), {3}, MovePhaseStep::MoveAlone, 0, 3, {}, false},
        {"two movable tokens for a single value: offered with hints", Seat({20, 30, -1, -1}), {3}, MovePhaseStep::Offer, -1, 3, {0, 1}, true},
        {"lone token on 45 walks the first usable value", Seat({45, 56, 56, 56}, {false, true, true, true}), {6, 6, 3}, MovePhaseStep::WalkOnly, 0, 6, {}, false},
        {"lone token on 51 skips a six that passes the finish", Seat({51, 56, 56, 56}, {false, true, true, true}), {6, 3}, MovePhaseStep::WalkOnly, 0, 3, {}, false},
        {"nothing can use 6, 5: the turn passes", Seat({53, 56, 56, 56}, {false, true, true, true}), {6, 5}, MovePhaseStep::PassTurn, -1, 0, {}, false},
    };
    for (const Case& c : cases) {
        const MovePhasePlan plan = PlanMovePhase(c.seat, c.queue);
        EXPECT_EQ(plan.step, c.step) << c.what;
        // The value is compared only for steps that use a single one. For an offer or a passed
        // turn the number in the table has no effect.
        if (c.step != MovePhaseStep::Offer && c.step != MovePhaseStep::PassTurn) {
            EXPECT_EQ(plan.value, c.value) << c.what;
        }
        // A token of -1 in the table means that none is expected, and plan.token is then not
        // looked at.
        if (c.token >= 0) {
            EXPECT_EQ(plan.token, c.token) << c.what;
        }
        EXPECT_EQ(plan.offered, c.offered) << c.what;
        EXPECT_EQ(plan.showHints, c.hints) << c.what;
    }
}

TEST(BoardRules, VictimIsTheHighestSeatWithALoneToken) {
    struct Case {
        std::vector<int> seats;  // arrival order, mover last
        int mover;
        int victim;
    };
    // The result is a position in the arrival list, not a seat. In {3, 1, 1, 2} with mover 2, seat
    // 1 has two tokens and is protected, so seat 3 at position 0 is taken. The mover's own tokens
    // are never victims, and -1 means no capture.
    const Case cases[] = {
        {{1, 3, 0}, 0, 1},        // seats 1 and 3 alone: seat 3's token (position 1)
        {{2, 2, 0}, 0, -1},       // a block of seat 2 is never captured
        {{2, 2, 1, 0}, 0, 2},     // block of 2 stays, lone seat 1 goes
        {{0, 0}, 0, -1},          // own tokens only
        {{3, 1, 1, 2}, 2, 0},     // seat 3 alone, seat 1 is a block
        {{2}, 2, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(VictimPosition(c.seats, c.mover), c.victim);
}

TEST(BoardRules, KillIsPossibleOnlyOffCheckpointsAgainstALoneToken) {
    // The arguments are whether the cell is a checkpoint, the seats standing there, and the
    // mover's seat.
    EXPECT_TRUE(KillPossible(false, std::vector<int>{2}, 0));
    EXPECT_FALSE(KillPossible(true, std::vector<int>{2}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{2, 2}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{0}, 0));
    // A block protects only its own seat: the pair of seat 2 stays, but seat 3's single token can
    // still be captured.
    EXPECT_TRUE(KillPossible(false, std::vector<int>{2, 2, 3}, 0));
}

TEST(BoardRules, ComputerPrefersCaptureThenEntryThenTheMostAdvancedToken) {
    struct Case {
        const char* what;
        SeatTokens seat;
        std::vector<int> queue;
        std::set<int> killable;  // landing indices where a capture would happen
        AIMoveKind kind;
        int token;
        int value;
    };
    // With tokens on 5 and 15 and a 4, both 9 and 19 would capture, and the later candidate, token
    // 2, is chosen. From 10 with 6 and 2, both 16 and 12 capture, and the later value 2 is used.
    // From 48 a 4 lands on 52, in the home column, so it is a plain advance even though the table
    // marks it as killable.
    const Case cases[] = {
        {"13 is a checkpoint, so the last token at home enters with the 6", Seat({10, -1, -1, -1}), {6, 3}, {}, AIMoveKind::Enter, 3, 6},
        {"then the most advanced token takes the 3", Seat({10, -1, -1, 0}), {3}, {}, AIMoveKind::Advance, 0, 3},
        {"two captures: the last candidate wins", Seat({-1, 5, 15, -1}), {4}, {9, 19}, AIMoveKind::Capture, 2, 4},
        {"no capture: the token on 30 moves", Seat({12, 30, -1, -1}), {5}, {}, AIMoveKind::Advance, 1, 5},
        {"equal tokens: the lower number moves", Seat({20, 20, 56, 56}, {false, false, true, true}), {6}, {}, AIMoveKind::Advance, 0, 6},
        {"nobody can use the first value: dropped", Seat({-1, -1, -1, -1}), {5}, {}, AIMoveKind::Drop, -1, 5},
        {"a capture beyond the shared track is no candidate", Seat({48, -1, -1, -1}), {4}, {52}, AIMoveKind::Advance, 0, 4},
        {"latest value for the capturing token", Seat({10, -1, -1, -1}), {6, 2}, {16, 12}, AIMoveKind::Capture, 0, 2},
    };
    for (const Case& c : cases) {
        // The rule does not look at other players itself. It asks this callback about a landing
        // index, and here the answer comes from the case's set.
        const AIMove move = ChooseAIMove(c.seat, c.queue, [&](int landing) { return c.killable.count(landing) == 1; });
        EXPECT_EQ(move.kind, c.kind) << c.what;
        EXPECT_EQ(move.token, c.token) << c.what;
        EXPECT_EQ(move.value, c.value) << c.what;
    }
}

TEST(BoardRules, TurnOrderGoesRoundFourSeatsOrAlternatesTwo) {
    const std::array<bool, 4> all{true, true, true, true}, none{};
    EXPECT_EQ(NextSeat(2, 4, all, none), 3);
    EXPECT_EQ(NextSeat(3, 4, all, none), 0);
    // Seat 1 is passed over in both of these calls, once because it is not available and once
    // because its flag in the last array is set.
    EXPECT_EQ(NextSeat(0, 4, {true, false, true, true}, none), 2);
    EXPECT_EQ(NextSeat(0, 4, all, {false, true, false, false}), 2);
    // With two players the seats in use are 0 and 2, so the turn swaps between them and never
    // visits 1 or 3.
    EXPECT_EQ(NextSeat(2, 2, {true, false, true, false}, none), 0);
    EXPECT_EQ(NextSeat(0, 2, {true, false, true, false}, none), 2);
}

TEST(BoardRules, TurnChoiceKeepsTheSixUnlessABonusIsPending) {
    EXPECT_EQ(ChooseTurn(6, 0), TurnChoice::RollAfterSix);
    // A pending bonus comes before the roll earned by a six, so with both present the bonus is
    // used first.
    EXPECT_EQ(ChooseTurn(6, 1), TurnChoice::BonusRoll);
    EXPECT_EQ(ChooseTurn(0, 2), TurnChoice::BonusRoll);
    EXPECT_EQ(ChooseTurn(0, 0), TurnChoice::Pass);
    // A count below zero is treated like no bonus at all.
    EXPECT_EQ(ChooseTurn(3, -1), TurnChoice::Pass);
}

TEST(BoardRules, WinCheckDeclaresTheStandings) {
    struct Case {
        const char* what;
        int players;
        std::array<int, 4> onFinish;
        std::array<bool, 4> available;
        bool over;
        std::vector<int> winner;
    };
    // Four tokens on the finish end the game, even while others are still playing. When a seat
    // drops out of four, seats 0 and 2 are named if seat 1 is missing, but only seat 2 if seat 0
    // is. Three tokens each are not enough for anyone.
    const Case cases[] = {
        {"two players, seat 2 brings its last token home", 2, {1, 0, 4, 0}, {true, false, true, false}, true, {2}},
        {"two players, seat 2 dropped out", 2, {0, 0, 0, 0}, {true, false, false, false}, true, {0}},
        {"two players, seat 0 dropped out", 2, {0, 0, 0, 0}, {false, false, true, false}, true, {2}},
        {"four players, seat 1 dropped out", 4, {0, 0, 0, 0}, {true, false, true, true}, true, {0, 2}},
        {"four players, seat 0 dropped out", 4, {0, 0, 0, 0}, {false, true, true, true}, true, {2}},
        {"four players, seat 3 finishes while the others play", 4, {3, 2, 0, 4}, {true, true, true, true}, true, {3}},
        {"nobody done", 4, {3, 3, 3, 3}, {true, true, true, true}, false, {}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because WinCheck writes to won, winner and declared.
        std::array<bool, 4> won{};
        std::vector<int> winner;
        std::vector<Declared> declared;
        EXPECT_EQ(WinCheck(c.players, c.onFinish, won, c.available, winner, &declared), c.over) << c.what;
        EXPECT_EQ(winner, c.winner) << c.what;
        // Every declared seat must also be marked in won, so that the two records agree.
        for (const Declared& d : declared) EXPECT_TRUE(won[d.seat]) << c.what;
    }
    // Counts seats that are gone without having won. Seat 1 is missing here and counts, but not in
    // the next line, where its won flag is set. With two players, the unused seats 1 and 3 do not
    // count as having left.
    EXPECT_EQ(LeftCount(4, {true, false, true, true}, {false, false, false, false}), 1);
    EXPECT_EQ(LeftCount(4, {true, false, true, true}, {false, true, false, false}), 0);
    EXPECT_EQ(LeftCount(2, {true, false, true, false}, {}), 0);
}

TEST(BoardRules, TimerTextsHaveTwoDigits) {
    EXPECT_EQ(TwoDigits(30), "30");
    EXPECT_EQ(TwoDigits(6), "06");
    EXPECT_EQ(TwoDigits(0), "00");
    // A timer that has run past its end shows 00 and no minus sign.
    EXPECT_EQ(TwoDigits(-2), "00");
}

}  // namespace
}  // namespace tolvani::rules
