#pragma once
// The command line of the game.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvani {

struct AppOptions {
    bool headless = false;
    std::string script;  // --script FILE: headless commands from a file instead of standard input
    std::string dataDirectory;
    std::string deviceId;
    std::string apiUrl;
    std::string socketUrl;
    std::string pushUrl;
    std::string identityUrl;
    std::string voiceUrl;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> screenshotFile;
    double screenshotAfter = 0;
    double runFor = 0;
    bool reportFirstFrame = false;
    bool reportSignedIn = false;
    bool autoplay = false;     // --autoplay: the online board plays the local seat by itself
    bool reportMoves = false;  // --report-moves: print the monotonic time each other seat's token moves
    bool developmentLog = false;
    int width = 540;
    int height = 960;
    std::optional<int> windowX, windowY;  // --window-position X,Y
    std::optional<long> simulate;  // --simulate N
    int players = 4;
    bool simulatePresenter = false;  // --simulate-presenter: the simulated matches run through the board scene
    int computers = -1;  // --computers K: seats after seat 0 the computer plays (default: all)
    std::optional<std::string> verifyMatch;  // --verify-match FILE: check a saved match log's dice
    std::optional<std::string> replay;       // --replay FILE: play a saved match log on the board
    int replaySpeed = 1;                     // --replay-speed 1 or 4, in the window
    bool showHelp = false;
};

// Reads the arguments; on a mistake returns nothing and sets `error`.
std::optional<AppOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error);
const char* UsageText();

// Where the user's data lives when --data-dir is not given.
std::string DefaultDataDirectory();
// The asset folder: $TOLVANI_ASSETS, next to the program, or in the source tree.
std::string FindAssetDirectory(const std::string& programPath);

}  // namespace tolvani
