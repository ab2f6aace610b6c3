/*
 * Checks the board's rules as plain functions, without a scene or a server: the track, which token
 * may use a throw, the plans for a move phase or a tap, captures, the computer's choice, turn
 * order and the final standings. Positions are path indices: -1 is home, 0 to 50 the shared ring,
 * 51 to 55 the private column and 56 the finish. A queue holds the thrown values in order, and a
 * SeatTokens holds four indices with their finished flags. Most tests walk a table of cases whose
 * text appears in the failure message. The tests share no state, so they can run in any order.
 */
#include "board/BoardRules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tolvani::rules {
namespace {

TEST(BoardRules, CheckpointsAreTheStartsTheCellsEightAfterAndTheHomeColumn) {
    // The starts 0, 13, 26 and 39, the cells eight further on (8, 21, 34 and 47), then 51 to 56.
    // The loop visits every index up to the finish, so an extra checkpoint fails just as a missing
    // one does.
    const std::set<int> safe = {0, 8, 13, 21, 26, 34, 39, 47, 51, 52, 53, 54, 55, 56};
    for (int index = 0; index <= kFinishIndex; ++index) EXPECT_EQ(ISAtCheckPoint(index), safe.count(index) == 1) << index;
}

TEST(BoardRules, SeatsShareTheRingWithStartsThirteenApart) {
    for (int seat = 0; seat < 4; ++seat) {
        // Each seat counts its own path from 0, and the ring cell is that index shifted by 13 per
        // seat. Index 51 is already in the private column and -1 is home, so neither has a ring
        // cell and both give -1.
        EXPECT_EQ(RingCell(seat, 0), seat * 13);
        EXPECT_EQ(RingCell(seat, 51), -1);
        EXPECT_EQ(RingCell(seat, -1), -1);
    }
    // Seat 1's start is seat 0's path cell 13; seat 3's last shared cell wraps round the ring.
    EXPECT_EQ(RingCell(1, 0), RingCell(0, 13));
    // 39 + 50 = 89, which wraps to ring cell 37.
    EXPECT_EQ(RingCell(3, 50), (39 + 50) % 52);
    // The checkpoints are the same eight ring cells for every seat.
    std::set<int> firstSeat;
    // Seat 0's path indices equal its ring cells, so its checkpoints serve as the reference set.
    // The loop stops at the last shared index because the column beyond has no ring cell to
    // compare.
    for (int index = 0; index <= kLastSharedIndex; ++index)
        if (ISAtCheckPoint(index)) firstSeat.insert(RingCell(0, index));
    for (int seat = 1; seat < 4; ++seat)
        for (int index = 0; index <= kLastSharedIndex; ++index)
            if (ISAtCheckPoint(index)) {
                // For example, seat 3's index 13 is 39 + 13 = 52, which wraps to cell 0, and its
                // index 21 wraps to cell 8; both are in seat 0's set. If they were not, a cell
                // could protect one seat's token and expose another's.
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
    // A throw may land on 56 but not pass it: 50 + 6 = 56 is allowed, 51 + 6 = 57 is not. From
    // home only a 1 or a 6 works. The finished flag overrides the index, which is why the row with
    // -1, finished and a 6 expects false.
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
    // The count is of kinds, not of dice: 6, 6, 3 still gives 6 because no 1 competes with it,
    // while 6, 6, 1 gives -1 because the player has a real choice. -1 also covers a queue with
    // neither value and an empty queue.
    const Case cases[] = {{{6, 1}, -1}, {{6, 4}, 6}, {{6, 6, 1}, -1}, {{1}, 1}, {{3}, -1}, {{}, -1}, {{6, 6, 3}, 6}};
    for (const Case& c : cases) EXPECT_EQ(GetSixOrOne(c.queue), c.result);
}

TEST(BoardRules, RemoveFirstTakesOneMatchingValue) {
    std::vector<int> queue{6, 6, 3};
    // Two queued sixes are two separate moves, so using one must leave the other and keep the
    // order of the rest. A value that is not queued returns false and leaves the queue untouched.
    EXPECT_TRUE(RemoveFirst(queue, 6));
    EXPECT_EQ(queue, (std::vector<int>{6, 3}));
    EXPECT_FALSE(RemoveFirst(queue, 5));
    EXPECT_EQ(queue, (std::vector<int>{6, 3}));
}

// The finished flags are independent of the indices and default to false, so a case with a token
// on 56 has to pass its flag as well.
SeatTokens Seat(std::array<int, 4> index, std::array<bool, 4> finished = {}) {
    SeatTokens seat;
    seat.index = index;
    seat.finished = finished;
    return seat;
}

TEST(BoardRules, MovePhasePlansFollowTheQueueAndTheTokens) {
    // A token of -1 means the row names no single token. The offered list holds token numbers in
    // ascending order, and hints are expected only in the row where two tokens compete for one
    // value.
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
    // A lone unfinished token takes the first queued value that fits. From 45 the first 6 reaches
    // 51; from 51 a 6 would reach 57, so the 3 is used and lands on 54; from 53 both 6 and 5 pass
    // 56, so the turn passes. With several values and other tokens still in play, the player
    // chooses.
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
        // Offers and passes settle on no single value, so the value in those rows is not compared.
        if (c.step != MovePhaseStep::Offer && c.step != MovePhaseStep::PassTurn) {
            EXPECT_EQ(plan.value, c.value) << c.what;
        }
        // Rows without a named token skip this check, so the plan's token is left unconstrained
        // there.
        if (c.token >= 0) {
            EXPECT_EQ(plan.token, c.token) << c.what;
        }
        EXPECT_EQ(plan.offered, c.offered) << c.what;
        EXPECT_EQ(plan.showHints, c.hints) << c.what;
    }
}

// The online board's local move phase: the server ends the turn, so the plan only waits,
// sends a move by itself or offers tokens.
TEST(BoardRules, LocalMovePlansCoverEveryQueueAndTokenPosition) {
    // Unlike the previous table, every field is compared in every row, including token -1 and
    // value 0. A single queued value is reported even when the plan is to wait, while several
    // values give 0 unless one of them decides an entry from home.
    struct Case {
        const char* what;
        SeatTokens seat;
        std::vector<int> queue;
        LocalMoveStep step;
        int token;
        int value;
        std::vector<int> offered;
    };
    const SeatTokens home = Seat({-1, -1, -1, -1});
    const SeatTokens done = Seat({56, 56, 56, 56}, {true, true, true, true});
    // Two cells short of the finish with no other token to help: a 2 lands exactly on 56, while 5
    // and 6 overshoot.
    const SeatTokens lastOn54 = Seat({54, 56, 56, 56}, {false, true, true, true});
    // The contrast with the other planner is deliberate: the lone token on 45 with 6, 6, 3 is
    // offered here instead of walked, and a useless single throw waits instead of being dropped. A
    // token moves by itself only for a single value that no other token can use, as with the one
    // on 0 and a 4, since tokens at home need a 1 or a 6.
    const Case cases[] = {
        {"nothing queued: wait", home, {}, LocalMoveStep::Wait, -1, 0, {}},
        {"all home and a single six: token 0 is sent", home, {6}, LocalMoveStep::EnterFromHome, 0, 6, {}},
        {"all home and a single one: token 0 is sent", home, {1}, LocalMoveStep::EnterFromHome, 0, 1, {}},
        {"all home and a single three: nothing can move", home, {3}, LocalMoveStep::Wait, -1, 3, {}},
        {"all home and 6, 3: token 0 enters with the six", home, {6, 3}, LocalMoveStep::EnterFromHome, 0, 6, {}},
        {"all home and 1, 4: token 0 enters with the one", home, {4, 1}, LocalMoveStep::EnterFromHome, 0, 1, {}},
        {"all home and 6, 1: the player chooses", home, {6, 1}, LocalMoveStep::Offer, -1, 0, {0, 1, 2, 3}},
        {"all home and 6, 6, 1: the player chooses", home, {6, 6, 1}, LocalMoveStep::Offer, -1, 0, {0, 1, 2, 3}},
        {"all home and 6, 6, 3: token 0 enters with a six", home, {6, 6, 3}, LocalMoveStep::EnterFromHome, 0, 6, {}},
        {"one on 54 and a three, three at home: nothing can move", Seat({54, -1, -1, -1}), {3}, LocalMoveStep::Wait, -1, 3, {}},
        {"one on 54 and a two, others finished: it is sent after the pause", lastOn54, {2}, LocalMoveStep::MoveAfterPause, 0, 2, {}},
        {"one on 55 and a one: it is sent after the pause", Seat({55, 56, 56, 56}, {false, true, true, true}), {1}, LocalMoveStep::MoveAfterPause, 0, 1, {}},
        {"one on 51 and a six: passes the finish, wait", Seat({51, 56, 56, 56}, {false, true, true, true}), {6}, LocalMoveStep::Wait, -1, 6, {}},
        {"one on 50 and a six reaches the finish alone", Seat({50, 56, 56, 56}, {false, true, true, true}), {6}, LocalMoveStep::MoveAfterPause, 0, 6, {}},
        {"one on the start cell, three home, a four: it moves alone", Seat({0, -1, -1, -1}), {4}, LocalMoveStep::MoveAfterPause, 0, 4, {}},
        {"one on 20, three home, a six: all four offered", Seat({20, -1, -1, -1}), {6}, LocalMoveStep::Offer, -1, 6, {0, 1, 2, 3}},
        {"two on the path, a three: both offered", Seat({20, 30, -1, -1}), {3}, LocalMoveStep::Offer, -1, 3, {0, 1}},
        {"one on 20, three home, 6, 4: offered, nothing moves by itself", Seat({20, -1, -1, -1}), {6, 4}, LocalMoveStep::Offer, -1, 0, {0, 1, 2, 3}},
        {"finished tokens are never offered", Seat({56, 10, -1, 56}, {true, false, false, true}), {6, 2}, LocalMoveStep::Offer, -1, 0, {1, 2}},
        {"a lone token with several values is offered, not walked", Seat({45, 56, 56, 56}, {false, true, true, true}), {6, 6, 3}, LocalMoveStep::Offer, -1, 0, {0}},
        {"every token finished: wait", done, {6}, LocalMoveStep::Wait, -1, 6, {}},
        {"on 54 with 6, 5: nothing fits, wait", lastOn54, {6, 5}, LocalMoveStep::Wait, -1, 0, {}},
    };
    for (const Case& c : cases) {
        const LocalMovePlan plan = PlanLocalMove(c.seat, c.queue);
        EXPECT_EQ(plan.step, c.step) << c.what;
        EXPECT_EQ(plan.token, c.token) << c.what;
        EXPECT_EQ(plan.value, c.value) << c.what;
        EXPECT_EQ(plan.offered, c.offered) << c.what;
    }
}

TEST(BoardRules, ATapOpensTheValuePanelUnlessOneEnteringValueDecides) {
    struct Case {
        const char* what;
        SeatTokens seat;
        int token;
        std::vector<int> queue;
        TapStep step;
        int value;
    };
    const SeatTokens oneOut = Seat({20, -1, -1, -1});
    // With one value queued, a tap either moves the token or does nothing. With several, a token
    // at home moves at once if exactly one of 6 and 1 is queued; otherwise the panel opens, even
    // for 3, 4, which cannot bring it out. A token on the path with several values opens the
    // panel. Token 4 is outside 0 to 3 and is ignored.
    const Case cases[] = {
        {"nothing queued", oneOut, 0, {}, TapStep::Ignore, 0},
        {"a token on the path with one value it fits", oneOut, 0, {4}, TapStep::Move, 4},
        {"a token on 54 with a three that passes the finish", Seat({54, -1, -1, -1}), 0, {3}, TapStep::Ignore, 0},
        {"a token at home with a single four", oneOut, 1, {4}, TapStep::Ignore, 0},
        {"a token at home with a single one", oneOut, 1, {1}, TapStep::Move, 1},
        {"a token at home with 6, 4 enters with the six", oneOut, 1, {6, 4}, TapStep::Move, 6},
        {"a token at home with 4, 1 enters with the one", oneOut, 2, {4, 1}, TapStep::Move, 1},
        {"a token at home with 6, 1: the player picks", oneOut, 1, {6, 1}, TapStep::OpenValuePanel, 0},
        {"a token at home with 3, 4: the panel shows nothing it can use", oneOut, 1, {3, 4}, TapStep::OpenValuePanel, 0},
        {"a token on the path with 6, 4: the player picks", oneOut, 0, {6, 4}, TapStep::OpenValuePanel, 0},
        {"a token on the path with 6, 6, 3: the player picks", oneOut, 0, {6, 6, 3}, TapStep::OpenValuePanel, 0},
        {"no such token", oneOut, 4, {6}, TapStep::Ignore, 0},
    };
    for (const Case& c : cases) {
        const TapPlan plan = PlanTokenTap(c.seat, c.token, c.queue);
        EXPECT_EQ(plan.step, c.step) << c.what;
        EXPECT_EQ(plan.value, c.value) << c.what;
    }
}

TEST(BoardRules, TheAutomaticMoveNeedsTwoCandidatesForTheFirstValue) {
    struct Case {
        const char* what;
        SeatTokens seat;
        std::vector<int> queue;
        std::vector<int> candidates;
        int value;
        bool six;
    };
    // Candidates are judged by the first value alone, and fewer than two give an empty list. The
    // value sent can differ from it: for 2, 6 only the tokens on 20 and 30 can use the 2, yet the
    // move is by 6 because the queue holds a 6 and no 1. With 6, 1 neither decides, so the first
    // value is sent and the six flag stays false.
    const Case cases[] = {
        {"an empty queue has no candidate", Seat({20, 30, -1, -1}), {}, {}, 0, false},
        {"one candidate: nothing is sent", Seat({20, -1, -1, -1}), {3}, {}, 0, false},
        {"two on the path and a three", Seat({20, 30, -1, -1}), {3}, {0, 1}, 3, false},
        {"6, 2 moves a candidate by six", Seat({20, 30, -1, -1}), {6, 2}, {0, 1, 2, 3}, 6, true},
        {"2, 6 still moves by six: the candidates are those of the two", Seat({20, 30, -1, -1}), {2, 6}, {0, 1}, 6, true},
        {"6, 1 holds both entering values: the first value", Seat({20, 30, -1, -1}), {6, 1}, {0, 1, 2, 3}, 6, false},
        {"finished tokens are no candidates", Seat({56, 10, 12, 56}, {true, false, false, true}), {4}, {1, 2}, 4, false},
        {"all at home and a five", Seat({-1, -1, -1, -1}), {5}, {}, 0, false},
    };
    for (const Case& c : cases) {
        const AutoMovePlan plan = PlanAutoMove(c.seat, c.queue);
        EXPECT_EQ(plan.candidates, c.candidates) << c.what;
        // Without candidates nothing is sent, so the value and the flag carry no meaning and are
        // not compared.
        if (!c.candidates.empty()) {
            EXPECT_EQ(plan.value, c.value) << c.what;
            EXPECT_EQ(plan.six, c.six) << c.what;
        }
    }
}

TEST(BoardRules, MovableListsTheTokensThatCanUseAnyQueuedValue) {
    // One usable value is enough: 54 takes the 2, the token at home takes the 6 and the token on
    // 10 can use either. With only a 3, the first would reach 57 and the second cannot leave home,
    // so only token 2 remains.
    EXPECT_EQ(Seat({54, -1, 10, 56}, {false, false, false, true}).Movable(std::vector<int>{2, 6}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Seat({54, -1, 10, 56}, {false, false, false, true}).Movable(std::vector<int>{3}), (std::vector<int>{2}));
    EXPECT_TRUE(Seat({-1, -1, -1, -1}).Movable(std::vector<int>{}).empty());
}

TEST(BoardRules, VictimIsTheHighestSeatWithALoneToken) {
    struct Case {
        std::vector<int> seats;  // arrival order, mover last
        int mover;
        int victim;
    };
    // The result is a position in the arrival list, not a seat number. In 3, 1, 1, 2 seat 1 stands
    // twice and is protected, so the victim is seat 3 at position 0. -1 means there is nobody to
    // capture.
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
    // The arguments are whether the cell is a checkpoint, the seats already standing there and the
    // moving seat. In the last line the pair of seat 2 stays protected, but the lone token of seat
    // 3 beside it still makes a capture possible.
    EXPECT_TRUE(KillPossible(false, std::vector<int>{2}, 0));
    EXPECT_FALSE(KillPossible(true, std::vector<int>{2}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{2, 2}, 0));
    EXPECT_FALSE(KillPossible(false, std::vector<int>{0}, 0));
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
    // Later finds replace earlier ones among captures: with a 4, tokens on 5 and 15 would capture
    // on 9 and 19, and token 2 is chosen; with 6, 2 from 10, both 16 and 12 capture, and the 2 is
    // chosen. Advancing works the other way on a tie, where the lower token number stays. From 48
    // a 4 lands on 52, in the private column, so it is a plain advance although the table marks 52
    // as killable.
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
        // The chooser sees the other seats only through this predicate on the landing index, so
        // each row can declare captures without setting up opponents.
        const AIMove move = ChooseAIMove(c.seat, c.queue, [&](int landing) { return c.killable.count(landing) == 1; });
        EXPECT_EQ(move.kind, c.kind) << c.what;
        EXPECT_EQ(move.token, c.token) << c.what;
        EXPECT_EQ(move.value, c.value) << c.what;
    }
}

TEST(BoardRules, TurnOrderGoesRoundFourSeatsOrAlternatesTwo) {
    // The first array marks the seats still available, the second those to be skipped although
    // available. Either one moves the turn on from seat 0 past seat 1 to seat 2. Two players sit
    // on seats 0 and 2, so the turn swaps between those.
    const std::array<bool, 4> all{true, true, true, true}, none{};
    EXPECT_EQ(NextSeat(2, 4, all, none), 3);
    EXPECT_EQ(NextSeat(3, 4, all, none), 0);
    EXPECT_EQ(NextSeat(0, 4, {true, false, true, true}, none), 2);
    EXPECT_EQ(NextSeat(0, 4, all, {false, true, false, false}), 2);
    EXPECT_EQ(NextSeat(2, 2, {true, false, true, false}, none), 0);
    EXPECT_EQ(NextSeat(0, 2, {true, false, true, false}, none), 2);
}

TEST(BoardRules, TurnChoiceKeepsTheSixUnlessABonusIsPending) {
    EXPECT_EQ(ChooseTurn(6, 0), TurnChoice::RollAfterSix);
    // A pending bonus wins over a 6 when both apply. A count of -1 behaves like none pending.
    EXPECT_EQ(ChooseTurn(6, 1), TurnChoice::BonusRoll);
    EXPECT_EQ(ChooseTurn(0, 2), TurnChoice::BonusRoll);
    EXPECT_EQ(ChooseTurn(0, 0), TurnChoice::Pass);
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
    // The onFinish numbers count each seat's tokens on the finish, and four complete a seat. A
    // single dropout or a single completed seat ends the game even when three others could play
    // on, while three tokens home for every seat does not. The winner list is compared in order.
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
        // WinCheck writes to these, so every row starts with fresh ones; a seat left marked by one
        // row would distort the next.
        std::array<bool, 4> won{};
        std::vector<int> winner;
        std::vector<Declared> declared;
        EXPECT_EQ(WinCheck(c.players, c.onFinish, won, c.available, winner, &declared), c.over) << c.what;
        EXPECT_EQ(winner, c.winner) << c.what;
        // Each declared seat must also be marked as won, so that the standings and the flags
        // cannot disagree.
        for (const Declared& d : declared) EXPECT_TRUE(won[d.seat]) << c.what;
    }
    // Counts the seats that are gone but not yet flagged in the second array: seat 1 counts once,
    // and no longer when its flag is set. With two players, seats 1 and 3 were never taken and do
    // not count.
    EXPECT_EQ(LeftCount(4, {true, false, true, true}, {false, false, false, false}), 1);
    EXPECT_EQ(LeftCount(4, {true, false, true, true}, {false, true, false, false}), 0);
    EXPECT_EQ(LeftCount(2, {true, false, true, false}, {}), 0);
}

TEST(BoardRules, TimerTextsHaveTwoDigits) {
    EXPECT_EQ(TwoDigits(30), "30");
    EXPECT_EQ(TwoDigits(6), "06");
    EXPECT_EQ(TwoDigits(0), "00");
    // A countdown that runs past zero shows "00" and never a minus sign.
    EXPECT_EQ(TwoDigits(-2), "00");
}

}  // namespace
}  // namespace tolvani::rules
