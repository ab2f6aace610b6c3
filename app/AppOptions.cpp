/*
 * Turns the command line into an AppOptions in one pass from left to right, and picks the data and
 * asset folders from the environment, with fallbacks. Parsing stops at the first mistake and
 * returns nothing; main then prints the error above the usage text and exits with 2. An option
 * with a value consumes the argument after it, and a repeated one overwrites the earlier value.
 * The rule that ties two options together is checked after the pass, so their order does not
 * matter.
 */
#include "app/AppOptions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tolvani/BuildSettings.h"

namespace tolvani {

// Nothing links this text to the parser: a new option needs a branch in ParseOptions, a field in
// AppOptions and a line here.
const char* UsageText() {
    return R"(usage: tolvani [options]
  --headless              no window; virtual clock; line commands on standard input
  --script FILE           with --headless: read the commands from FILE
  --data-dir DIR          where the settings store is kept
  --device-id ID          use this device identifier
  --api-url URL           web API base URL
  --socket-url URL        match server URL
  --push-url URL          push service URL
  --identity-url URL      outside identity service URL
  --voice-url URL         voice relay URL
  --seed N                seed of the offline dice
  --screenshot FILE       write a PNG of the window ...
  --after SECONDS         ... once this much time has run, then quit
  --width W --height H    window size (default 540 x 960)
  --window-position X,Y   where the window's top-left corner goes (default: centred)
  --simulate N            play N offline matches headless and print a summary
  --simulate-presenter    with --simulate: play through the board scene on the virtual clock
  --players 2|4           players of the simulated matches
  --computers K           how many seats after seat 0 the computer plays (0 to 3; default: all)
  --log                   keep the development log on
  --run-for SECONDS       quit after this long
  --report-first-frame    print the monotonic time of the first frame drawn
  --report-signed-in      print the monotonic time the title screen is signed in, and the
                          longest frame while a web request was in flight
  --autoplay              online matches play the local seat without input (benchmarks)
  --report-moves          print the monotonic time of the frame that read each move relay
  --verify-match FILE     check the dice of a saved online match log and exit:
                          0 verified, 1 a roll or the seed is wrong, 2 unreadable, 3 not verifiable
  --replay FILE           play a saved online match log on the board, to the results and the dice
                          verdict (headless: on the virtual clock, then print the board and exit)
  --replay-speed 1|4      how fast the window plays a replay (default 1)
                          (the last online match is kept as last-match.log in the data folder)
)";
}

std::optional<AppOptions> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Takes the argument after the flag as it stands, even one that begins with dashes. Moving
        // i here makes the loop's own step skip the value; flag is a reference bound before that,
        // so it still names the option in error messages.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = flag + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        // Both ends of the range are allowed. A missing value keeps the message set by value;
        // other bad input ends in the one catch below. out may already hold the rejected number by
        // then, so a caller must give up on false.
        auto number = [&](double& out, double low, double high) {
            std::string text;
            if (!value(text)) return false;
            try {
                std::size_t used = 0;
                out = std::stod(text, &used);
                // stod stops at the first character it cannot use, so "12px" gives 12 with used at
                // 2 of 4 and is refused. The range test is negated as a whole so that "nan", for
                // which both comparisons are false, is refused too.
                if (used != text.size() || !(out >= low && out <= high)) throw std::out_of_range(text);
            } catch (...) {
                error = flag + " needs a number from " + std::to_string(static_cast<long>(low)) + " to " +
                        std::to_string(static_cast<long>(high));
                return false;
            }
            return true;
        };
        double n = 0;
        if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--script") {
            if (!value(options.script)) return std::nullopt;
        } else if (flag == "--data-dir") {
            if (!value(options.dataDirectory)) return std::nullopt;
        } else if (flag == "--device-id") {
            if (!value(options.deviceId)) return std::nullopt;
            // main reads an empty deviceId as not given, so an empty value passed on purpose would
            // otherwise be dropped without a word.
            if (options.deviceId.empty()) {
                error = "--device-id must not be empty";
                return std::nullopt;
            }
        } else if (flag == "--api-url") {
            if (!value(options.apiUrl)) return std::nullopt;
        } else if (flag == "--socket-url") {
            if (!value(options.socketUrl)) return std::nullopt;
        } else if (flag == "--push-url") {
            if (!value(options.pushUrl)) return std::nullopt;
        } else if (flag == "--identity-url") {
            if (!value(options.identityUrl)) return std::nullopt;
        } else if (flag == "--voice-url") {
            if (!value(options.voiceUrl)) return std::nullopt;
        } else if (flag == "--seed") {
            // The number comes through a double, which holds whole numbers exactly up to 2^53,
            // about 9.007e15; the limit stays under that, so no whole seed is rounded to a
            // neighbour. A fraction is cut off: 7.9 gives seed 7.
            if (!number(n, 0, 9.0e15)) return std::nullopt;
            options.seed = static_cast<std::uint64_t>(n);
        } else if (flag == "--screenshot") {
            std::string file;
            if (!value(file)) return std::nullopt;
            options.screenshotFile = file;
        } else if (flag == "--after") {
            if (!number(options.screenshotAfter, 0, 3600)) return std::nullopt;
        } else if (flag == "--run-for") {
            if (!number(options.runFor, 0, 86400)) return std::nullopt;
        } else if (flag == "--width") {
            if (!number(n, 120, 8000)) return std::nullopt;
            options.width = static_cast<int>(n);
        } else if (flag == "--height") {
            if (!number(n, 120, 8000)) return std::nullopt;
            options.height = static_cast<int>(n);
        } else if (flag == "--window-position") {
            std::string text;
            if (!value(text)) return std::nullopt;
            int x = 0, y = 0;
            char comma = 0, rest = 0;
            // The fourth conversion is there to catch leftovers: "10,20" fills three, "10,20x"
            // fills four and "10" just one, and only exactly three passes.
            if (std::sscanf(text.c_str(), "%d%c%d%c", &x, &comma, &y, &rest) != 3 || comma != ',' || x < 0 || y < 0 ||
                x > 16000 || y > 16000) {
                error = "--window-position needs X,Y: two whole numbers from 0 to 16000";
                return std::nullopt;
            }
            options.windowX = x;
            options.windowY = y;
        } else if (flag == "--simulate") {
            if (!number(n, 1, 1.0e9)) return std::nullopt;
            options.simulate = static_cast<long>(n);
        } else if (flag == "--players") {
            if (!number(n, 2, 4)) return std::nullopt;
            // The range lets 3 and fractions such as 2.5 through, so they are refused here.
            if (n != 2 && n != 4) {
                error = "--players is 2 or 4";
                return std::nullopt;
            }
            options.players = static_cast<int>(n);
        } else if (flag == "--simulate-presenter") {
            options.simulatePresenter = true;
        } else if (flag == "--computers") {
            if (!number(n, 0, 3)) return std::nullopt;
            options.computers = static_cast<int>(n);
        } else if (flag == "--log") {
            options.developmentLog = true;
        } else if (flag == "--report-first-frame") {
            options.reportFirstFrame = true;
        } else if (flag == "--report-signed-in") {
            options.reportSignedIn = true;
        } else if (flag == "--autoplay") {
            options.autoplay = true;
        } else if (flag == "--report-moves") {
            options.reportMoves = true;
        } else if (flag == "--verify-match") {
            std::string file;
            if (!value(file)) return std::nullopt;
            options.verifyMatch = file;
        } else if (flag == "--replay") {
            std::string file;
            if (!value(file)) return std::nullopt;
            options.replay = file;
        } else if (flag == "--replay-speed") {
            // This message replaces the one number has set, so a missing value, 7 and 2 all get
            // the same answer.
            if (!number(n, 1, 4) || (n != 1 && n != 4)) {
                error = "--replay-speed takes 1 or 4";
                return std::nullopt;
            }
            options.replaySpeed = static_cast<int>(n);
        } else if (flag == "--help" || flag == "-h") {
            // Parsing goes on, so a mistake later on the line still wins over the help.
            options.showHelp = true;
        } else {
            error = "unknown option " + flag;
            return std::nullopt;
        }
    }
    if (!options.script.empty() && !options.headless) {
        error = "--script needs --headless";
        return std::nullopt;
    }
    return options;
}

std::string DefaultDataDirectory() {
    // A variable that is set but empty counts as unset. The last resort is a folder relative to
    // the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tolvani";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tolvani";
    return ".tolvani";
}

std::string FindAssetDirectory(const std::string& programPath) {
    namespace fs = std::filesystem;
    if (const char* set = std::getenv("TOLVANI_ASSETS"); set && *set) return set;
    std::error_code ignored;
    // Resolves symbolic links, so a program started through a link is searched from its real
    // folder. On failure the path is empty and the loop is skipped.
    const fs::path program = fs::weakly_canonical(fs::path(programPath), ignored);
    // The parent of the root is the root itself, so without the second test the climb would not
    // end. From /opt/game/bin/tolvani it tries /opt/game/bin, /opt/game and /opt, and the nearest
    // match wins.
    for (fs::path at = program.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
        if (fs::is_directory(at / "assets" / "sprites", ignored)) return (at / "assets").string();
    }
    return std::string(build::kSourceDir) + "/assets";
}

}  // namespace tolvani
