// A whole match against the computer, played through the game's own --headless program: the
// test reads the screen with `tree` and taps the dice, the value buttons and the tokens, as an
// outside test driver would, until the results screen shows.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// The program with its standard input and output connected to the test.
class HeadlessSession {
public:
    // If either pipe cannot be made, both streams stay null and Send answers with an error object
    // instead of touching them.
    HeadlessSession(const fs::path& dataFolder, const std::string& seed) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // The child drops its copies of the test's ends. While it held the write end of its
            // own input, closing in_ in the test would never reach it as end of input.
            close(toChild[1]);
            close(fromChild[0]);
            std::freopen("/dev/null", "w", stderr);
            execl(TOLVANI_EXECUTABLE, TOLVANI_EXECUTABLE, "--headless", "--data-dir", dataFolder.c_str(), "--seed",
                  seed.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without flushing stdio buffers
            // or running exit handlers copied from the test process.
            _exit(127);
        }
        // With the test's copy of the write end open, fgets would block forever after the program
        // exits, since end of file needs every writer closed.
        close(toChild[0]);
        close(fromChild[1]);
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
    }
    // waitpid returns once the program is gone, so the data folder is no longer in use when the
    // test deletes it.
    ~HeadlessSession() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Commands and replies go in lockstep, one line each. A reply longer than the 32768-byte
    // buffer arrives in pieces, which are joined until one ends in a newline.
    nlohmann::json Send(const std::string& command) {
        if (!in_ || !out_) return {{"ok", false}, {"error", "no program"}};
        std::fprintf(in_, "%s\n", command.c_str());
        std::fflush(in_);
        std::string line;
        char buffer[1 << 15];
        while (std::fgets(buffer, sizeof buffer, out_)) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') break;
        }
        if (line.empty()) return {{"ok", false}, {"error", "the program ended"}};
        return nlohmann::json::parse(line);
    }

    // The "ok" check must come first: a failed reply may hold no "tree", and indexing a const json
    // object with a missing key is undefined.
    bool Tappable(const std::string& path) {
        const auto reply = Send("tree " + path);
        return reply.value("ok", false) && reply["tree"].value("visible", false) &&
               reply["tree"].value("interactable", false);
    }
    bool Visible(const std::string& path) {
        const auto reply = Send("tree " + path);
        return reply.value("ok", false) && reply["tree"].value("visible", false);
    }

private:
    // Stays -1 until fork succeeds. The destructor signals only a positive id, because kill with
    // -1 would reach every process the user may signal.
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

}  // namespace

TEST(OfflineMatchEndToEnd, AMatchAgainstTheComputerIsTappedThroughToTheResultsScreen) {
    char pattern[] = "/tmp/tolvani-match-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    {
        HeadlessSession game(folder / "data", "11");
        ASSERT_TRUE(game.Send("advance 1")["ok"].get<bool>());
        for (const char* step : {"btnPlay", "btnVsComputer", "btnTwoPlayers", "btnColour_red"}) {
            ASSERT_EQ(game.Send(std::string("tap ") + step)["ok"], true) << step;
            game.Send("advance 0.6");
        }
        ASSERT_EQ(game.Send("scene")["scene"], 2);

        // A fixed seed makes the generator yield the same numbers on every run.
        std::mt19937 chooser(5);
        bool over = false;
        int taps = 0;
        // Each pass moves the clock half a second and taps at most once, so a match gets at most
        // 10000 seconds of game time.
        for (int step = 0; step < 20000 && !over; ++step) {
            game.Send("advance 0.5");
            if (game.Visible("WinLossScreen/WinUI") || game.Visible("WinLossScreen/LossUI")) {
                over = true;
                break;
            }
            if (game.Tappable("Panel0/Dice")) {
                ASSERT_EQ(game.Send("tap Panel0/Dice")["ok"], true);
                ++taps;
                continue;
            }
            std::vector<std::string> choices;
            for (int i = 0; i < 3; ++i) {
                const std::string path = "ValueSelectionPanel/valueSelectionContainer/dbutton" + std::to_string(i);
                if (game.Tappable(path)) choices.push_back(path);
            }
            // Tokens are looked at only when no value button can be tapped, so one pass never
            // mixes the two kinds of choice.
            if (choices.empty())
                for (int k = 0; k < 4; ++k) {
                    const std::string path = "Token0_" + std::to_string(k);
                    if (game.Tappable(path)) choices.push_back(path);
                }
            if (!choices.empty()) {
                ASSERT_EQ(game.Send("tap " + choices[chooser() % choices.size()])["ok"], true);
                ++taps;
            }
        }
        ASSERT_TRUE(over) << "the match did not end";
        EXPECT_GT(taps, 20);
        const bool won = game.Visible("WinLossScreen/WinUI");
        // Exactly one of the two result panels must be showing.
        EXPECT_NE(won, game.Visible("WinLossScreen/LossUI"));
        const auto sounds = game.Send("events")["events"];
        int rolls = 0;
        for (const auto& event : sounds)
            if (event["kind"] == "sound" && event["detail"] == "PlayDiceSound") ++rolls;
        EXPECT_GT(rolls, 20);
        const std::string home = std::string("WinLossScreen/") + (won ? "WinUI" : "LossUI") + "/Card/btnHome";
        ASSERT_EQ(game.Send("tap " + home)["ok"], true);
        game.Send("advance 1");
        EXPECT_EQ(game.Send("scene")["scene"], 1);
    }
    fs::remove_all(folder);
}
