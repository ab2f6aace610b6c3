// The real web view under a virtual display: the stand-in web API's deposit page is paid by a
// script and its "sucess" reaches the caller on the frame thread (the thread that pumps); other
// schemes are refused; the close button ends the view without a result.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/gtk/GtkDesktopServices.h"
#include "tests/engine/gtk/WebFixture.h"

using namespace tolvani::engine;

namespace {

class WebView : public ::testing::Test {
protected:
    // Copies the shared fixture's state once for the suite. The two problems are kept apart
    // because SetUp skips on the first but fails on a server problem.
    static void SetUpTestSuite() {
        auto& fixture = test::WebFixture::Instance();
        problem = fixture.problem;
        serverProblem = fixture.serverProblem;
        depositUrl = fixture.depositUrl;
        pagesUrl = fixture.pagesUrl;
    }

    void SetUp() override {
        if (!problem.empty()) GTEST_SKIP() << problem;
        ASSERT_TRUE(serverProblem.empty()) << serverProblem;
        const std::string displayProblem = services.DisplayProblem();
        if (!displayProblem.empty()) GTEST_SKIP() << displayProblem;
    }

    // Pumps as the frame loop does until `done` or the deadline; false on the deadline.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 30) {
        // The blocking iteration below sleeps until some source is ready. This timer does nothing
        // but wake it every 20 ms, so that the deadline is checked even when the page is silent.
        const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool reached = false;
        while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) {
            services.Pump();
            // Pump may just have met the condition, and blocking then would only wait for an
            // unrelated event.
            if (!done()) g_main_context_iteration(nullptr, TRUE);
        }
        // The timer's callback always asks to continue, so the source would stay in the default
        // context after this wait.
        g_source_remove(wake);
        return reached;
    }

    // Opens the page with callbacks that record what they get: a message with its thread, or a
    // close. Returns whether the view was opened at all.
    bool Open(const std::string& url) {
        return services.OpenWebView(
            url, {0, 0, 540, 960},
            [this](const std::string& message) {
                messages.push_back(message);
                messageThread = std::this_thread::get_id();
            },
            [this] { ++closes; });
    }

    // Waits for the open view's load signal, and returns false when there is no view or the time
    // runs out. Call it right after Open, before anything else pumps, or the load may already have
    // gone by.
    bool WaitForLoad() {
        bool loaded = false;
        if (!services.OpenView()) return false;
        services.OpenView()->loaded = [&] { loaded = true; };
        const bool reached = PumpUntil([&] { return loaded; });
        // The callback refers to a local variable, so it must be removed before returning. The
        // view is looked up again because it may have ended while pumping.
        if (services.OpenView()) services.OpenView()->loaded = nullptr;
        return reached;
    }

    static inline std::string problem;
    static inline std::string serverProblem;
    static inline std::string depositUrl;
    static inline std::string pagesUrl;

    // Declared ahead of the services, whose report callback appends to it, so it exists before
    // they are built and until they are destroyed.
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
    // The view is already closed when the result is seen, and a result must not count as a close
    // as well.
    EXPECT_FALSE(services.WebViewOpen());
    EXPECT_EQ(closes, 0);
}

TEST_F(WebView, ScriptMessageEndsTheView) {
    ASSERT_TRUE(Open(depositUrl));
    ASSERT_TRUE(WaitForLoad());
    // Both messages come from one script, so their order is fixed. The unknown 'hello' is only
    // reported, and the view has to stay open for 'cancel' to arrive and end it.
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
        // Drops the lines of the previous case, so that a match can only come from this page.
        reports.clear();
        ASSERT_TRUE(Open(pagesUrl + c.page));
        const bool refused = PumpUntil([&] {
            for (const auto& line : reports)
                if (line.find(c.reported) != std::string::npos) return true;
            return false;
        });
        EXPECT_TRUE(refused) << (reports.empty() ? "nothing reported" : reports.back());
        EXPECT_TRUE(services.WebViewOpen());
        // The address is still the page that tried to leave, so the refusal did not replace it
        // with a blank or error page.
        EXPECT_EQ(services.OpenView()->CurrentUrl(), pagesUrl + c.page);
        services.CloseWebView();
    }
    // Gives a callback queued by the last close a chance to run before the checks that none did.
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
    // The last address has a web scheme but no host, so checking the scheme alone would not be
    // enough.
    for (const char* url : {"file:///etc/passwd", "tolvani://sucess", "javascript:alert(1)", "about:blank", "http://"}) {
        EXPECT_FALSE(Open(url)) << url;
        EXPECT_FALSE(services.WebViewOpen()) << url;
    }
    // One report for each of the five refused addresses, so a refusal is neither silent nor
    // repeated.
    EXPECT_EQ(reports.size(), 5u);
}

}  // namespace
