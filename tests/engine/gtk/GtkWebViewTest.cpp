// The real web view under a virtual display: the stand-in web API's deposit page is paid by a
// script and its "sucess" reaches the caller on the frame thread (the thread that pumps); other
// schemes are refused; the close button ends the view without a result.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/gtk/GtkDesktopServices.h"

extern char** environ;

using namespace tolvani::engine;

namespace {

// A child process with a pipe on its standard output (and, optionally, its standard input).
struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;

    bool Start(const std::vector<std::string>& arguments, bool withInput, int outputFd = 1) {
        int outPipe[2], inPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
        if (withInput && pipe2(inPipe, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], outputFd);
        if (withInput) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        std::vector<char*> argv;
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        out = outPipe[0];
        if (withInput) {
            close(inPipe[0]);
            in = inPipe[1];
        }
        if (spawned != 0) pid = -1;
        return spawned == 0;
    }

    // One line of output, or nothing when none came within the time.
    std::optional<std::string> ReadLine(double seconds) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (poll(&ready, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

    void Stop() {
        if (in >= 0) close(in);  // the fixture server ends when its input closes
        if (pid > 0) {
            if (in < 0) kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (out >= 0) close(out);
        pid = -1, in = -1, out = -1;
    }
};

class WebView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Xvfb picks a free display itself and writes its number once it accepts clients.
        if (!display.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, false)) {
            problem = "no display server: Xvfb could not start";
            return;
        }
        const auto number = display.ReadLine(20);
        if (!number) {
            problem = "no display server: Xvfb did not report a display";
            return;
        }
        setenv("DISPLAY", (":" + *number).c_str(), 1);
        // The web content runs with software drawing on a virtual display.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

        if (!server.Start({"node", TOLVANI_WEBVIEW_FIXTURE, TOLVANI_SOURCE_ROOT}, true)) {
            serverProblem = "node could not start the stand-in web API";
            return;
        }
        const auto line = server.ReadLine(30);
        const nlohmann::json addresses = nlohmann::json::parse(line.value_or(""), nullptr, false);
        if (!addresses.is_object()) {
            serverProblem = "the stand-in web API did not start";
            return;
        }
        depositUrl = addresses["deposit"];
        pagesUrl = addresses["pages"];
    }
    static void TearDownTestSuite() {
        server.Stop();
        display.Stop();
    }

    void SetUp() override {
        if (!problem.empty()) GTEST_SKIP() << problem;
        ASSERT_TRUE(serverProblem.empty()) << serverProblem;
        const std::string displayProblem = services.DisplayProblem();
        if (!displayProblem.empty()) GTEST_SKIP() << displayProblem;
    }

    // Pumps as the frame loop does until `done` or the deadline; false on the deadline.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 30) {
        const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool reached = false;
        while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) {
            services.Pump();
            if (!done()) g_main_context_iteration(nullptr, TRUE);
        }
        g_source_remove(wake);
        return reached;
    }

    bool Open(const std::string& url) {
        return services.OpenWebView(
            url, {0, 0, 540, 960},
            [this](const std::string& message) {
                messages.push_back(message);
                messageThread = std::this_thread::get_id();
            },
            [this] { ++closes; });
    }

    bool WaitForLoad() {
        bool loaded = false;
        if (!services.OpenView()) return false;
        services.OpenView()->loaded = [&] { loaded = true; };
        const bool reached = PumpUntil([&] { return loaded; });
        if (services.OpenView()) services.OpenView()->loaded = nullptr;
        return reached;
    }

    static inline Child display;
    static inline Child server;
    static inline std::string problem;
    static inline std::string serverProblem;
    static inline std::string depositUrl;
    static inline std::string pagesUrl;

    std::vector<std::string> reports;
    GtkDesktopServices services{[this](const std::string& line) { reports.push_back(line); }};
    std::vector<std::string> messages;
    std::thread::id messageThread;
    int closes = 0;
};

TEST_F(WebView, PaidDepositPageEndsWithSucessOnTheFrameThread) {
    ASSERT_TRUE(Open(depositUrl));
    ASSERT_TRUE(WaitForLoad()) << "the deposit page did not load";
    EXPECT_EQ(services.OpenView()->CurrentUrl(), depositUrl);
    services.OpenView()->RunScript("pick(100); document.querySelector('button.pay').click();");
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); })) << "no result came back";
    EXPECT_EQ(messages, std::vector<std::string>{"sucess"});
    EXPECT_EQ(messageThread, std::this_thread::get_id());
    EXPECT_FALSE(services.WebViewOpen());
    EXPECT_EQ(closes, 0);
}

TEST_F(WebView, ScriptMessageEndsTheView) {
    ASSERT_TRUE(Open(depositUrl));
    ASSERT_TRUE(WaitForLoad());
    services.OpenView()->RunScript("window.webkit.messageHandlers.tolvani.postMessage('hello');"
                                   "window.webkit.messageHandlers.tolvani.postMessage('cancel');");
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(services.WebViewOpen());
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.front().find("'hello'"), std::string::npos) << reports.front();
}

TEST_F(WebView, NavigationsOutsideTheWebAreRefusedAndTheViewStays) {
    struct Case {
        std::string page;
        std::string reported;
    };
    const std::vector<Case> cases = {
        {"to-other-scheme", "'market://details?id=tolvani'"},
        {"to-intent", "'intent://scan#Intent;end'"},
        {"to-unknown-message", "unknown page message 'hello'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        reports.clear();
        ASSERT_TRUE(Open(pagesUrl + c.page));
        const bool refused = PumpUntil([&] {
            for (const auto& line : reports)
                if (line.find(c.reported) != std::string::npos) return true;
            return false;
        });
        EXPECT_TRUE(refused) << (reports.empty() ? "nothing reported" : reports.back());
        EXPECT_TRUE(services.WebViewOpen());
        EXPECT_EQ(services.OpenView()->CurrentUrl(), pagesUrl + c.page);
        services.CloseWebView();
    }
    services.Pump();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(closes, 0) << "closing from the game calls neither callback";
}

TEST_F(WebView, CloseButtonEndsTheViewWithoutAResult) {
    ASSERT_TRUE(Open(depositUrl));
    ASSERT_TRUE(WaitForLoad());
    services.OpenView()->PressClose();
    ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(services.WebViewOpen());
}

TEST_F(WebView, OnlyWebAddressesOpen) {
    for (const char* url : {"file:///etc/passwd", "tolvani://sucess", "javascript:alert(1)", "about:blank", "http://"}) {
        EXPECT_FALSE(Open(url)) << url;
        EXPECT_FALSE(services.WebViewOpen()) << url;
    }
    EXPECT_EQ(reports.size(), 5u);
}

}  // namespace
