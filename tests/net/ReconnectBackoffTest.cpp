/*
 * Checks the growth, cap, reset and random spread of reconnect delays, with fixed seeds so that a
 * failing run can be repeated.
 */
#include "net/ReconnectBackoff.h"

#include <gtest/gtest.h>

namespace tolvani::net {
namespace {

TEST(ReconnectBackoff, WithoutJitterDoublesFromOneSecondUpToFive) {
    ReconnectBackoff backoff(ReconnectOptions{1.0, 5.0, 2.0, 0.0}, 7);
    for (double expected : {1.0, 2.0, 4.0, 5.0, 5.0, 5.0}) EXPECT_DOUBLE_EQ(backoff.NextDelay(), expected);
    backoff.Reset();
    EXPECT_DOUBLE_EQ(backoff.NextDelay(), 1.0);
}

TEST(ReconnectBackoff, JitterSpreadsEachDelayByHalfWithinTheCap) {
    // The cap applies both before and after the spread. The fourth delay would be 8, is cut to 5
    // and then spread from 2.5 to 7.5, of which 5 remains as the top.
    double low[] = {0.5, 1.0, 2.0, 2.5, 2.5};
    double high[] = {1.5, 3.0, 5.0, 5.0, 5.0};
    bool spread = false;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        ReconnectBackoff backoff(ReconnectOptions{}, seed);
        double first = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            double delay = backoff.NextDelay();
            if (attempt == 0) first = delay;
            EXPECT_GE(delay, low[attempt]) << "seed " << seed << " attempt " << attempt;
            EXPECT_LE(delay, high[attempt]) << "seed " << seed << " attempt " << attempt;
        }
        if (first < 0.9 || first > 1.1) spread = true;
    }
    EXPECT_TRUE(spread) << "the delays never varied";
}

TEST(ReconnectBackoff, ManyAttemptsStayAtTheCap) {
    ReconnectBackoff backoff(ReconnectOptions{1.0, 5.0, 2.0, 0.0}, 3);
    // Plain doubling leaves the range of a double after about 1024 steps, so 5000 attempts show
    // that the cap still holds there.
    for (int i = 0; i < 5000; ++i) backoff.NextDelay();
    EXPECT_DOUBLE_EQ(backoff.NextDelay(), 5.0);
}

}  // namespace
}  // namespace tolvani::net
