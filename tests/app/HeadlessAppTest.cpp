// Runs the game's own program with --headless and a script, as end-to-end tests do.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One JSON reply for each line the program printed, in order. The exit code stays -1 when the
// program could not be started or did not end by a normal exit.
struct ProgramRun {
    std::vector<nlohmann::json> replies;
    int exitCode = -1;
};

class HeadlessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tolvani-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the whole script in one go and returns when the program has ended. The data folder lies
    // in the test's own folder, so a test's first run starts as a fresh install.
    ProgramRun Play(const std::string& script, const std::string& extra = "") {
        const fs::path file = folder / "script.txt";
        // The temporary stream is destroyed at the end of this statement, so the script is flushed
        // and closed before the program opens it.
        std::ofstream(file) << script;
        const std::string command = std::string(TOLVANI_EXECUTABLE) + " --headless --data-dir " + (folder / "data").string() +
                                    " --device-id test-device --script " + file.string() + " " + extra + " 2>/dev/null";
        ProgramRun run;
        FILE* out = popen(command.c_str(), "r");
        if (!out) return run;
        char buffer[1 << 16];
        std::string line;
        while (fgets(buffer, sizeof buffer, out)) {
            line += buffer;
            // fgets delivers at most 65535 characters at a time, so a longer reply arrives in
            // pieces and is parsed only once its newline is there.
            if (!line.empty() && line.back() == '\n') {
                run.replies.push_back(nlohmann::json::parse(line));
                line.clear();
            }
        }
        const int status = pclose(out);
        // pclose returns a wait status, not the exit code; a program ended by a signal has no exit
        // code and gives -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    fs::path folder;
};

}  // namespace

TEST_F(HeadlessProgram, TheSplashShowsItsProgressAndHandsOverToTheTitleScreen) {
    const ProgramRun run = Play("scene\ntree LoaderTrack/Loader\nadvance 3\nscene\nevents\nquit\n");
    // Each command gives one reply, so replies[i] belongs to the script's line i, counted from 0.
    // The count is an ASSERT because the indexing below would otherwise run past the end.
    ASSERT_EQ(run.replies.size(), 6u);
    EXPECT_EQ(run.replies[0]["scene"], 0);
    EXPECT_EQ(run.replies[1]["tree"]["kind"], "image");
    EXPECT_EQ(run.replies[1]["tree"]["sprite"], "common/bar_fill");
    EXPECT_EQ(run.replies[3]["scene"], 1);
    std::vector<std::string> kinds;
    // dump() keeps the quotation marks of a JSON string, which is why the expected texts below
    // contain them: scene:"1" is the string, not the number.
    for (const auto& event : run.replies[4]["events"]) kinds.push_back(event["kind"].get<std::string>() + ":" + event["detail"].dump());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "scene:\"1\""), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "permission:\"android.permission.RECORD_AUDIO\""), kinds.end());
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(HeadlessProgram, RefusedCommandsAnswerWithAnErrorAndFailTheScript) {
    // Four refused commands are followed by a good one, which shows that the script goes on after
    // a refusal while the exit code still reports it.
    const ProgramRun run = Play("tap NoSuchButton\nadvance soon\ntoggle x maybe\nfly away\nscene\n");
    ASSERT_EQ(run.replies.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(run.replies[i]["ok"].get<bool>()) << run.replies[i].dump();
        EXPECT_FALSE(run.replies[i]["error"].get<std::string>().empty());
    }
    EXPECT_TRUE(run.replies[4]["ok"].get<bool>());
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(HeadlessProgram, PrefsListEveryStoredPropertyAsAFreshInstallReadsIt) {
    const ProgramRun run = Play("prefs\n");
    ASSERT_EQ(run.replies.size(), 1u);
    const auto& prefs = run.replies[0]["prefs"];
    EXPECT_EQ(prefs["USERNAME"], "");
    EXPECT_EQ(prefs["TOTALMATCH"], 0);
    EXPECT_EQ(prefs["VIBRATION"], false);
    EXPECT_EQ(prefs["AUTH_KEY"], "");
    // Beside the profile's properties: the master sound switch (on when never stored) and the
    // title screen's own entries.
    EXPECT_EQ(prefs["SoundStateMusic"], 1);
    EXPECT_EQ(prefs["mobile"], "");
    EXPECT_EQ(prefs["password"], "");
    // The exact count makes this test fail when a stored entry is added or dropped, so such a
    // change has to be made here as well.
    EXPECT_EQ(prefs.size(), 25u);
}

// The width and height in a PNG file's header, or zeros when it is not a PNG.
std::pair<int, int> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A PNG starts with eight signature bytes, the letters "PNG" from the second on; then come the
    // first chunk's length and, at byte 12, its type. A file shorter than 24 bytes fails the read
    // and also gives zeros.
    if (!in || std::string(reinterpret_cast<char*>(header) + 1, 3) != "PNG" || std::string(reinterpret_cast<char*>(header) + 12, 4) != "IHDR")
        return {0, 0};
    // PNG stores numbers with the highest byte first: the bytes 0, 0, 2, 28 give 2 * 256 + 28 =
    // 540.
    auto be32 = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    return {be32(16), be32(20)};
}

TEST_F(HeadlessProgram, CaptureWritesTheCurrentFrameAtTheScreensSize) {
    const fs::path shot = folder / "shot.png";
    // The second path lies in a folder that does not exist, so that capture must be refused.
    const ProgramRun run = Play("advance 3\ncapture " + shot.string() + "\ncapture " + (folder / "no/such/x.png").string() +
                                "\nevents\n");
    ASSERT_EQ(run.replies.size(), 4u);
    EXPECT_TRUE(run.replies[1]["ok"].get<bool>()) << run.replies[1].dump();
    EXPECT_EQ(PngSize(shot), std::make_pair(540, 960));
    EXPECT_FALSE(run.replies[2]["ok"].get<bool>());
    int captures = 0;
    for (const auto& event : run.replies[3]["events"]) captures += event["kind"] == "capture";
    // The refused capture is counted too: the event records the request, not its success.
    EXPECT_EQ(captures, 2);
}

TEST_F(HeadlessProgram, DeviceFactsAndTheAddressAreRealAndADeniedMicrophoneStaysDenied) {
    const ProgramRun run = Play("device\npermission deny android.permission.RECORD_AUDIO\nvideo\n");
    ASSERT_EQ(run.replies.size(), 3u);
    const auto& device = run.replies[0];
    for (const char* field : {"name", "model", "operatingSystem", "processor", "ip"})
        EXPECT_FALSE(device[field].get<std::string>().empty()) << field;
    EXPECT_GT(device["memoryMegabytes"].get<long>(), 0);
    EXPECT_TRUE(device["family"] == "IPv4" || device["family"] == "IPv6");
    EXPECT_EQ(run.replies[1]["granted"], false);
    // No clip was started, so the list of players must be there and empty.
    EXPECT_EQ(run.replies[2]["players"], nlohmann::json::array());
}

TEST_F(HeadlessProgram, TheBundledClipPlaysItsRealLengthOnTheVirtualClockToItsEnd) {
    const char* source = std::getenv("TOLVANI_SOURCE_DIR");
    const std::string clip = (fs::path(source ? source : ".") / "assets/video/howto.mp4").string();
    // The clip lasts about 8 seconds. After 7.9 it must still be playing, and the further 0.2
    // brings the clock to 8.1, past its end.
    const ProgramRun run = Play("video play " + clip + "\nadvance 7.9\nevents\nadvance 0.2\nevents\nvideo end\n" +
                                "video play " + (folder / "none.mp4").string() + "\nfind AutomationVideo\n");
    ASSERT_EQ(run.replies.size(), 8u);
    EXPECT_NEAR(run.replies[0]["player"]["duration"].get<double>(), 8.0, 0.1) << run.replies[0].dump();
    EXPECT_EQ(run.replies[0]["player"]["width"], 360);
    auto ended = [](const nlohmann::json& events) {
        int count = 0;
        // The kind is tested first because the detail of other events can be a plain string, on
        // which looking up "action" would throw.
        for (const auto& event : events) count += event["kind"] == "video" && event["detail"]["action"] == "end";
        return count;
    };
    EXPECT_EQ(ended(run.replies[2]["events"]), 0);
    EXPECT_EQ(ended(run.replies[4]["events"]), 1);
    EXPECT_FALSE(run.replies[5]["ok"].get<bool>()) << "nothing plays any more";
    EXPECT_FALSE(run.replies[6]["ok"].get<bool>());
    EXPECT_EQ(run.replies[7]["paths"], nlohmann::json::array()) << "a refused clip leaves no empty screen behind";
}

TEST_F(HeadlessProgram, NetworkPauseAndFocusChangesAreAccepted) {
    const ProgramRun run = Play("net off\nevents\npause on\npause off\nfocus off\nfocus on\nkey back\n");
    ASSERT_EQ(run.replies.size(), 7u);
    for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    // find compares whole objects, so the event must have exactly these two fields; the order of
    // the keys does not matter.
    const nlohmann::json expected = {{"detail", "off"}, {"kind", "network"}};
    const auto& events = run.replies[1]["events"];
    EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end()) << events.dump();
}
