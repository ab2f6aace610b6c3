// The dice verifier against the real stand-in match server: a whole match played by the servers'
// own test players, logged as the client at seat 0 saw it, then checked, and checked again with one
// roll changed.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "online/MatchLog.h"
#include "online/MatchLogCheck.h"
#include "tolvani/BuildSettings.h"

extern char** environ;

namespace tolvani {
namespace {

namespace fs = std::filesystem;

// Runs `node script out` without a shell; the exit status, or -1 when it could not run.
int RunNode(const std::string& script, const std::string& out) {
    std::vector<std::string> parts = {"node", script, out};
    std::vector<char*> argv;
    for (auto& part : parts) argv.push_back(part.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "node", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
}

TEST(DiceVerifierAgainstTheServer, AWholeMatchVerifiesAndOneChangedRollIsCaught) {
    const char* set = std::getenv("TOLVANI_SOURCE_DIR");
    const std::string source = set && *set ? set : std::string(build::kSourceDir);
    const fs::path server = fs::path(source) / "server";
    if (!fs::is_directory(server / "node_modules")) GTEST_SKIP() << "server/node_modules is missing: run scripts/install-deps.sh";
    const std::string log = (fs::temp_directory_path() / ("tolvani-served-match-" + std::to_string(getpid()) + ".jsonl")).string();
    ASSERT_EQ(RunNode((server / "test" / "support" / "logged_match.js").string(), log), 0);

    const MatchLogCheck honest = CheckMatchLog(log);
    EXPECT_EQ(honest.exitCode, 0) << honest.report;
    EXPECT_NE(honest.report.find("dice verified"), std::string::npos) << honest.report;

    // The server's acknowledgement of one of this client's rolls, with another face.
    std::vector<std::string> lines = Lines(log);
    int changedRoll = 0;
    for (std::string& line : lines) {
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object() || entry.value("ack", "") != "dice_rolled") continue;
        nlohmann::json& payload = entry["payload"];
        payload["dice"] = payload["dice"].get<int>() % 6 + 1;
        changedRoll = payload["roll_number"].get<int>();
        line = entry.dump();
        break;
    }
    ASSERT_GT(changedRoll, 0) << "the client at seat 0 rolled at least once";
    Write(log, lines);
    const MatchLogCheck changed = CheckMatchLog(log);
    EXPECT_EQ(changed.exitCode, 1) << changed.report;
    EXPECT_NE(changed.report.find("Roll " + std::to_string(changedRoll) + " (seat 0)"), std::string::npos) << changed.report;
    fs::remove(log);
}

}  // namespace
}  // namespace tolvani
