// The reading rules, the room filter and the sent-payload encoding, as tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "online/ReceivedKeys.h"
#include "online/RoomFilter.h"
#include "online/SentPayload.h"

namespace tolvani {
namespace {

using nlohmann::json;

// JsonToString works on the dumped JSON text, not on the value. The array ["x","y"] therefore
// gives x, and an object gives its first key.
TEST(ReceivedKeys, TextKeysAreCutBetweenTheFirstTwoQuotes) {
    struct Case {
        json value;
        // An empty optional means the JSON text had no quotes at all; an empty string means the
        // quotes had nothing between them.
        std::optional<std::string> text;
    } cases[] = {
        {"908172", "908172"},
        {"", ""},
        {"Asha Rao", "Asha Rao"},
        {"h\u00e9llo", "h\u00e9llo"},
        {"say \"hi\"", "say \\"},      // the escaped quote ends the text
        {"a\\b", "a\\\\b"},            // escapes stay as they are in the JSON text
        {908172, std::nullopt},        // a number has no quotes
        {nullptr, std::nullopt},       // a missing key
        {true, std::nullopt},
        {json::array({"x", "y"}), "x"},
        {json{{"k", "v"}}, "k"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonToString(c.value), c.text) << c.value.dump();
}

// The whole JSON text has to parse as an int. 2147483647 is the largest that fits, and one more
// gives no value instead of wrapping round.
TEST(ReceivedKeys, IntegerKeysParseTheJsonText) {
    struct Case {
        json value;
        std::optional<int> number;
    } cases[] = {
        {3, 3},
        {-1, -1},
        {0, 0},
        {2147483647, 2147483647},
        {2147483648LL, std::nullopt},
        {"3", std::nullopt},    // a JSON string's text has quotes
        {3.0, std::nullopt},    // "3.0" is not an integer
        {nullptr, std::nullopt},
        {true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonToInt(c.value), c.number) << c.value.dump();

    EXPECT_EQ(JsonToIntList(json::parse("[6,1,5]")), (std::vector<int>{6, 1, 5}));
    EXPECT_EQ(JsonToIntList(json::array()), std::vector<int>{});
    // One element that is not an integer voids the whole list; the 6 before it is not kept.
    EXPECT_EQ(JsonToIntList(json::parse(R"([6,"1"])")), std::nullopt);
    // This constructor makes a JSON string holding the characters [6,1]. It does not parse them,
    // unlike json::parse above.
    EXPECT_EQ(JsonToIntList(json("[6,1]")), std::nullopt) << "the queue's text form is not an array";
}

// These readers have no way to report failure: what they cannot read becomes 0 or an empty text.
// Fractions are cut, not rounded, so 4.9 gives 4. The two readers can disagree on one value: 1e300
// is too large for an int and gives 0, yet its text is "1e+300", and " 3 " gives 3 while its text
// keeps the spaces.
TEST(ReceivedKeys, KeysReadByValueTakeNumbersOrNumericTexts) {
    struct Case {
        json value;
        int number;
        std::string text;
    } cases[] = {
        {2, 2, "2"},
        {"2", 2, "2"},
        {" 3 ", 3, " 3 "},
        {"2.7", 2, "2.7"},
        {4.9, 4, "4.9"},
        {-3, -3, "-3"},
        {"abc", 0, "abc"},
        {"0x10", 0, "0x10"},
        {"inf", 0, "inf"},
        {"", 0, ""},
        {nullptr, 0, ""},
        {1e300, 0, "1e+300"},
        {true, 0, ""},
        {json::object(), 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIntByValue(c.value), c.number) << c.value.dump();
        EXPECT_EQ(ReadTextByValue(c.value), c.text) << c.value.dump();
    }
}

// A numeric user_id is accepted and turned into text, so 77 becomes "77", but the tokens must be
// exactly four JSON numbers.
TEST(ReceivedKeys, TokenListsAreReadWholeOrNotAtAll) {
    auto list = ReadTokenList(json::parse(R"([{"user_id":"u1","tokens":[-1,0,12,56]},{"user_id":77,"tokens":[1,2,3,4]}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].userId, "u1");
    EXPECT_EQ((*list)[0].tokenTiles, (std::array<int, 4>{-1, 0, 12, 56}));
    EXPECT_EQ((*list)[1].userId, "77");
    // In order: three tokens, a token given as text, no tokens, an entry that is not an object,
    // and an object where the array should be.
    for (const char* bad : {R"([{"user_id":"u1","tokens":[1,2,3]}])", R"([{"user_id":"u1","tokens":["1",2,3,4]}])",
                            R"([{"user_id":"u1"}])", R"([5])", R"({"user_id":"u1","tokens":[1,2,3,4]})"}) {
        EXPECT_FALSE(ReadTokenList(json::parse(bad))) << bad;
    }
    // An empty array is a valid list of no entries, unlike the refused inputs above.
    EXPECT_EQ(ReadTokenList(json::array())->size(), 0u);
}

// The room must be a text equal to the current one character for character, so even a leading
// space keeps an event out.
TEST(RoomFilter, OnlyEventsForTheCurrentTableGoOn) {
    struct Case {
        json payload;
        bool passes;
    } cases[] = {
        {{{"room", "908172"}, {"position", 1}}, true},
        {{{"room", "111111"}}, false},
        {{{"room", 908172}}, false},  // a number cannot be read as a text key
        {{{"position", 1}}, false},
        {json::object(), false},
        {"908172", false},
        {nullptr, false},
        {{{"room", " 908172"}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(RoomFilter::IsCurrentRoom(c.payload, "908172"), c.passes) << c.payload.dump();
}

// Here a number and a numeric text are equal if their values are: "0908172" and 908172.0 both
// match "908172". A fraction is not cut, so 908172.5 does not match, and an empty current room
// matches nothing.
TEST(RoomFilter, TheAbortComparesRoomsAsNumbers) {
    struct Case {
        json room;
        std::string current;
        bool matches;
    } cases[] = {
        {908172, "908172", true}, {"908172", "908172", true}, {"0908172", "908172", true}, {908172.0, "908172", true},
        {908173, "908172", false}, {"abc", "908172", false}, {nullptr, "908172", false}, {908172, "", false},
        {908172.5, "908172", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomFilter::IsCurrentRoomNumerically(c.room, c.current), c.matches) << c.room.dump() << " vs " << c.current;
    }
}

TEST(SentPayload, EveryValueIsAJsonString) {
    std::vector<int> queue = {6, 1};
    std::vector<int> empty;
    SentPayload payload;
    payload.Add("room", "908172")
        .Add("player_index", 2)
        .Add("token_index", 0)
        .Add("dice_value", 6)
        .AddBool("skip_turn", false)
        .AddDiceQueue("pending_dices", queue)
        .Add("no_of_players", 4)
        .Add("room_fee", 10LL);
    // The keys come out sorted by name because a json object is an ordered map; the order of the
    // Add calls leaves no trace. Numbers become digits, booleans a capitalised word, and the queue
    // one text without spaces.
    EXPECT_EQ(payload.Json().dump(),
              R"({"dice_value":"6","no_of_players":"4","pending_dices":"[6,1]","player_index":"2","room":"908172","room_fee":"10","skip_turn":"False","token_index":"0"})");
    for (const auto& [key, value] : payload.Json().items()) EXPECT_TRUE(value.is_string()) << key;

    struct Case {
        std::vector<int> dice;
        std::string text;
    } queues[] = {{{}, "[]"}, {{6}, "[6]"}, {{6, 6, 3}, "[6,6,3]"}};
    for (const Case& c : queues) EXPECT_EQ(SentPayload::DiceQueueText(c.dice), c.text);
    EXPECT_EQ(SentPayload().AddDiceQueue("pending_dices", empty).Json()["pending_dices"], "[]");
    EXPECT_EQ(SentPayload().AddBool("skip_turn", true).Json()["skip_turn"], "True");
    EXPECT_EQ(SentPayload().Add("pingCount", 1000000006).Json()["pingCount"], "1000000006");
}

}  // namespace
}  // namespace tolvani
