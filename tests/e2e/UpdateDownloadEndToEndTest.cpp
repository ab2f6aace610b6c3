// The update download end to end: the real HTTP client fetches the stand-in web API's test
// package, the package is saved and hashed on background threads, and only the package whose
// digest is the build's is handed to the installer (the recording platform).

#include <gtest/gtest.h>

#include <tolvani/BuildSettings.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"
#include "net/CurlHttpClient.h"
#include "services/AutoDownLoadScript.h"
#include "tests/e2e/StandInServers.h"

namespace tolvani {
namespace {

namespace fs = std::filesystem;

// Each test has running servers, an app with one empty scene and an HTTP client of its own, which
// the script is given directly instead of finding it in the app.
class UpdateDownloadEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.Started());
        engine::EventLog::Instance().Clear();
        folder = fs::temp_directory_path() / ("tolvani-update-e2e-" + std::to_string(::getpid()));
        // Process ids come round again, so a folder left by an earlier run may have this name.
        fs::remove_all(folder);
        // Ties the client to the app's frames: replies are handled while Run advances the app.
        headless.Application().AddPoller([this] { http.Poll(); });
        headless.Application().RegisterScene(1, [](engine::Scene&) {});
        headless.Application().Start(1);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs one sequence to its last status; the virtual clock keeps at least real time's pace.
    std::vector<std::string> Run(const std::string& url, const std::string& digest) {
        auto* script = headless.Application().CurrentScene()->Root().Add("Updater")->AddBehaviour<AutoDownLoadScript>(
            http, AutoDownLoadScript::Settings{url, digest, folder.string()});
        std::vector<std::string> shown;
        script->onStatus = [&shown](const std::string& text) {
            // Drops the "Start: " texts and direct repeats, so "Saved Data", "Saved Data",
            // "Success" is kept as two entries.
            if (text.rfind("Start: ", 0) != 0 && (shown.empty() || shown.back() != text)) shown.push_back(text);
        };
        // The new behaviour gets a frame before its action is called.
        headless.RunFrame();
        script->Action_Open_Web();
        // Only these two kinds of text end a sequence; any other status keeps the loop going.
        auto finished = [&shown] {
            return !shown.empty() && (shown.back() == "Success" || shown.back().rfind("Error: ", 0) == 0);
        };
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!finished() && Clock::now() < deadline) {
            headless.Advance(engine::HeadlessApp::kFrameStep);
            http.WaitForNews(std::chrono::milliseconds(2));
        }
        // At the deadline this is whatever came so far, so the caller's check of the last status
        // fails instead of the test hanging.
        return shown;
    }

    // Counts since the log was last cleared, as the log is shared by the whole process.
    static int Installs() {
        const auto& log = engine::EventLog::Instance().Peek();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& entry) { return entry.at("kind") == "install"; }));
    }

    testing::StandInServers servers;
    engine::HeadlessApp headless;
    net::CurlHttpClient http;
    fs::path folder;
};

TEST_F(UpdateDownloadEndToEndTest, TheBuildsPackageIsHandedOverAndOthersAreNot) {
    const std::string package = servers.ApiUrl() + "dev/update/quorvel.apk";
    struct Case {
        const char* name;
        std::string url;
        std::string last;
        int installs;
    };
    // All three run against the same expected digest, and only the address differs. The missing
    // package is also turned down by its digest, not by a status of its own.
    const Case cases[] = {
        {"the build's package", package, "Success", 1},
        {"another package", package + "?bytes=1000", "Error: package digest does not match", 0},
        {"no package there", servers.ApiUrl() + "dev/update/missing.apk", "Error: package digest does not match", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the install of the first case would still be counted in the second, which
        // expects 0.
        engine::EventLog::Instance().Clear();
        const auto shown = Run(c.url, build::kUpdateSha256);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.last);
        // Expected in the failing cases too: what was fetched is saved first, and the digest
        // decides afterwards.
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Saved Data"), shown.end());
        EXPECT_EQ(Installs(), c.installs);
    }
}

}  // namespace
}  // namespace tolvani
