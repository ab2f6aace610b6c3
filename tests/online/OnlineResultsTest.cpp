#include "online/OnlineResults.h"

#include <gtest/gtest.h>

namespace tolvani {
namespace {

using OnlinePlayClasses::GameData;

std::vector<GameData> Entries(std::vector<int> ranks, std::vector<float> amounts = {}) {
    std::vector<GameData> data;
    for (std::size_t i = 0; i < ranks.size(); ++i)
        data.push_back({static_cast<int>(i), ranks[i], i < amounts.size() ? amounts[i] : 0.0f, "P" + std::to_string(i), 0});
    return data;
}

TEST(OnlineResults, WinPanelForAPlaceThatPays) {
    struct Case {
        int size;
        std::vector<int> ranks;
        int local;
        const char* rankLine;
    };
    const Case cases[] = {
        {4, {0, 0, 3, 1}, 2, "3rd Winner"},
        {4, {2, 1, 0, 0}, 0, "2nd Winner"},
        {4, {1, 2, 3, 0}, 0, "1st Winner"},
        {3, {1, 2, 0, 0}, 0, "You are Winner"},
        {2, {0, 0, 1, 0}, 2, "You are Winner"},
    };
    for (const Case& c : cases) {
        auto data = Entries(c.ranks, {20, 20, 20, 20});
        const OnlineResults results = RankOnlineResults(data, c.local, c.size, "4711", "me");
        EXPECT_TRUE(results.win) << c.rankLine;
        EXPECT_EQ(results.rankLine, c.rankLine);
        EXPECT_EQ(results.amountLine, "You are a winner of 20 credits");
        EXPECT_EQ(results.roomLine, "Room Code : 4711");
    }
}

TEST(OnlineResults, OnlyTheFirstPlacePaysAtATableOfTwoOrThree) {
    struct Case {
        int size;
        std::vector<int> ranks;
        int local;
        bool win;
    };
    const Case cases[] = {
        {3, {1, 2, 3, 0}, 0, true},   // first of three
        {3, {1, 2, 3, 0}, 1, false},  // second of three
        {3, {1, 2, 3, 0}, 2, false},  // third of three: not a paying place as at a table of four
        {3, {2, 3, 1, 0}, 1, false},
        {2, {2, 0, 1, 0}, 0, false},  // second of two
        {4, {2, 3, 4, 1}, 1, true},   // third of four pays
        {4, {2, 3, 4, 1}, 2, false},  // fourth of four does not
    };
    for (const Case& c : cases) {
        const OnlineResults results = RankOnlineResults(Entries(c.ranks, {20, 10, 5, 0}), c.local, c.size, "1", "me");
        EXPECT_EQ(results.win, c.win) << c.size << " players, seat " << c.local;
        if (!c.win) {
            EXPECT_EQ(results.amountLine, "") << c.size << " players, seat " << c.local;
        }
    }
}

TEST(OnlineResults, LossStandingsFollowTheTableSize) {
    // Three players, local rank 2: the loss panel, rows 0, 2 and 3 from the first three entries.
    auto three = Entries({2, 1, 0, 0}, {5, 30, 0, 0});
    OnlineResults r = RankOnlineResults(three, 0, 3, "1", "me");
    EXPECT_FALSE(r.win);
    EXPECT_EQ(r.rows[0].name, "P1");
    EXPECT_EQ(r.rows[0].amount, "30");
    EXPECT_FALSE(r.rows[1].shown);
    EXPECT_EQ(r.rows[2].name, "P0");
    EXPECT_EQ(r.rows[3].name, "P2");  // unranked entries get 3, then 4 (the empty seat, dropped)

    // Ranks 0, 1, 2, 0 with the local seat 0: the local user is third, the empty seat dropped.
    r = RankOnlineResults(Entries({0, 1, 2, 0}), 0, 3, "1", "me");
    EXPECT_EQ(r.rows[0].name, "P1");
    EXPECT_EQ(r.rows[2].name, "P2");
    EXPECT_EQ(r.rows[3].name, "P0");

    // Two players, local loser: row 0 the winner, row 3 the stored name with entry 1's amount.
    r = RankOnlineResults(Entries({0, 0, 1, 0}, {0, 0, 18, 0}), 0, 2, "1", "Stored Name");
    EXPECT_FALSE(r.win);
    EXPECT_EQ(r.rows[0].name, "P2");
    EXPECT_EQ(r.rows[0].amount, "18");
    EXPECT_FALSE(r.rows[1].shown);
    EXPECT_FALSE(r.rows[2].shown);
    EXPECT_EQ(r.rows[3].name, "Stored Name");
    EXPECT_EQ(r.rows[3].amount, "0");
    EXPECT_EQ(r.rows[3].seat, 0);

    // Rank 2 at a table of two is not a paying place.
    r = RankOnlineResults(Entries({2, 0, 1, 0}), 0, 2, "1", "me");
    EXPECT_FALSE(r.win);

    // Four players: every entry in rank order, unranked in list order after the ranked.
    r = RankOnlineResults(Entries({0, 3, 0, 1}), 0, 4, "1", "me");
    EXPECT_EQ(r.rows[0].name, "P3");
    EXPECT_EQ(r.rows[1].name, "P1");
    EXPECT_EQ(r.rows[2].name, "P0");
    EXPECT_EQ(r.rows[3].name, "P2");
}

}  // namespace
}  // namespace tolvani
