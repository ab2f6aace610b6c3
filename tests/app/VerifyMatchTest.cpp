// `tolvani --verify-match FILE`: the program prints the verdict and says it in its exit code.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Seed bytes 0, 1, ..., 31 and the SHA-256 digest of them.
const std::string kSeed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kCommitment = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";

// Builds a four-line log: header, startGame with the commitment, one roll of 5, and end_game.
// endExtra is spliced in after roll_count inside the payload object, so it must be empty or begin
// with a comma to keep the line valid JSON.
std::string Log(const std::string& commitment, const std::string& endExtra) {
    return R"({"format":"tolvani-match-log","version":1})"
           "\n"
           R"({"event":"startGame","payload":{"table":{"room":"123456"},"dice_commitment":")" +
           commitment + R"("}})" + "\n" + R"({"ack":"dice_rolled","payload":{"status":1,"dice":5,"room":"123456","position":0,"roll_number":1}})" +
           "\n" + R"({"event":"end_game","payload":{"room":"123456","roll_count":1)" + endExtra + "}}\n";
}

// Runs the real program once per case and checks exit code and output together: 0 verified, 1
// mismatch, 2 unreadable, 3 no seed. The 64 f's have the length of a digest, so that log differs
// from the verified one only in the commitment's value.
TEST(VerifyMatchProgram, PrintsTheVerdictAndExitsWithItsCode) {
    struct Case {
        const char* name;
        std::string log;
        int exitCode;
        const char* saying;
    } cases[] = {
        {"verified", Log(kCommitment, R"(,"dice_seed":")" + kSeed + "\""), 0, "room 123456: dice verified"},
        {"commitment mismatch", Log(std::string(64, 'f'), R"(,"dice_seed":")" + kSeed + "\""), 1, "NOT as committed"},
        {"garbage", "garbage\n", 2, "unreadable: line 1"},
        {"seed missing", Log(kCommitment, ""), 3, "not verifiable"},
    };
    const fs::path file = fs::temp_directory_path() / ("tolvani-verify-" + std::to_string(getpid()) + ".jsonl");
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the log is on disk before
        // the program opens it; trunc drops the previous case's text.
        std::ofstream(file, std::ios::trunc) << c.log;
        // Appended in steps: GCC 12 warns falsely (-Warray-bounds) on a long literal's string + text.
        std::string command = TOLVANI_EXECUTABLE;
        command += " --verify-match ";
        command += file.string();
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string printed;
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, out)) printed += buffer;
        // The loop above has read to end of output, so pclose only collects the wait status. A
        // program ended by a signal has no exit code and counts as -1, which matches no case.
        const int status = pclose(out);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.name << ": " << printed;
        EXPECT_NE(printed.find(c.saying), std::string::npos) << c.name << ": " << printed;
    }
    fs::remove(file);
}

}  // namespace
