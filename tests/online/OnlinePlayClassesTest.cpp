/*
 * Feeds literal JSON to the static FromJson readers of the online records and checks the fields of
 * what they return. A full table snapshot goes first, then absent, mistyped and out-of-range
 * values, and last the kill and ranking lists. Nested records are filled through the outer reader,
 * so one call on the root also covers the table and its users. The tests share no state and can
 * run in any order.
 */
#include "online/OnlinePlayClasses.h"

#include <gtest/gtest.h>

namespace tolvani::OnlinePlayClasses {
namespace {

using nlohmann::json;

TEST(OnlinePlayClasses, ATableSnapshotFillsEveryRecordByKeyName) {
    json snapshot = json::parse(R"({
        "status": 1, "message": "ok", "position": 2, "turn_start_at": 17, "dice": 6, "game_started": true,
        "current_turn_type": "move", "timerStart": 0, "agora_token": "root-token", "unknown_key": [1, 2],
        "table": {
            "room": "908172", "created_by": "u1", "room_fee": 10, "no_of_players": 4, "current_turn": 3,
            "players_done": 1, "players_won": 0, "room_type": "public",
            "users": [
                {"name": "Asha", "id": "u1", "numeric_id": "1001", "profile_pic": "http://p/1.png", "position": 0,
                 "is_active": true, "is_done": false, "is_left": false, "six_rolled": 2, "rank": 0,
                 "tokens": [-1, 0, 55, 56], "life": 3, "agora_token": "voice-1"},
                {"name": "", "id": "", "numeric_id": "", "profile_pic": "", "position": 1, "is_active": false,
                 "tokens": [-1, -1, -1, -1]},
                {}, {}
            ]
        }
    })");
    RootObject root = RootObject::FromJson(snapshot);
    EXPECT_EQ(root.status, 1);
    EXPECT_EQ(root.message, "ok");
    EXPECT_EQ(root.position, 2);
    EXPECT_EQ(root.turn_start_at, 17);
    EXPECT_EQ(root.dice, 6);
    EXPECT_TRUE(root.game_started);
    EXPECT_EQ(root.current_turn_type, "move");
    EXPECT_EQ(root.timerStart, 0);
    EXPECT_EQ(root.agora_token, "root-token");
    EXPECT_EQ(root.table.room, "908172");
    EXPECT_EQ(root.table.created_by, "u1");
    EXPECT_EQ(root.table.room_fee, 10);
    EXPECT_EQ(root.table.no_of_players, 4);
    EXPECT_EQ(root.table.current_turn, 3);
    EXPECT_EQ(root.table.players_done, 1);
    EXPECT_EQ(root.table.room_type, "public");
    // An assertion that ends the test, because the checks below index into the list and would read
    // past its end if it were shorter.
    ASSERT_EQ(root.table.users.size(), 4u);
    const User& asha = root.table.users[0];
    EXPECT_EQ(asha.name, "Asha");
    EXPECT_EQ(asha.id, "u1");
    EXPECT_EQ(asha.numeric_id, "1001");
    EXPECT_EQ(asha.profile_pic, "http://p/1.png");
    EXPECT_TRUE(asha.is_active);
    EXPECT_EQ(asha.six_rolled, 2);
    // The inner parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(asha.tokens, (std::vector<int>{-1, 0, 55, 56}));
    EXPECT_EQ(asha.life, 3);
    EXPECT_EQ(asha.agora_token, "voice-1");
    EXPECT_FALSE(root.table.users[1].is_active);
    EXPECT_EQ(root.table.users[1].position, 1);
    // An empty object still takes up its seat in the list, but its token list has no entries, so
    // code must not assume four tokens per user.
    EXPECT_TRUE(root.table.users[2].tokens.empty());
}

TEST(OnlinePlayClasses, MissingOrMistypedKeysLeaveZeroFalseOrEmpty) {
    struct Case {
        const char* why;
        json input;
    } cases[] = {
        {"empty object", json::object()},
        {"not an object", json::array({1, 2})},
        {"null", nullptr},
        {"wrong types", json::parse(R"({"status":"1","message":5.5,"table":"x","position":"2","game_started":"true",
                                        "timerStart":null,"dice":true})")},
        {"numbers out of range", json::parse(R"({"status":1e300,"position":99999999999,"dice":-1e20,"turn_start_at":18446744073709551615})")},
    };
    // The message field is left out of these checks because the mistyped case gives it 5.5, which
    // is kept as text rather than dropped.
    for (const Case& c : cases) {
        RootObject root = RootObject::FromJson(c.input);
        EXPECT_EQ(root.status, 0) << c.why;
        EXPECT_EQ(root.position, 0) << c.why;
        // A JSON true does not count as 1 in an integer field.
        EXPECT_EQ(root.dice, 0) << c.why;
        // Out-of-range numbers must give 0, not wrap or clamp: cut to 32 bits,
        // 18446744073709551615 would become -1 and 99999999999 would become 1215752191.
        EXPECT_EQ(root.turn_start_at, 0) << c.why;
        EXPECT_FALSE(root.game_started) << c.why;
        EXPECT_TRUE(root.table.users.empty()) << c.why;
        EXPECT_TRUE(root.table.room.empty()) << c.why;
    }
    // A number in a text field keeps its digits; a fraction in an integer field is cut.
    RootObject root = RootObject::FromJson(json::parse(R"({"message": 5.5, "position": 2.9, "table": {"room": 1234}})"));
    EXPECT_EQ(root.message, "5.5");
    EXPECT_EQ(root.position, 2);
    EXPECT_EQ(root.table.room, "1234");
}

TEST(OnlinePlayClasses, KillsAndRanksAreRead) {
    KillElements kill = KillElements::FromJson(json::parse(R"({"room":"55","dead_tokens":[{"user":2,"token":3},{"user":1}]})"));
    EXPECT_EQ(kill.room, "55");
    ASSERT_EQ(kill.dead_tokens.size(), 2u);
    EXPECT_EQ(kill.dead_tokens[0].user, 2);
    EXPECT_EQ(kill.dead_tokens[0].token, 3);
    // The second entry has no token key, so it reads the same as one that names token 0.
    EXPECT_EQ(kill.dead_tokens[1].token, 0);

    GameRanks ranks = GameRanks::FromJson(json::parse(R"({"room":"55","game_data":[
        {"player_index":0,"rank":1,"amount":35.5,"name":"Asha","numeric_id":1001},
        {"player_index":1,"rank":0,"amount":0,"name":"","numeric_id":0}]})"));
    ASSERT_EQ(ranks.game_data.size(), 2u);
    EXPECT_EQ(ranks.game_data[0].rank, 1);
    EXPECT_FLOAT_EQ(ranks.game_data[0].amount, 35.5f);
    EXPECT_EQ(ranks.game_data[0].name, "Asha");
    // The id is a JSON number and an integer here, while the table's users carry it as text.
    EXPECT_EQ(ranks.game_data[0].numeric_id, 1001);
    EXPECT_EQ(ranks.game_data[1].rank, 0);
}

}  // namespace
}  // namespace tolvani::OnlinePlayClasses
