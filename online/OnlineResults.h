#pragma once
// What the results screen shows at the end of an online match, worked out from the server's
// ranking with no screen attached: the win panel for a player who won a place, otherwise the
// loss panel with the standings rows.

#include <string>
#include <vector>

#include "board/MatchResults.h"
#include "online/OnlinePlayClasses.h"

namespace tolvani {

// The online ranking fills the board's plain results record.
using OnlineResultRow = ResultRow;
using OnlineResults = MatchResults;

// `tableSize` is the table's number of players (2, 3 or 4); `userName` is the signed-in user's
// stored name, which the two-player standings show for the local user.
OnlineResults RankOnlineResults(const std::vector<OnlinePlayClasses::GameData>& gameData, int localSeat, int tableSize,
                                const std::string& roomCode, const std::string& userName);

}  // namespace tolvani
