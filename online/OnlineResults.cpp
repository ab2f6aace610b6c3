/*
 * Works out the end-of-match panel in two stages. The local seat's entry is looked up first, and a
 * winning rank returns at once with the win lines filled. Otherwise a copy of the ranking is
 * completed, sorted and laid out in the loss rows, whose positions depend on the table size.
 */
#include "online/OnlineResults.h"

#include <algorithm>

namespace tolvani {
namespace {

// The cast drops the fraction, so 12.75 shows as "12".
std::string AmountText(float amount) { return std::to_string(static_cast<long long>(amount)); }

// "20" for a whole amount, else the plain decimal form the wallet uses.
std::string PlainAmount(float amount) {
    // Whole amounts leave here, so the zero stripping below sees only fractions: 2.5 prints as
    // "2.500000" and is cut to "2.5".
    if (amount == static_cast<float>(static_cast<long long>(amount))) return AmountText(amount);
    std::string text = std::to_string(amount);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

OnlineResults RankOnlineResults(const std::vector<OnlinePlayClasses::GameData>& gameData, int localSeat, int tableSize,
                                const std::string& roomCode, const std::string& userName) {
    OnlineResults results;
    results.roomLine = "Room Code : " + roomCode;

    for (const auto& entry : gameData) {
        if (entry.player_index != localSeat || entry.rank == 0) continue;
        const bool four = tableSize == 4;
        // Only first place wins at a table of two or three; at a table of four the first three
        // places win. Any other rank breaks out to the standings with win still false.
        if (entry.rank == 1) results.rankLine = four ? "1st Winner" : "You are Winner";
        else if (entry.rank == 2 && four) results.rankLine = "2nd Winner";
        else if (entry.rank == 3 && four) results.rankLine = "3rd Winner";
        else break;
        results.win = true;
        results.amountLine = "You are a winner of " + PlainAmount(entry.amount) + " credits";
        return results;
    }

    // Players who did not finish (and empty seats) come after the ranked ones, in list order.
    std::vector<OnlinePlayClasses::GameData> sorted = gameData;
    // With four players, ranks 2, 0, 1, 0 become 2, 4, 1, 5, so the list order after sorting is
    // third, first, second, fourth entry.
    int next = tableSize;
    for (auto& entry : sorted)
        if (entry.rank == 0) entry.rank = next++;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });

    auto fill = [&](int row, const OnlinePlayClasses::GameData& entry) {
        results.rows[row] = {true, entry.name, AmountText(entry.amount), entry.player_index};
    };
    if (tableSize == 2) {
        if (!sorted.empty()) fill(0, sorted[0]);
        // The lower row is the local user's: name and seat come from the parameters, and only the
        // amount comes from the ranking.
        if (sorted.size() > 1) results.rows[3] = {true, userName, AmountText(sorted[1].amount), localSeat};
    } else if (tableSize == 3) {
        // Three players use rows 0, 2 and 3; row 1 keeps shown at false.
        const int rows[3] = {0, 2, 3};
        for (std::size_t i = 0; i < 3 && i < sorted.size(); ++i) fill(rows[i], sorted[i]);
    } else {
        // Capped at four because rows has four elements, however many entries arrive.
        for (std::size_t i = 0; i < 4 && i < sorted.size(); ++i) fill(static_cast<int>(i), sorted[i]);
    }
    return results;
}

}  // namespace tolvani
