#pragma once
// What the results screen shows at the end of a match, worked out before any screen is touched:
// the win panel's lines for a player who won a place, otherwise the loss panel's standings rows.

#include <array>
#include <string>

namespace tolvani {

struct ResultRow {
    bool shown = false;
    std::string name;
    std::string amount;  // the amount as integer text
    int seat = -1;       // whose panel picture the row shows
};

struct MatchResults {
    bool win = false;
    std::string rankLine;    // win panel
    std::string amountLine;  // win panel
    std::string roomLine;    // both panels
    std::array<ResultRow, 4> rows;  // loss panel, in screen order
};

}  // namespace tolvani
