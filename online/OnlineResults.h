#pragma once
// What the results screen shows at the end of an online match, worked out from the server's
// ranking with no screen attached: the win panel for a player who won a place, otherwise the
// loss panel with the standings rows.

#include <array>
#include <string>
#include <vector>

#include "online/OnlinePlayClasses.h"

namespace tolvani {

struct OnlineResultRow {
    bool shown = false;
    std::string name;
    std::string amount;  // the amount as integer text
    int seat = -1;       // whose panel picture the row shows
};

struct OnlineResults {
    bool win = false;
    std::string rankLine;    // win panel
    std::string amountLine;  // win panel
    std::string roomLine;    // both panels
    std::array<OnlineResultRow, 4> rows;  // loss panel, in screen order
};

// `tableSize` is the table's number of players (2, 3 or 4); `userName` is the signed-in user's
// stored name, which the two-player standings show for the local user.
OnlineResults RankOnlineResults(const std::vector<OnlinePlayClasses::GameData>& gameData, int localSeat, int tableSize,
                                const std::string& roomCode, const std::string& userName);

}  // namespace tolvani
