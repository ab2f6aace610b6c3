/*
 * Feeds argument lists to ParseOptions and checks both outcomes: a result that tests true and
 * carries the parsed fields, or one that tests false with a reason in the error string. Accepted
 * lists are asserted before their fields are read, because reading through an empty result would
 * be invalid.
 */
#include <gtest/gtest.h>

#include "app/AppOptions.h"

using tolvani::ParseOptions;

TEST(Options, ReadsEveryFlagOfBothBackends) {
    std::string error;
    // --headless and --simulate-presenter take no value, so the word after --headless is read as
    // the next flag.
    auto options = ParseOptions({"--headless", "--script", "s.txt", "--data-dir", "/d", "--device-id", "abc", "--api-url",
                                 "http://127.0.0.1:1/", "--socket-url", "ws://x", "--seed", "42", "--simulate", "100",
                                 "--players", "2", "--simulate-presenter"},
                                error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->script, "s.txt");
    EXPECT_EQ(options->dataDirectory, "/d");
    EXPECT_EQ(options->deviceId, "abc");
    EXPECT_EQ(options->seed, 42u);
    EXPECT_EQ(options->simulate, 100);
    EXPECT_EQ(options->players, 2);
    EXPECT_TRUE(options->simulatePresenter);

    options = ParseOptions({"--screenshot", "a.png", "--after", "2.5", "--width", "720", "--height", "1280"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(*options->screenshotFile, "a.png");
    EXPECT_DOUBLE_EQ(options->screenshotAfter, 2.5);
    EXPECT_FALSE(options->windowX);

    options = ParseOptions({"--window-position", "560,0", "--autoplay", "--report-moves"}, error);
    ASSERT_TRUE(options) << error;
    // "560,0" splits at the comma into 560 and 0; zero is a valid coordinate, while the negative
    // "-5,0" is refused in the next test.
    EXPECT_EQ(options->windowX, 560);
    EXPECT_EQ(options->windowY, 0);
    EXPECT_TRUE(options->autoplay);
    EXPECT_TRUE(options->reportMoves);
}

TEST(Options, RefusesMistakesWithAClearReason) {
    // Numbers must be consumed whole, so "12abc" and "1,2x" fail, and a position needs exactly two
    // parts. A script alone is refused, though the first test accepts one beside --headless.
    const std::vector<std::vector<std::string>> wrong = {
        {"--seed"}, {"--seed", "x"}, {"--players", "3"}, {"--after", "-1"}, {"--bogus"},
        {"--script", "a"}, {"--device-id", ""}, {"--width", "12abc"},
        {"--window-position", "10"}, {"--window-position", "10,20,30"}, {"--window-position", "-5,0"}, {"--window-position", "1,2x"},
    };
    for (const auto& arguments : wrong) {
        // Fresh for each row, so text left by an earlier refusal cannot satisfy the non-empty
        // check.
        std::string error;
        EXPECT_FALSE(ParseOptions(arguments, error)) << arguments.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, VerifyMatchTakesTheLogFile) {
    std::string error;
    auto options = ParseOptions({"--verify-match", "match.jsonl"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->verifyMatch, "match.jsonl");
    EXPECT_FALSE(ParseOptions({"--verify-match"}, error));
    EXPECT_EQ(error, "--verify-match needs a value");
}

TEST(Options, ReplayTakesTheLogFileAndASpeedOfOneOrFour) {
    std::string error;
    auto options = ParseOptions({"--replay", "last-match.log"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->replay, "last-match.log");
    // Speed is 1 when --replay-speed is absent.
    EXPECT_EQ(options->replaySpeed, 1);
    options = ParseOptions({"--replay", "m.log", "--replay-speed", "4"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->replaySpeed, 4);
    // 2 lies between the accepted 1 and 4 yet is refused: the speeds are a set, not a range.
    for (const char* speed : {"2", "0", "8", "fast"}) {
        EXPECT_FALSE(ParseOptions({"--replay", "m.log", "--replay-speed", speed}, error)) << speed;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(ParseOptions({"--replay"}, error));
    EXPECT_EQ(error, "--replay needs a value");
}
