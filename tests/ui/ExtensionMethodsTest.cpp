/*
 * Checks two readers of text: JsonToString, which returns what stands between the first two
 * quotes, and FromUnixTime, which turns whole milliseconds since the epoch into a local date and
 * time, or into nothing. Expected times come from the C library in whatever zone the process uses,
 * so the table holds anywhere. Only the zone test fixes TZ, through a helper that puts it back.
 */
#include "ui/ExtensionMethods.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolvani {
namespace {

TEST(ExtensionMethodsJsonToString, TakesTheTextBetweenTheFirstTwoQuotes) {
    struct Case {
        std::string target;
        std::string expected;
    };
    const Case cases[] = {
        {"\"812\"", "812"},
        {"\"\"", ""},
        {"  \"room 12\"  ", "room 12"},
        {"x\"first\"second\"third\"", "first"},
        {"no quotes", ""},
        {"", ""},
        {"\"unterminated", "unterminated"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionMethods::JsonToString(c.target), c.expected) << c.target;
}

// The C library counts years from 1900 and months from 0, hence the two corrections.
LocalDateTime ExpectedLocal(std::time_t seconds, int millisecond) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            millisecond};
}

TEST(ExtensionMethodsFromUnixTime, ReadsMillisecondsSinceTheEpochAsLocalTime) {
    struct Case {
        std::string text;
        std::time_t seconds;
        int millisecond;
    };
    // Negative times round down, so the millisecond part stays between 0 and 999: -1500 is second
    // -2 plus 500 ms. Plain C++ division would give -1 and -500.
    const Case cases[] = {
        {"0", 0, 0},
        {"1700000000123", 1700000000, 123},
        {" 86400000 ", 86400, 0},
        {"+1000", 1, 0},
        {"-1", -1, 999},
        {"-1500", -2, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = ExtensionMethods::FromUnixTime(c.text);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, ExpectedLocal(c.seconds, c.millisecond));
    }
}

// Puts the process in a fixed time zone for one test and back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Copied into a string at once, because setenv may invalidate the pointer from getenv. An
        // empty optional records that TZ was not set at all.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        // Makes the C library read the restored value again.
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(ExtensionMethodsFromUnixTime, EpochIsShiftedByTheLocalZone) {
    // POSIX zone text counts westward, so -5:30 means five and a half hours ahead of UTC.
    TimeZone india("IST-5:30");
    EXPECT_EQ(ExtensionMethods::FromUnixTime("0"), (LocalDateTime{1970, 1, 1, 5, 30, 0, 0}));
    // The two helpers unwind in reverse order: this one restores the Indian zone, then the other
    // restores the original.
    TimeZone utc("UTC0");
    EXPECT_EQ(ExtensionMethods::FromUnixTime("0"), (LocalDateTime{1970, 1, 1, 0, 0, 0, 0}));
}

TEST(ExtensionMethodsFromUnixTime, TextThatIsNoWholeNumberGivesNoTime) {
    const char* cases[] = {"", "   ", "abc", "12x", "1.5", "1e3", "--5", "+", "99999999999999999999", "0x10"};
    for (const char* text : cases) EXPECT_EQ(ExtensionMethods::FromUnixTime(text), std::nullopt) << text;
}

TEST(ExtensionMethodsFromUnixTime, ExtremeValuesNeverCrash) {
    // Whether the C library can place these moments varies; either answer is fine, a crash is not.
    for (const char* text : {"9223372036854775807", "-9223372036854775808"}) {
        const auto result = ExtensionMethods::FromUnixTime(text);
        if (result) {
            // Rounding down must hold at the limits too: the lowest value ends in -808, which
            // leaves 192 ms.
            EXPECT_GE(result->millisecond, 0);
        }
    }
}

}  // namespace
}  // namespace tolvani
