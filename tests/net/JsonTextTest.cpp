/*
 * Checks the quick JSON reader and writer against nlohmann's own parse and dump, which serve as
 * the reference. Sample texts go through ParsePlainJson, which may decline a text, and
 * ParseJsonBounded, which must match the full parser either way; SameValue compares the results,
 * number kinds included. Sample values go through AppendJson and AppendJsonString, whose output
 * must equal dump's byte for byte. The tests share no state, so a new sample is one more entry in
 * a list.
 */
#include "net/JsonText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "net/SocketIoCodec.h"

namespace tolvani::net {
namespace {

using nlohmann::json;

// Equal values of equal kinds all the way down (json's own == takes 1u and 1 for the same).
::testing::AssertionResult SameValue(const json& a, const json& b) {
    // The a != b test also guards the loops below: equal containers have the same keys and sizes,
    // so jt and b[i] stay in range.
    if (a.type() != b.type() || a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    if (a.is_object()) {
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
            if (auto same = SameValue(*it, *jt); !same) return same;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (auto same = SameValue(a[i], b[i]); !same) return same;
        }
    }
    return ::testing::AssertionSuccess();
}

// With exceptions off, bad text comes back as a discarded value, so refused samples can be
// compared too.
json FullParse(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

TEST(JsonText, PlainTextReadsAsNlohmannReadsIt) {
    // Number kinds matter here: nlohmann reads "-0" as a signed integer and "0" as an unsigned
    // one. For the repeated key "a" it keeps the last value, 2.
    for (std::string text : {R"([{"status":1}])", R"( { "a" : [ 1 , -2 , true , false , null ] } )", "\t[\r\n]\n",
                             R"({"a":1,"a":2})", "-0", "0", "123456789012345678", "-123456789012345678", R"("")",
                             "\"~\x7f\"", R"({"":{},"x":[[],{}]})", R"(["908172","[6,1]"])"}) {
        std::optional<json> plain = ParsePlainJson(text);
        ASSERT_TRUE(plain) << text;
        EXPECT_TRUE(SameValue(*plain, FullParse(text))) << text;
        EXPECT_TRUE(SameValue(ParseJsonBounded(text), FullParse(text))) << text;
    }
}

TEST(JsonText, LeavesEverythingElseToTheFullParser) {
    // Refused by nlohmann too, or plain only to it: a fraction, an exponent, a long number,
    // escapes, bytes beyond ASCII, control characters.
    for (std::string text : {"1.5", "1e3", "2E-1", "1234567890123456789", "18446744073709551615", R"("a\n")",
                             R"("\u00e9")", "\"\xc3\xa9\"", "\"a\x01\"", "01", "-", "[1,]", "[1 2]", R"({"a" 1})",
                             R"({1:2})", "[", "", "truex", "nul", "[] x", R"("open)", "+1", "[-]"}) {
        // The samples show the length limit: 18 digits are read as plain above, while the 19 of
        // 1234567890123456789 must be declined, though they fit in 64 bits.
        EXPECT_FALSE(ParsePlainJson(text)) << text;
        json bounded = ParseJsonBounded(text);
        json full = FullParse(text);
        EXPECT_EQ(bounded.is_discarded(), full.is_discarded()) << text;
        if (!full.is_discarded()) {
            EXPECT_TRUE(SameValue(bounded, full)) << text;
        }
    }
}

TEST(JsonText, WritesWhatDumpWrites) {
    json cases[] = {
        json{{"room", "908172"}, {"dice_value", "6"}, {"pending_dices", "[6,1]"}},
        json::object(),
        json::array(),
        json{{"nested", {{"list", {1, -2, 3u, nullptr, true, false}}}}},
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::uint64_t>::max(),
        0,
        -0.0,
        1.0,
        0.1,
        1e300,
        "quote \" and backslash \\",
        "tab\tnew line\ncontrol \x01 and DEL \x7f",
        "\xc3\xa9t\xc3\xa9",
        std::string("bad \xff utf-8"),
        json{{"key \"quoted\"", 1}, {std::string("k\xff"), "v"}},
        json::binary({1, 2, 3}),
    };
    for (const json& value : cases) {
        std::string text = "prefix:";
        AppendJson(text, value);
        // The replace handler is needed for the samples with invalid UTF-8: dump's default handler
        // throws on them, this one writes U+FFFD instead. The prefix shows that AppendJson adds to
        // the text and keeps what was there.
        EXPECT_EQ(text, "prefix:" + value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

TEST(JsonText, WritesStringsAsDumpWritesThem) {
    for (std::string text : {"bench", "", "a\"b", "a\\b", "line\n", "\xc3\xa9", "\xff"}) {
        std::string out;
        AppendJsonString(out, text);
        EXPECT_EQ(out, json(text).dump(-1, ' ', false, json::error_handler_t::replace)) << text;
    }
}

}  // namespace
}  // namespace tolvani::net
