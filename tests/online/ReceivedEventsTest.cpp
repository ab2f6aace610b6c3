// What each event's reader takes from a payload and what it refuses, as tables of good and bad
// payloads.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/ReceivedEvents.h"

namespace tolvani {
namespace {

using nlohmann::json;

// A payload and the refusal it earns (empty: it reads).
struct Case {
    json payload;
    std::string refusal;
};

// Needs of a reading only that it tests as true or false and answers Why(), so it serves readers
// whose results differ in type. Reasons are compared whole, so rewording a refusal in a reader
// breaks its table here.
template <typename Reader>
void ExpectRefusals(Reader read, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto reading = read(c.payload);
        if (c.refusal.empty()) {
            EXPECT_TRUE(reading) << c.payload.dump() << ": " << (reading ? "" : reading.Why());
        } else {
            EXPECT_FALSE(reading) << c.payload.dump();
            // Why() is asked only of a refused reading; one that read by mistake has already
            // failed above.
            if (!reading) {
                EXPECT_EQ(reading.Why(), c.refusal) << c.payload.dump();
            }
        }
    }
}

// A list of one user whose first token stands at index; the other three, -1, 0 and 5, are on the
// path, so index alone decides whether the list reads. The tables below take 56 as the last index
// that reads and refuse 57, 58 and -2.
json Tokens(int index) {
    return json::array({{{"user_id", "u1"}, {"tokens", json::array({index, -1, 0, 5})}}});
}

// Seats run from 0 to 3, so 4 and -1 are refused, as is a seat sent as text. One reason covers
// seat and name, and a payload that is not an object gets it too instead of an exception.
TEST(ReceivedEvents, PlayerJoinNeedsASeatAndANameAndTakesThePictureWhenItReads) {
    ExpectRefusals(ReadPlayerJoin, {
        {{{"position", 2}, {"name", "Asha"}}, ""},
        {{{"position", "2"}, {"name", "Asha"}}, "bad position or name"},  // a seat is read as JSON text
        {{{"position", 4}, {"name", "Asha"}}, "bad position or name"},
        {{{"position", -1}, {"name", "Asha"}}, "bad position or name"},
        {{{"position", 1}}, "bad position or name"},
        {{{"position", 1}, {"name", 7}}, "bad position or name"},
        {json::array(), "bad position or name"},
    });
    const auto joined = ReadPlayerJoin({{"position", 1}, {"name", "Asha"}, {"profile", "https://pic/a.png"}});
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->seat, 1);
    EXPECT_EQ(joined->name, "Asha");
    EXPECT_EQ(joined->profile, "https://pic/a.png");
    // The picture is optional: a profile that is not text leaves the field empty, and the join
    // itself still reads.
    EXPECT_FALSE(ReadPlayerJoin({{"position", 1}, {"name", "Asha"}, {"profile", 3}})->profile);
}

// The first two events read position, complete_turn reads player_position. Seat 3 is the highest
// that passes, and null or a missing field counts as a bad seat.
TEST(ReceivedEvents, SeatEventsNeedASeatOnTheTable) {
    ExpectRefusals(ReadPlayerLeft, {
        {{{"position", 3}}, ""},
        {{{"position", 4}}, "bad position"},
        {{{"position", nullptr}}, "bad position"},
        {json::object(), "bad position"},
    });
    // Leaving out moved does not refuse the event; it only changes what unmoved says, which the
    // checks after the table pin down.
    ExpectRefusals(ReadLifeDeduct, {
        {{{"position", 0}, {"moved", false}}, ""},
        {{{"position", 0}}, ""},
        {{{"position", 9}, {"moved", false}}, "bad position"},
    });
    EXPECT_TRUE(ReadLifeDeduct({{"position", 0}, {"moved", false}})->unmoved);
    // Only a false "moved" says the player did not move; a missing or other value does not.
    EXPECT_FALSE(ReadLifeDeduct({{"position", 0}})->unmoved);
    EXPECT_FALSE(ReadLifeDeduct({{"position", 0}, {"moved", 0}})->unmoved);
    // Ranks 1 to 3 read; 0 and 4 are refused, although a table has four seats, and a missing rank
    // gets the same reason as a bad seat.
    ExpectRefusals(ReadCompleteTurn, {
        {{{"player_position", 1}, {"rank", 1}}, ""},
        {{{"player_position", 1}, {"rank", 3}}, ""},
        {{{"player_position", 1}, {"rank", 4}}, "bad seat or rank"},
        {{{"player_position", 1}, {"rank", 0}}, "bad seat or rank"},
        {{{"player_position", 5}, {"rank", 1}}, "bad seat or rank"},
        {{{"player_position", 1}}, "bad seat or rank"},
    });
}

TEST(ReceivedEvents, TurnCallsNeedASeatAQueueOfDiceAndTokensOnTheirPaths) {
    // Each bad row breaks one field and keeps the others good, so the reason names the field that
    // failed. The queue may be empty, but four values or a 7 are refused. Unlike the join event,
    // this one takes a position sent as text.
    ExpectRefusals(ReadMakeDiceRoll, {
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {6, 4}}, {"tokens", Tokens(56)}}, ""},
        {{{"position", "1"}, {"dice", "4"}, {"dices_rolled", json::array()}, {"tokens", json::array()}}, ""},  // by value
        {{{"position", 4}, {"dice", 4}, {"dices_rolled", {4}}, {"tokens", Tokens(0)}}, "bad position"},
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {6, 6, 6, 4}}, {"tokens", Tokens(0)}}, "bad dices_rolled"},
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {7}}, {"tokens", Tokens(0)}}, "bad dices_rolled"},
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {4}}}, "bad token list"},
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {4}}, {"tokens", Tokens(57)}}, "token index off the path"},
        {{{"position", 1}, {"dice", 4}, {"dices_rolled", {4}}, {"tokens", Tokens(-2)}}, "token index off the path"},
    });
    ExpectRefusals(ReadMakeMove, {
        {{{"position", 2}, {"dices_rolled", {6, 3}}}, ""},
        {{{"position", 2}, {"dices_rolled", {0}}}, "bad position or dices_rolled"},
        {{{"position", 2}}, "bad position or dices_rolled"},
        {{{"position", 4}, {"dices_rolled", {3}}}, "bad position or dices_rolled"},
    });
    const auto roll = ReadMakeDiceRoll({{"position", 1}, {"dice", 4}, {"dices_rolled", {6, 4}}, {"tokens", Tokens(56)}});
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->queue, (std::vector<int>{6, 4}));
    EXPECT_EQ(roll->dice, 4);
    ASSERT_EQ(roll->tokens.size(), 1u);
    EXPECT_EQ(roll->tokens[0].tokenTiles[0], 56);
}

TEST(ReceivedEvents, RollsAndMovesNeedValuesInRange) {
    // Both ends of the range are tried: 6 reads, 0 and 7 do not. Seat and value may be text here.
    ExpectRefusals(ReadDiceRolled, {
        {{{"position", 3}, {"dice_value", 6}}, ""},
        {{{"position", "3"}, {"dice_value", "6"}}, ""},
        {{{"position", 3}, {"dice_value", 0}}, "bad position or dice_value"},
        {{{"position", 3}, {"dice_value", 7}}, "bad position or dice_value"},
        {{{"position", 3}}, "bad position or dice_value"},
    });
    // Stricter than the event above: a dice sent as the text "5" is refused although its queue is
    // good, and a good dice without a queue is refused as well.
    ExpectRefusals(ReadDiceRollAck, {
        {{{"dice", 5}, {"dices_rolled", {6, 5}}}, ""},
        {{{"dice", "5"}, {"dices_rolled", {5}}}, "acknowledgement without a dice or queue"},
        {{{"dice", 5}}, "acknowledgement without a dice or queue"},
        {{{"dice", 9}, {"dices_rolled", {5}}}, "acknowledgement without a dice or queue"},
    });
    ExpectRefusals(ReadMoveMade, {
        {{{"player_index", 0}, {"token_index", 3}, {"dice_value", 1}}, ""},
        {{{"player_index", 0}, {"token_index", 4}, {"dice_value", 1}}, "seat, token or value out of range"},
        {{{"player_index", 0}, {"token_index", 3}, {"dice_value", 0}}, "seat, token or value out of range"},
        {{{"player_index", -1}, {"token_index", 3}, {"dice_value", 1}}, "seat, token or value out of range"},
    });
}

TEST(ReceivedEvents, ACaptureListKeepsTheEntriesThatReadAndCountsTheRest) {
    ExpectRefusals(ReadTokenKilled, {
        {{{"dead_tokens", json::array()}}, ""},
        {{{"dead_tokens", json::object()}}, "dead_tokens is not a list"},
        {json::object(), "dead_tokens is not a list"},
    });
    // Of the four entries the first and last read. The second names token 4, past the last token
    // 3, and the third sends its seat as text; both are dropped and counted, which gives two kept
    // and an unread of 2.
    const auto killed = ReadTokenKilled({{"dead_tokens", json::array({{{"user", 1}, {"token", 2}},
                                                                       {{"user", 1}, {"token", 4}},
                                                                       {{"user", "1"}, {"token", 0}},
                                                                       {{"user", 3}, {"token", 0}}})}});
    ASSERT_TRUE(killed);
    ASSERT_EQ(killed->dead.size(), 2u);
    EXPECT_EQ(killed->dead[0].seat, 1);
    EXPECT_EQ(killed->dead[0].token, 2);
    EXPECT_EQ(killed->dead[1].seat, 3);
    EXPECT_EQ(killed->unread, 2);
}

TEST(ReceivedEvents, SnapshotsNeedFourSeatsAndFourTokensForEveryActiveOne) {
    // A token at -1 is on its path, so this user is complete. idle has no tokens at all and still
    // reads, because the four-token rule is applied to active seats only.
    const json user = {{"is_active", true}, {"tokens", {-1, -1, -1, -1}}};
    const json idle = {{"is_active", false}};
    const json shortUser = {{"is_active", true}, {"tokens", {-1, -1}}};
    // The list must hold four users whatever their state: three are a bad snapshot, while four
    // with a short token list get the reason about the seat.
    ExpectRefusals(ReadStartGame, {
        {{{"position", 0}, {"table", {{"users", {user, idle, user, idle}}}}}, ""},
        {{{"position", 4}, {"table", {{"users", {user, idle, user, idle}}}}}, "bad snapshot"},
        {{{"position", 0}, {"table", {{"users", {user, idle, user}}}}}, "bad snapshot"},
        {{{"position", 0}, {"table", {{"users", {user, shortUser, user, idle}}}}}, "a seat without four tokens"},
    });
    ExpectRefusals(ReadEndGame, {
        {{{"game_data", json::array()}}, ""},
        {{{"game_data", 3}}, "game_data is not a list"},
    });
    ExpectRefusals(ReadTokenListEvent, {
        {{{"tokens", Tokens(10)}}, ""},
        {{{"tokens", "x"}}, "bad token list"},
        {{{"tokens", Tokens(58)}}, "token index off the path"},
    });
}

TEST(ReceivedEvents, AJoinReplySeatsOnlyOnASeatTheTableHas) {
    // The list has four entries at each table size. They carry no is_active, so their missing
    // tokens are not held against them.
    const json users = json::array({json::object(), json::object(), json::object(), json::object()});
    auto reply = [&](int seat, int size) {
        return json{{"status", 1}, {"position", seat}, {"table", {{"room", "908172"}, {"no_of_players", size}, {"users", users}}}};
    };
    // Which seats exist depends on the size: two players sit on 0 and 2, and a table of three
    // lacks seat 3. So seat 2 reads at sizes 2 and 3, while seat 1 of 2 is refused. Statuses 0 and
    // 2 read without a table.
    ExpectRefusals(ReadJoinReply, {
        {reply(0, 4), ""},
        {reply(2, 2), ""},
        {reply(2, 3), ""},
        {reply(1, 2), "a two-player seat must be 0 or 2"},
        {reply(3, 3), "a three-player table has no seat 3"},
        {reply(0, 5), "table snapshot out of range"},
        {reply(0, 1), "table snapshot out of range"},
        {reply(4, 4), "table snapshot out of range"},
        {{{"status", 0}, {"message", "Room is full"}}, ""},
        {{{"status", 2}}, ""},
        {{{"message", "x"}}, "reply without a status"},
    });
    const auto refused = ReadJoinReply({{"status", 0}, {"message", "Room is full"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, JoinAnswer::Outcome::Refused);
    EXPECT_EQ(refused->message, "Room is full");
    EXPECT_EQ(ReadJoinReply({{"status", 2}})->outcome, JoinAnswer::Outcome::Other);
    const auto seated = ReadJoinReply(reply(2, 4));
    ASSERT_TRUE(seated);
    EXPECT_EQ(seated->outcome, JoinAnswer::Outcome::Seated);
    EXPECT_EQ(seated->snapshot.position, 2);
    EXPECT_EQ(seated->snapshot.table.room, "908172");
}

}  // namespace
}  // namespace tolvani

namespace tolvani {
namespace {

// A started four-seat table in a move phase, seat 1 to move; each case spoils one thing.
json Rejoin(const std::function<void(json&)>& spoil = {}) {
    // Tokens at -1, 0, 12 and 56 take in both ends of the path, so the unspoiled table also shows
    // that the limits themselves read.
    const json user = {{"is_active", true}, {"tokens", {-1, 0, 12, 56}}};
    json reply = {{"status", 1},
                  {"position", 0},
                  {"game_started", true},
                  {"dices_rolled", {6, 2}},
                  {"current_turn_type", "move"},
                  {"turn_start_at", 20},
                  {"table", {{"room", "908172"}, {"no_of_players", 4}, {"current_turn", 1}, {"users", {user, user, user, user}}}}};
    // An empty function tests as false, so Rejoin() with no argument returns the good reply. Each
    // call builds a fresh one, and no case sees another's damage.
    if (spoil) spoil(reply);
    return reply;
}

TEST(ReceivedEvents, ARejoinSnapshotIsCheckedAsAWhole) {
    // The table the client already sits at, matching the unspoiled reply. Another room, a moved
    // seat and a changed size each have a reason of their own.
    const SeatAtTable here{"908172", 0, 4};
    struct RejoinCase {
        json reply;
        // Without a value the reply is judged on its own. The two-player table with seat 1 and the
        // three-player table with a player on seat 3 use this, since a held size of 4 would
        // disagree with them too.
        std::optional<SeatAtTable> seated;
        std::string refusal;
    } cases[] = {
        {Rejoin(), here, ""},
        {Rejoin(), std::nullopt, ""},
        {Rejoin([](json& r) { r["current_turn_type"] = "roll"; r["dices_rolled"] = {6, 0}; }), here, ""},
        {Rejoin([](json& r) { r["game_started"] = false; r.erase("dices_rolled"); }), here, ""},
        {Rejoin([](json& r) { r.erase("table"); }), here, "no table"},
        {Rejoin([](json& r) { r["table"].erase("room"); }), here, "table without \"room\""},
        {Rejoin([](json& r) { r.erase("position"); }), here, "no \"position\""},
        {Rejoin([](json& r) { r["table"]["no_of_players"] = 5; }), here, "table out of range"},
        {Rejoin([](json& r) { r["table"]["no_of_players"] = 2; r["position"] = 1; }), std::nullopt,
         "position is not a seat of this table"},
        {Rejoin([](json& r) { r["table"]["room"] = "111111"; }), here, "a snapshot of another table"},
        {Rejoin([](json& r) { r["position"] = 2; }), here, "the local seat moved"},
        {Rejoin([](json& r) { r["table"]["no_of_players"] = 3; r["table"]["users"][3]["is_active"] = false; }), here,
         "the table changed its size"},
        {Rejoin([](json& r) { r["table"]["no_of_players"] = 3; }), std::nullopt, "a player on a seat the table does not have"},
        {Rejoin([](json& r) { r["table"]["users"][2]["tokens"] = {1, 2}; }), here, "a seat without four tokens"},
        {Rejoin([](json& r) { r["table"]["users"][2]["tokens"][0] = 57; }), here, "a token index off the path"},
        {Rejoin([](json& r) { r.erase("turn_start_at"); }), here, "no \"turn_start_at\""},
        {Rejoin([](json& r) { r["table"]["users"][1]["is_left"] = true; }), here, "a turn for an empty seat"},
        {Rejoin([](json& r) { r["current_turn_type"] = "wait"; }), here, "unknown current_turn_type"},
        {Rejoin([](json& r) { r["turn_start_at"] = 3601; }), here, "turn_start_at out of range"},
        {Rejoin([](json& r) { r["dices_rolled"] = {6, 6, 6, 1}; }), here, "dices_rolled is not a queue of at most three values"},
        {Rejoin([](json& r) { r["dices_rolled"] = {6, 0}; }), here, "a dice value out of range"},  // 0 only in a roll slot
        {Rejoin([](json& r) { r["current_turn_type"] = "roll"; r["dices_rolled"] = {0, 3}; }), here, "a dice value out of range"},
        {Rejoin([](json& r) { r.erase("status"); }), here, "reply without a status"},
    };
    // Repeats the checks of ExpectRefusals because this reader takes a second argument. The queue
    // cases belong together: {6, 0} reads in a roll phase and is refused in a move phase, {0, 3}
    // is refused even in a roll phase, and a game not yet started needs no queue.
    for (const RejoinCase& c : cases) {
        const auto reading = ReadJoinPrevious(c.reply, c.seated);
        if (c.refusal.empty()) {
            EXPECT_TRUE(reading) << c.reply.dump() << ": " << (reading ? "" : reading.Why());
        } else {
            EXPECT_FALSE(reading) << c.reply.dump();
            if (!reading) {
                EXPECT_EQ(reading.Why(), c.refusal) << c.reply.dump();
            }
        }
    }
    const auto answer = ReadJoinPrevious(Rejoin(), here);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, RejoinAnswer::Outcome::Seated);
    EXPECT_EQ(answer->queue, (std::vector<int>{6, 2}));
    EXPECT_EQ(answer->snapshot.current_turn_type, "move");
    // Statuses 0 and 3 need no table: the first passes its message on, the second becomes Other.
    EXPECT_EQ(ReadJoinPrevious({{"status", 0}, {"message", "No game"}}, here)->message, "No game");
    EXPECT_EQ(ReadJoinPrevious({{"status", 3}}, here)->outcome, RejoinAnswer::Outcome::Other);
}

}  // namespace
}  // namespace tolvani
