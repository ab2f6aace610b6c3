/*
 * Drives the update download through a faked HTTP client and a virtual clock, and checks which
 * status texts appear and when, what lands on disk and whether an install is logged. The usual
 * path is to attach the script to the running scene, start it with Action_Open_Web, advance a
 * little so the request goes out, complete that request by its index and advance past
 * kInstallDelay. The status callback fills shown, which the timing helpers read; installs are
 * counted in the shared event log, which SetUp clears. The closing tests check the file worker and
 * the digest functions on their own.
 */
#include "services/AutoDownLoadScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "net/FakeHttpClient.h"
#include "engine/Log.h"
#include "net/Sha256.h"
#include "services/FileWorker.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;

// Attach configures the digest of these bytes, so a reply with any other body fails the check
// before the install.
const std::string kPackage = "a package of some bytes\n";
// The virtual clock adds frame steps, so sums of them carry rounding.
constexpr double kClockSlack = 1e-9;

struct Shown {
    std::string text;
    double at;
};

class AutoDownLoadScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::EventLog::Instance().Clear();
        // The test's name keeps tests out of each other's folders, and remove_all drops what an
        // interrupted run left.
        folder = fs::temp_directory_path() /
                 ("tolvani-update-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        app().AddPoller([this] { http.Poll(); });
        app().RegisterScene(1, [](engine::Scene&) {});
        app().Start(1);
    }
    void TearDown() override { fs::remove_all(folder); }

    engine::App& app() { return headless.Application(); }
    double Now() { return headless.Time().Now(); }

    // File work runs at once unless a runner is given, so each step lands on a known frame of
    // the virtual clock.
    AutoDownLoadScript& Attach(bool withLabel = true,
                               AutoDownLoadScript::BackgroundRunner runner = [](std::function<void()> work) { work(); }) {
        auto& root = app().CurrentScene()->Root();
        if (withLabel) label = root.Add<engine::Text>("TextDebug");
        auto* script = root.Add("Updater")->AddBehaviour<AutoDownLoadScript>(
            http, AutoDownLoadScript::Settings{"https://updates.test/quorvel.apk", net::Sha256Hex(kPackage), folder.string()},
            std::move(runner));
        // Repeats of the same text in a row are kept once, with the time of the first, so Texts()
        // lists steps and not frames.
        script->onStatus = [this](const std::string& text) {
            if (shown.empty() || shown.back().text != text) shown.push_back({text, Now()});
        };
        headless.RunFrame();
        return *script;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& entry : shown) texts.push_back(entry.text);
        return texts;
    }
    // Gives the first time a text was shown. A missing text fails the test but does not stop it,
    // and -1 comes back.
    double ShownAt(const std::string& text) const {
        for (const auto& entry : shown)
            if (entry.text == text) return entry.at;
        ADD_FAILURE() << "never shown: " << text;
        return -1;
    }
    // Counts without taking entries out, so a test can count and then look at the same entries.
    static int Installs() {
        int count = 0;
        for (const auto& entry : engine::EventLog::Instance().Peek()) count += entry.at("kind") == "install";
        return count;
    }
    // Tells a missing file (no value) from an empty one (an empty string); the failed transfer
    // below leaves the latter. Binary mode keeps the bytes as written.
    std::optional<std::string> Saved() const {
        std::ifstream in(folder / "data" / "quorvel.apk", std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    engine::HeadlessApp headless;
    net::FakeHttpClient http;
    fs::path folder;
    engine::Text* label = nullptr;
    std::vector<Shown> shown;
};

TEST_F(AutoDownLoadScriptTest, GoodPackageShowsEachStepAndIsHandedToTheInstallerAfterTheWait) {
    auto& script = Attach();
    script.Action_Open_Web();
    headless.Advance(0.1);
    ASSERT_EQ(http.Requests().size(), 1u);
    const auto& request = http.Requests()[0];
    EXPECT_EQ(request.url, "https://updates.test/quorvel.apk");
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].first, "User-Agent");
    EXPECT_EQ(request.headers[0].second, AutoDownLoadScript::kUserAgent);

    http.ReportProgress(0, 12, 24);
    headless.Advance(0.1);
    http.Complete(0, net::HttpReply{kPackage, {}, 200});
    headless.Advance(AutoDownLoadScript::kInstallDelay + 1);

    const std::vector<std::string> expected = {
        "Start: 0", "Start: 0.5", "Done downloading. Size: " + std::to_string(kPackage.size()),
        "Created Dir", "Saved Data", "Installing App", "Success"};
    EXPECT_EQ(Texts(), expected);
    const double waited = ShownAt("Installing App") - ShownAt("Saved Data");
    // The wait may end up to two frame steps late, because the clock only moves in steps; it may
    // not end early beyond rounding.
    EXPECT_GE(waited, AutoDownLoadScript::kInstallDelay - kClockSlack);
    EXPECT_LT(waited, AutoDownLoadScript::kInstallDelay + 2 * engine::HeadlessApp::kFrameStep);
    EXPECT_EQ(label->text, "Success");
    EXPECT_EQ(Saved(), kPackage);

    ASSERT_EQ(Installs(), 1);
    for (const auto& entry : engine::EventLog::Instance().Peek()) {
        if (entry.at("kind") != "install") continue;
        EXPECT_EQ(entry.at("detail"), script.SavePath());
        EXPECT_EQ(entry.at("type"), "application/vnd.android.package-archive");
    }
}

// The digest is judged after the save and the wait, so each case leaves its body on disk and ends
// without an install. The error page shows that a 404 is not refused by its status: it gets the
// digest reason like other wrong bytes.
TEST_F(AutoDownLoadScriptTest, PackagesThatDoNotMatchTheDigestAreSavedButNeverInstalled) {
    struct Case {
        const char* name;
        net::HttpReply reply;
        std::string reason;
    };
    const Case cases[] = {
        {"wrong digest", {"a different package\n", {}, 200}, "Error: package digest does not match"},
        {"empty download", {"", {}, 200}, "Error: empty download"},
        {"failed transfer", {"", "connection refused", 0}, "Error: download failed (connection refused)"},
        {"error page", {"<html>Not found</html>", {}, 404}, "Error: package digest does not match"},
    };
    // Without a label in the scene the sequence still runs to its end.
    auto& script = Attach(false);
    // One script runs all four cases. The client keeps its earlier requests, so case i answers
    // request i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Cleared so that ShownAt finds this case's "Saved Data" and not an earlier one.
        shown.clear();
        script.Action_Open_Web();
        headless.Advance(0.1);
        http.Complete(i, cases[i].reply);
        headless.Advance(AutoDownLoadScript::kInstallDelay + 1);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().text, cases[i].reason);
        EXPECT_GE(shown.back().at - ShownAt("Saved Data"), AutoDownLoadScript::kInstallDelay - kClockSlack);
        EXPECT_EQ(Saved(), cases[i].reply.body);
        EXPECT_EQ(Installs(), 0);
    }
}

TEST_F(AutoDownLoadScriptTest, SaveErrorIsShownAndTheSequenceEndsAtTheDigestCheck) {
    // A file where the package folder should be: the folder cannot be made.
    std::ofstream(folder / "data") << "in the way";
    auto& script = Attach();
    script.Action_Open_Web();
    headless.Advance(0.1);
    http.Complete(0, net::HttpReply{kPackage, {}, 200});
    headless.Advance(AutoDownLoadScript::kInstallDelay + 1);

    // Neither "Created Dir" nor "Saved Data" appears, yet the sequence goes on to the wait and
    // stops only because there is no file to read.
    const std::vector<std::string> expected = {
        "Start: 0", "Done downloading. Size: " + std::to_string(kPackage.size()), "Error Saving Data",
        "Error: the saved package cannot be read"};
    EXPECT_EQ(Texts(), expected);
    EXPECT_GE(ShownAt(expected.back()) - ShownAt("Error Saving Data"), AutoDownLoadScript::kInstallDelay - kClockSlack);
    EXPECT_EQ(Installs(), 0);
}

TEST_F(AutoDownLoadScriptTest, WithoutADataFolderNothingIsWrittenOrInstalled) {
    auto& root = app().CurrentScene()->Root();
    auto* script = root.Add("Updater")->AddBehaviour<AutoDownLoadScript>(
        http, AutoDownLoadScript::Settings{"https://updates.test/quorvel.apk", net::Sha256Hex(kPackage), ""},
        [](std::function<void()> work) { work(); });
    script->onStatus = [this](const std::string& text) { shown.push_back({text, Now()}); };
    headless.RunFrame();
    script->Action_Open_Web();
    headless.Advance(0.1);
    http.Complete(0, net::HttpReply{kPackage, {}, 200});
    headless.Advance(AutoDownLoadScript::kInstallDelay + 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.text == "Error Saving Data"; }), shown.end());
    EXPECT_EQ(shown.back().text, "Error: the saved package cannot be read");
    // A path built on no folder would be relative and land under the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "data" / "quorvel.apk"));
    EXPECT_EQ(Installs(), 0);
}

TEST_F(AutoDownLoadScriptTest, LeavingTheSceneCancelsTheDownload) {
    Attach().Action_Open_Web();
    headless.Advance(0.1);
    // Loading scene 1 again replaces the running scene and the updater in it, which has to cancel
    // its request on the way out.
    app().LoadScene(1);
    headless.Advance(0.1);
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_TRUE(http.Requests()[0].cancelled);
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(AutoDownLoadScriptTest, TwoDownloadsInFlightWriteTheirOwnPartFiles) {
    // A folder in the package's place: each save writes its part file, cannot move it over the
    // package, says which file it was and removes it.
    fs::create_directories(folder / "data" / "quorvel.apk" / "in-the-way");
    std::vector<std::string> warnings;
    // The log switch and sink are shared by the process, so the old switch is kept and put back
    // below. The sink writes into a local vector and must be taken out before the test ends.
    const bool logging = engine::Log::Enabled();
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning && text.starts_with("Error: ")) warnings.emplace_back(text);
    });
    // Holding the jobs keeps both saves pending at once; run straight away, the first would be
    // done before the second began.
    std::vector<std::function<void()>> held;
    auto& script = Attach(true, [&](std::function<void()> work) { held.push_back(std::move(work)); });
    script.Action_Open_Web();
    script.Action_Open_Web();
    headless.Advance(0.1);
    ASSERT_EQ(http.Requests().size(), 2u);
    http.Complete(0, net::HttpReply{kPackage, {}, 200});
    http.Complete(1, net::HttpReply{kPackage, {}, 200});
    headless.Advance(0.1);
    ASSERT_EQ(held.size(), 2u) << "both saves wait for the worker together";
    for (auto& work : held) work();
    headless.Advance(0.1);
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(logging);

    ASSERT_EQ(warnings.size(), 2u);
    const std::string part = (folder / "data" / "quorvel.apk").string() + ".part";
    for (const std::string& warning : warnings) EXPECT_NE(warning.find(part), std::string::npos) << warning;
    // The text before " over " names the part file, so the two must differ.
    EXPECT_NE(warnings[0].substr(0, warnings[0].find(" over ")), warnings[1].substr(0, warnings[1].find(" over ")));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "data")) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"quorvel.apk"}) << "no part file is left behind";
}

TEST_F(AutoDownLoadScriptTest, ByDefaultTheFileWorkIsTheAppsWorkers) {
    // An empty runner selects the app's own worker in place of the direct call.
    auto& script = Attach(true, {});
    script.Action_Open_Web();
    headless.Advance(0.1);
    http.Complete(0, net::HttpReply{kPackage, {}, 200});
    // The worker is a real thread: frames run until it has saved, with a bound.
    auto saved = [&] {
        const std::vector<std::string> texts = Texts();
        return std::find(texts.begin(), texts.end(), "Saved Data") != texts.end();
    };
    // The virtual clock cannot wait for a real thread, so frames are run until the text appears;
    // the bound turns a hang into a failed check.
    for (int frame = 0; frame < 100000 && !saved(); ++frame) headless.RunFrame();
    EXPECT_NE(app().Find<FileWorker>(), nullptr);
    EXPECT_EQ(Saved(), kPackage);
}

TEST(FileWorkerTest, ShutdownRunsWhatWasPostedAndJoins) {
    std::atomic<int> ran{0};
    std::thread::id worker;
    {
        // The inner scope ends the worker's life before the checks; its destructor finishes the
        // queue and joins, so worker can be read without a lock.
        FileWorker files;
        for (int i = 0; i < 200; ++i)
            files.Post([&ran, &worker] {
                worker = std::this_thread::get_id();
                ++ran;
            });
    }
    // The destructor returned: every job ran, on a thread that was not this one.
    EXPECT_EQ(ran.load(), 200);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(FileWorkerTest, JobsRunOneAtATimeInTheirOrder) {
    // The vector has no lock: a single worker thread running one job at a time is what keeps the
    // push_backs apart, and the join lets this thread read the result.
    std::vector<int> order;
    {
        FileWorker files;
        for (int i = 0; i < 50; ++i) files.Post([&order, i] { order.push_back(i); });
    }
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(net::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(net::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be read gives no value, not the digest of empty input.
    EXPECT_EQ(net::Sha256HexOfFile("/nonexistent/tolvani/file"), std::nullopt);
}

}  // namespace
}  // namespace tolvani
