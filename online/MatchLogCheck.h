#pragma once
// Checks the dice of a saved match log (MatchLog.h) and says what was found, for the command line.

#include <string>

namespace tolvani {

struct MatchLogCheck {
    // 0 verified, 1 a roll, the seed or the commitment is wrong, 2 the log cannot be read,
    // 3 readable but the dice cannot be vouched for (no seed revealed, scripted or unseen rolls).
    int exitCode = 2;
    std::string report;  // a line or two for a person
};

MatchLogCheck CheckMatchLog(const std::string& path);

}  // namespace tolvani
