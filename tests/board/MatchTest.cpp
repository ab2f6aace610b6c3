// The match model on its own: what each command does to the state and which events it returns.

#include "board/Match.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace tolvani {
namespace {

using Kind = MatchEvent::Kind;

// Reduces a command's events to their kinds, in order, so one comparison against a list catches a
// missing, extra or misplaced event. Seats, tokens and values are dropped; tests that need them
// read the events directly.
std::vector<Kind> Kinds(MatchEvents events) {
    std::vector<Kind> kinds;
    for (const MatchEvent& event : events) kinds.push_back(event.kind);
    return kinds;
}

// A match with scripted dice that has begun its first turn.
struct Table {
    // Scripted values for rolls that are not given a number, taken from the front. Declared before
    // match, so it exists before the dice source that reads it and outlives that source.
    std::deque<int> dice;
    // The dice source holds this table's address, so a table must stay where it was built: a
    // copied or moved one would carry a source that still reads the old table's dice.
    Match match{[this] {
        // With the script used up the dice give 5, a value that ends rolling at once, so an
        // unscripted roll cannot start a chain of sixes.
        const int value = dice.empty() ? 5 : dice.front();
        if (!dice.empty()) dice.pop_front();
        return value;
    }};
    // Leaves seat 0 in play with two players but seat 3 with four, which is why four-player tests
    // call BeginTurn once more to reach seat 0.
    explicit Table(int players) {
        match.Reset(players);
        match.BeginTurn();
    }
    // Rolls the given values for the seat in play until rolling is over.
    RollOutcome Rolls(std::initializer_list<int> values) {
        RollOutcome outcome = RollOutcome::Move;
        for (int value : values) outcome = match.Roll(value).outcome;
        return outcome;
    }
};

TEST(Match, TheFirstTurnAndTheOrderOfSeats) {
    struct Case {
        int players;
        std::vector<int> order;
    };
    // Four players start at seat 3 and wrap to 0. Two players sit at 0 and 2, so seats 1 and 3 are
    // skipped.
    const Case cases[] = {{4, {3, 0, 1, 2, 3}}, {2, {0, 2, 0, 2}}};
    for (const Case& c : cases) {
        Match match;
        match.Reset(c.players);
        std::vector<int> order;
        for (std::size_t turn = 0; turn < c.order.size(); ++turn) {
            // No dice are rolled here, so nothing holds the turn and each call hands it to the
            // next seat. The first call after Reset picks the opening seat.
            const MatchEvents events = match.BeginTurn();
            ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::TurnBegan});
            order.push_back(events.front().seat);
            // The serial counts turns begun since Reset, starting at 1.
            EXPECT_EQ(match.TurnSerial(), static_cast<int>(turn) + 1);
        }
        EXPECT_EQ(order, c.order) << c.players;
    }
}

TEST(Match, RollsQueueUpAndDecideWhatFollows) {
    struct Case {
        const char* what;
        std::vector<int> rolls;
        RollOutcome last;
        std::vector<int> queue;
        // What DiceValue should read after the last roll: 0 once rolling ends in a move, but still
        // 6 after a six, whether it earns another roll or forfeits.
        int diceValue;
    };
    const Case cases[] = {
        {"a five is played at once", {5}, RollOutcome::Move, {5}, 0},
        {"a six rolls again and is kept", {6}, RollOutcome::RollAgain, {6}, 6},
        {"six, six, three is played in roll order", {6, 6, 3}, RollOutcome::Move, {6, 6, 3}, 0},
        {"the third six forfeits", {6, 6, 6}, RollOutcome::ThreeSixes, {6, 6, 6}, 6},
    };
    for (const Case& c : cases) {
        Table table(2);
        RollOutcome outcome = RollOutcome::Move;
        for (std::size_t i = 0; i < c.rolls.size(); ++i) {
            const RollResult roll = table.match.Roll(c.rolls[i]);
            outcome = roll.outcome;
            ASSERT_EQ(roll.events.size(), 1u);
            EXPECT_EQ(roll.events.front().kind, Kind::Rolled);
            // The event's count is the roll's place in the queue, so for 6, 6, 3 it runs 1, 2, 3.
            // This also shows that the BeginTurn between the rolls keeps the sixes already queued.
            EXPECT_EQ(roll.events.front().count, static_cast<int>(i) + 1);
            // After a six the person's turn cycle gives the same seat its next roll.
            if (roll.outcome == RollOutcome::RollAgain) {
                EXPECT_EQ(table.match.BeginTurn().front().reason, MatchEvent::Reason::RollAfterSix);
            }
        }
        EXPECT_EQ(outcome, c.last) << c.what;
        EXPECT_EQ(table.match.Queue(), c.queue) << c.what;
        EXPECT_EQ(table.match.DiceValue(), c.diceValue) << c.what;
        // The third six leaves its values in the queue; it is Forfeit that clears them. With no
        // six left to earn a roll, the next BeginTurn moves from seat 0 to seat 2.
        if (outcome == RollOutcome::ThreeSixes) {
            EXPECT_EQ(Kinds(table.match.Forfeit()), std::vector<Kind>{Kind::Forfeited});
            EXPECT_TRUE(table.match.Queue().empty());
            EXPECT_EQ(table.match.BeginTurn().front().seat, 2) << "the turn passes";
        }
    }
}

TEST(Match, TheDiceSourceGivesEveryRollThatIsNotGivenFromOutside) {
    Table table(2);
    // Filling the script after construction works because the source looks at dice when a roll is
    // made, not when the match is built.
    table.dice = {6, 2};
    EXPECT_EQ(table.match.Roll().value, 6);
    EXPECT_EQ(table.match.Roll().value, 2);
    // A value given from outside bypasses the script but joins the same queue. The 2 before it had
    // already ended rolling, yet the model still accepts another value while fewer than three are
    // queued.
    EXPECT_EQ(table.match.Roll(4).value, 4);
    EXPECT_EQ(table.match.Queue(), (std::vector<int>{6, 2, 4}));
}

TEST(Match, ValuesSeatsAndTokensOutOfRangeChangeNothing) {
    Table table(2);
    // A marker with a known position: after the refused commands it must still stand at 10.
    table.match.Place(0, 0, 10);
    struct Case {
        const char* what;
        // Runs one command and tells whether it was refused. Roll says so through its outcome, the
        // other commands by returning no events.
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"a roll of 0", [&] { return table.match.Roll(0).outcome == RollOutcome::Refused; }},
        {"a roll of 7", [&] { return table.match.Roll(7).outcome == RollOutcome::Refused; }},
        {"a walk of token 4", [&] { return table.match.Walk(0, 4, 1).empty(); }},
        {"a walk of seat -1", [&] { return table.match.Walk(-1, 0, 1).empty(); }},
        {"an entry of seat 4", [&] { return table.match.Enter(4, 0).empty(); }},
        {"a capture of token -1", [&] { return table.match.Capture(2, -1).empty(); }},
        {"a turn for seat 5", [&] { return table.match.GiveTurn(5).empty(); }},
        {"a timeout of seat 9", [&] { return table.match.TimeOut(9).empty(); }},
        {"a move of token 7", [&] { return table.match.Move(7, 1).empty(); }},
    };
    // The cases run on one shared table, so a change made by any of them would show in the state
    // checks after the loop.
    for (const Case& c : cases) EXPECT_TRUE(c.refused()) << c.what;
    // Place with token 9 is judged by its effect alone, through the checks below.
    table.match.Place(0, 9, 3);
    EXPECT_TRUE(table.match.Queue().empty());
    EXPECT_EQ(table.match.Index(0, 0), 10);
    EXPECT_EQ(table.match.CurrentTurn(), 0);
    EXPECT_EQ(table.match.Life(0), Match::kLives);
    // A fourth value never joins a full queue.
    table.match.Roll(6);
    table.match.Roll(6);
    table.match.Roll(6);
    EXPECT_EQ(table.match.Roll(2).outcome, RollOutcome::Refused);
    // The refused 2 neither grew the queue nor pushed out one of the three sixes.
    EXPECT_EQ(table.match.Queue().size(), 3u);
}

TEST(Match, WalksCaptureOnlyLoneTokensOffTheSafeCells) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> others;  // seat, path index of that seat
        int from;                                 // seat 0's token 0
        int value;
        std::vector<Kind> events;
        int bonus;
        // The seat whose token goes home, or -1 when nothing is captured.
        int capturedSeat;
    };
    // Seats count their path from their own start. The numbers fit a ring of 52 cells with starts
    // 13 apart: seat 0's cell 14 is index 1 for seat 1, 40 for seat 2 (40 + 26 - 52) and 27 for
    // seat 3 (27 + 39 - 52). Index 39 of seat 2 is cell 13, the checkpoint.
    const Case cases[] = {
        {"a lone token of seat 2 is captured", {{2, 40}}, 10, 4, {Kind::Walked, Kind::Captured}, 1, 2},
        {"a block of two is not", {{2, 40}, {2, 40}}, 10, 4, {Kind::Walked}, 0, -1},
        {"a lone token on a checkpoint is not", {{2, 39}}, 9, 4, {Kind::Walked}, 0, -1},
        {"the highest seat with a lone token loses it", {{1, 1}, {3, 27}}, 10, 4, {Kind::Walked, Kind::Captured}, 1, 3},
        {"passing over a token does nothing", {{2, 40}}, 10, 6, {Kind::Walked}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table table(4);
        table.match.BeginTurn();  // seat 0
        ASSERT_EQ(table.match.CurrentTurn(), 0);
        // Counts the tokens placed per seat, so a seat listed twice gets tokens 0 and 1 and forms
        // a block, instead of moving one token twice.
        std::array<int, 4> used{};
        for (const auto& [seat, index] : c.others) table.match.Place(seat, used[seat]++, index);
        table.match.Place(0, 0, c.from);
        // Asked before the move, while the target cell still holds the others; the prediction must
        // agree with what Move then does.
        EXPECT_EQ(table.match.IsCanKill(0, c.from + c.value), c.capturedSeat >= 0);
        // Move spends a queued value, so the value has to be rolled first or the move would be
        // refused.
        table.match.Roll(c.value);
        const MatchEvents events = table.match.Move(0, c.value);
        EXPECT_EQ(Kinds(events), c.events);
        EXPECT_EQ(table.match.Index(0, 0), c.from + c.value);
        EXPECT_EQ(table.match.SpecialMove(), c.bonus);
        if (c.capturedSeat >= 0) {
            EXPECT_EQ(events[1].seat, c.capturedSeat);
            // Index -1 means at home, where a captured token is sent.
            EXPECT_EQ(table.match.Index(c.capturedSeat, events[1].token), -1);
        }
        // Occupants are listed in order of arrival, so the mover is at the back even when it joins
        // a block of two.
        const auto cell = table.match.Occupants(Match::CellOf(0, c.from + c.value));
        EXPECT_EQ(cell.back(), 0) << "the mover arrived last";
    }
}

TEST(Match, EnteringNeedsASixOrAOneAndLandsOnTheStart) {
    Table table(2);
    // Enter places the token without looking at the queue, which is empty here. The limit to
    // certain values is met below, through Move.
    EXPECT_TRUE(table.match.Enter(0, 1).size() == 1);
    EXPECT_EQ(table.match.Index(0, 1), 0);
    EXPECT_TRUE(table.match.Enter(0, 1).empty()) << "a token on the board does not enter again";
    table.match.Roll(3);
    EXPECT_TRUE(table.match.Move(2, 3).empty()) << "a three cannot leave home";
    EXPECT_EQ(table.match.Queue(), std::vector<int>{3}) << "a refused move keeps its value";
    // Token 2 is at home and a six would let it out, but the queue holds just the 3, so the value
    // is refused before it can matter.
    EXPECT_TRUE(table.match.Move(2, 6).empty()) << "a value not queued is refused";
}

TEST(Match, FinishingEarnsABonusAndTheFourthTokenHomeEndsTheMatch) {
    Table table(4);
    table.match.BeginTurn();  // seat 0
    // Index 56 is the finish, so three tokens are already home and token 0 needs exactly 6 from
    // 50.
    for (int k = 1; k < 4; ++k) table.match.Place(0, k, 56);
    table.match.Place(0, 0, 50);
    // 50 + 7 would be 57, one past the finish, so the token cannot use that throw.
    EXPECT_FALSE(table.match.Tokens(0).CanUse(0, 5 + 2)) << "no throw past the finish";
    table.match.Roll(6);
    const MatchEvents events = table.match.Move(0, 6);
    EXPECT_EQ(Kinds(events), (std::vector<Kind>{Kind::Walked, Kind::Finished, Kind::Won, Kind::MatchOver}));
    EXPECT_TRUE(table.match.Finished(0, 0));
    // The finishing token earns its bonus even though the match ends in the same move.
    EXPECT_EQ(table.match.SpecialMove(), 1);
    EXPECT_TRUE(table.match.Over());
    EXPECT_EQ(table.match.Winner(), std::vector<int>{0});
    // The end is reported again instead of a new turn, so a caller that keeps asking for turns
    // still learns that the match is over.
    EXPECT_EQ(Kinds(table.match.BeginTurn()), std::vector<Kind>{Kind::MatchOver}) << "no turn after the end";
    EXPECT_TRUE(table.match.TimeOut(0).empty());
}

TEST(Match, BonusRollsAreTakenOneAtATimeAndEmptyTheQueue) {
    Table table(2);
    table.match.Place(0, 0, 10);
    table.match.Place(2, 0, 40);  // seat 0's path cell 14
    table.match.Roll(4);
    table.match.Move(0, 4);
    ASSERT_EQ(table.match.SpecialMove(), 1);
    // The pending bonus is spent when the turn begins, not when the roll is made: the same seat
    // goes on and the counter drops from 1 to 0.
    MatchEvents turn = table.match.BeginTurn();
    EXPECT_EQ(turn.front().seat, 0);
    EXPECT_EQ(turn.front().reason, MatchEvent::Reason::BonusRoll);
    EXPECT_EQ(table.match.SpecialMove(), 0);
    // A six while a bonus is pending is not kept: the bonus roll empties the queue.
    table.match.Place(2, 1, 45);
    // 15 + 4 is cell 19, where seat 2's token at index 45 stands (45 + 26 - 52), so the next move
    // earns a second bonus.
    table.match.Place(0, 1, 15);
    table.match.Roll(4);
    table.match.Move(1, 4);  // captures again
    table.match.Roll(6);
    // Both a bonus and a six would give seat 0 another roll. The bonus is taken first, so the
    // reason is BonusRoll and the six goes with the queue.
    turn = table.match.BeginTurn();
    EXPECT_EQ(turn.front().reason, MatchEvent::Reason::BonusRoll);
    EXPECT_TRUE(table.match.Queue().empty());
    EXPECT_EQ(table.match.DiceCounter(), 0);
    table.match.Roll(2);
    // With the bonus spent and a 2 rolled, nothing keeps the seat and the turn passes.
    EXPECT_EQ(table.match.BeginTurn().front().seat, 2);
}

TEST(Match, TimeoutsAndSkipsCostLivesAndThenTheSeat) {
    struct Case {
        const char* what;
        int players;
        int seat;
        // One seat dropping out ends the match even with four players. The list can hold two
        // seats: losing seat 1 leaves 0 and 2 as winners, losing seat 0 leaves 2.
        std::vector<int> winner;
    };
    const Case cases[] = {
        {"two players, seat 2 drops out", 2, 2, {0}},
        {"two players, seat 0 drops out", 2, 0, {2}},
        {"four players, seat 1 drops out", 4, 1, {0, 2}},
        {"four players, seat 0 drops out", 4, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table table(c.players);
        while (table.match.CurrentTurn() != c.seat) table.match.BeginTurn();
        std::vector<int> lives;
        for (int timeout = 0; timeout < 3; ++timeout) {
            table.match.Roll(6);
            // The middle round uses Skip to show that it costs a life just as a timeout does. Skip
            // takes no seat and acts on the one in play, so the loop brings the turn back to this
            // seat before each round.
            const MatchEvents events = timeout == 1 ? table.match.Skip() : table.match.TimeOut(c.seat);
            ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::LifeLost});
            // The event's value is the number of lives left after the loss.
            lives.push_back(events.front().value);
            EXPECT_TRUE(table.match.Queue().empty()) << "the six is lost with the turn";
            EXPECT_NE(table.match.BeginTurn().front().seat, c.seat);
            while (table.match.CurrentTurn() != c.seat) table.match.BeginTurn();
        }
        EXPECT_EQ(lives, (std::vector<int>{2, 1, 0}));
        table.match.Place(c.seat, 0, 20);
        // At 0 lives the fourth timeout costs the seat itself: DroppedOut comes instead of another
        // LifeLost.
        EXPECT_EQ(Kinds(table.match.TimeOut(c.seat)), std::vector<Kind>{Kind::DroppedOut});
        EXPECT_FALSE(table.match.Available(c.seat));
        EXPECT_EQ(table.match.Occupants(Match::CellOf(c.seat, 20)).size(), 0u) << "its token left the board";
        // Dropping out does not itself report the end; the next BeginTurn finds it. Its last event
        // is checked, as others may come before it.
        const MatchEvents end = table.match.BeginTurn();
        EXPECT_EQ(end.back().kind, Kind::MatchOver);
        EXPECT_EQ(table.match.Winner(), c.winner);
    }
}

TEST(Match, TheComputerChoosesFromTheModelsBoard) {
    Table table(2);
    table.match.BeginTurn();  // seat 2
    table.match.Place(2, 1, 2);
    table.match.Place(2, 2, 15);
    table.match.Place(0, 0, 32);  // four ahead of seat 2's token 1
    table.match.Place(0, 1, 45);  // four ahead of seat 2's token 2
    // The 4 takes token 1 from 2 to 6 and token 2 from 15 to 19, each onto a token of seat 0. The
    // choice must be token 2, the one further along.
    table.match.Roll(4);
    const rules::AIMove move = table.match.ChooseComputerMove();
    EXPECT_EQ(move.kind, rules::AIMoveKind::Capture);
    EXPECT_EQ(move.token, 2);
    EXPECT_EQ(move.value, 4);
}

TEST(Match, UnderAServerWalksOnlyMoveAndTheServerReportsCapturesAndTurns) {
    Match match;
    match.Reset(2, Authority::Server);
    // Here the seat is named by the server through GiveTurn, where a local match works it out in
    // BeginTurn.
    EXPECT_EQ(Kinds(match.GiveTurn(0)), std::vector<Kind>{Kind::TurnBegan});
    match.Place(0, 0, 10);
    match.Place(2, 0, 40);  // seat 0's path cell 14
    match.Roll(4);
    EXPECT_EQ(Kinds(match.Move(0, 4)), std::vector<Kind>{Kind::Walked}) << "no capture of its own";
    EXPECT_EQ(match.SpecialMove(), 0);
    // Both tokens stay on the cell after the walk, until the server's capture is applied.
    EXPECT_EQ(match.Occupants(Match::CellOf(0, 14)).size(), 2u);
    const MatchEvents captured = match.Capture(2, 0);
    ASSERT_EQ(Kinds(captured), std::vector<Kind>{Kind::Captured});
    // The event keeps the index the token was taken from, since the model itself already shows -1.
    EXPECT_EQ(captured.front().from, 40);
    EXPECT_EQ(match.Index(2, 0), -1);
    EXPECT_TRUE(match.Capture(2, 0).empty()) << "a token at home cannot be captured";
    for (int k = 1; k < 4; ++k) match.Place(0, k, 56);
    match.Place(0, 0, 50);
    match.Roll(6);
    // The same position ends a local match with Won and MatchOver as well; here the walk stops at
    // Finished.
    EXPECT_EQ(Kinds(match.Move(0, 6)), (std::vector<Kind>{Kind::Walked, Kind::Finished}));
    EXPECT_FALSE(match.Over()) << "the server ends the match";
    // Leaves a 3 unplayed so that the next GiveTurn has something to clear when the seat changes.
    match.Roll(3);
    const MatchEvents turn = match.GiveTurn(2);
    EXPECT_EQ(turn.front().reason, MatchEvent::Reason::Passed);
    EXPECT_TRUE(match.Queue().empty());
    EXPECT_EQ(match.CurrentTurn(), 2);
}

}  // namespace
}  // namespace tolvani
