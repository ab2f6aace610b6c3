// The desktop backend with the built GTK module: over a real SDL window the web view's result
// reaches the game through the frame loop's Poll; with no display or session bus each service
// says it is unavailable and the game goes on.

#include <SDL.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/EventLog.h"
#include "engine/sdl/SdlPlatform.h"
#include "tests/engine/gtk/WebFixture.h"

using namespace tolvani::engine;

namespace {

// Runs SdlPlatform with the GTK module, first without a display and then over real SDL windows,
// and checks what it shows through its callbacks, its state and the event log. The tests call Poll
// themselves, directly or through PollUntil, in place of the game's frame loop. EventLog is one
// instance shared by the whole process, so tests clear it to keep old entries out of the counts
// taken with EventsOf.
nlohmann::json EventsOf(const std::string& kind) {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& entry : EventLog::Instance().Peek())
        if (entry["kind"] == kind) found.push_back(entry["detail"]);
    return found;
}

// Runs the frame loop's Poll until `done`, or false after `seconds`.
template <typename Done>
bool PollUntil(Platform& platform, Done done, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is asked before the deadline, so one that the last Poll fulfilled still counts
    // even if time ran out meanwhile, and one that already holds needs no Poll.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform.Poll();
        std::this_thread::yield();
    }
    return true;
}

TEST(DesktopWithoutDisplay, EveryServiceSaysItIsUnavailableAndTheGameGoesOn) {
    // GTK cannot close a display once open; CTest runs each test in a process of its own.
    if (gdk_display_get_default()) GTEST_SKIP() << "GTK already opened a display in this process";
    // These are set before the platform exists and, being declared first, are put back only after
    // it is destroyed. A null value removes the variable.
    test::ScopedVariable display{"DISPLAY", nullptr};
    test::ScopedVariable wayland{"WAYLAND_DISPLAY", nullptr};
    // The bus gets an address where nothing listens instead of being unset, because without the
    // variable a D-Bus library may look for the session bus in its default place.
    test::ScopedVariable bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvani-test/bus"};
    EventLog::Instance().Clear();
    SdlPlatform platform({}, TOLVANI_GTK_MODULE);

    bool answered = false;
    platform.OpenWebView("https://pay.example/testtxn/1", [&](const std::string&) { answered = true; });
    EXPECT_FALSE(platform.WebViewOpen());
    EXPECT_EQ(EventsOf("webview-unavailable").size(), 1u);

    int failures = 0;
    // A failed pick is reported by the failure callback, but only from the next Poll, so the count
    // is 0 right after the call and 1 after one Poll. A caller still setting up its own state is
    // not called back in the middle of it.
    platform.PickImage("Select Image", [](const std::string&) { FAIL() << "nothing can be picked"; }, [&] { ++failures; });
    EXPECT_EQ(failures, 0) << "the failure must not run inside the caller's own call";
    platform.Poll();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(EventsOf("picker-unavailable").size(), 1u);

    platform.ShowNotification("Invitation", "Join my table", {{"method", "invite"}, {"room", "R7"}});
    EXPECT_EQ(EventsOf("notification-unavailable").size(), 1u);
    platform.Poll();
    // Two Polls have passed since OpenWebView. An unavailable web view gives no result at all,
    // unlike the picker, which answers with its failure callback.
    EXPECT_FALSE(answered);
    EventLog::Instance().Clear();
}

TEST(DesktopWithDisplay, PageResultReachesTheGameThroughPoll) {
    // The first use starts Xvfb and sets DISPLAY, so it has to come before SDL opens its video
    // subsystem.
    auto& fixture = test::WebFixture::Instance();
    if (!fixture.problem.empty()) GTEST_SKIP() << fixture.problem;
    ASSERT_TRUE(fixture.serverProblem.empty()) << fixture.serverProblem;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 100, 50, 540, 960, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        EventLog::Instance().Clear();
        // The inner block destroys the platform before the SDL window it was attached to and
        // before SDL's video shuts down.
        SdlPlatform platform({}, TOLVANI_GTK_MODULE);
        platform.AttachWindow(window);
        std::vector<std::string> messages;
        // A default id stands for no thread, so the later comparison holds only if the callback
        // ran, and ran on the thread that calls Poll.
        std::thread::id thread;
        const std::string page = fixture.pagesUrl + "ends-with-sucess";
        platform.OpenWebView(page, [&](const std::string& message) {
            messages.push_back(message);
            thread = std::this_thread::get_id();
        });
        EXPECT_TRUE(platform.WebViewOpen());
        EXPECT_EQ(platform.WebViewUrl(), page);
        EXPECT_TRUE(EventsOf("webview-unavailable").empty());
        ASSERT_TRUE(PollUntil(platform, [&] { return !messages.empty(); })) << "no result came back";
        // Comparing the whole list also catches a result that is delivered twice.
        EXPECT_EQ(messages, std::vector<std::string>{"sucess"});
        EXPECT_EQ(thread, std::this_thread::get_id());
        // The test never calls CloseWebView here; the view has closed by itself once the result is
        // in.
        EXPECT_FALSE(platform.WebViewOpen());
        EXPECT_EQ(EventsOf("webview-closed").size(), 1u);
        platform.AttachWindow(nullptr);
        EventLog::Instance().Clear();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The web view's own window, found among GTK's windows by its title.
GtkWidget* ViewWindow() {
    GtkWidget* found = nullptr;
    // The list is the caller's to free, but its widgets are not referenced for the caller, so only
    // the list is released. A window without a title gives null, which is replaced before a
    // std::string is made from it.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            std::string(gtk_window_get_title(GTK_WINDOW(w->data)) ?: "") == "Tolvani")
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

TEST(DesktopWithDisplay, ViewCoversThePortraitAreaAndFollowsTheWindow) {
    auto& fixture = test::WebFixture::Instance();
    if (!fixture.problem.empty()) GTEST_SKIP() << fixture.problem;
    ASSERT_TRUE(fixture.serverProblem.empty()) << fixture.serverProblem;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A landscape window: the portrait area is letterboxed in its middle.
    SDL_Window* window = SDL_CreateWindow("test", 40, 30, 1000, 800, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        SdlPlatform platform({}, TOLVANI_GTK_MODULE);
        platform.AttachWindow(window);
        platform.OpenWebView(fixture.depositUrl);
        ASSERT_TRUE(platform.WebViewOpen());
        struct Place {
            int x, y, width, height;
        };
        // Moving and resizing windows is asynchronous under a window system, so the place is
        // awaited for up to 10 seconds instead of being read once. Positions are on the screen, so
        // an expected place includes the SDL window's own position.
        auto placedAt = [&](Place expected) {
            return PollUntil(platform, [&] {
                // SDL learns of window changes from the window system's events, so they are taken
                // in on each round.
                SDL_PumpEvents();
                GtkWidget* view = ViewWindow();
                // No visible view yet is not a failure; the loop just polls again.
                if (!view) return false;
                int x = 0, y = 0, width = 0, height = 0;
                gtk_window_get_position(GTK_WINDOW(view), &x, &y);
                gtk_window_get_size(GTK_WINDOW(view), &width, &height);
                return x == expected.x && y == expected.y && width == expected.width && height == expected.height;
            }, 10);
        };
        // 800 px high holds a 450 x 800 portrait area, 275 px in from each side.
        EXPECT_TRUE(placedAt({40 + 275, 30, 450, 800}));
        // 540 x 960 is already a 9:16 portrait area, so the view should fill the window without
        // side bars. The new place still fits the fixture's 1280 x 1024 screen: it ends at 740
        // across and 1020 down.
        SDL_SetWindowPosition(window, 200, 60);
        SDL_SetWindowSize(window, 540, 960);
        EXPECT_TRUE(placedAt({200, 60, 540, 960}));
        platform.CloseWebView();
        platform.Poll();
        platform.AttachWindow(nullptr);
        EventLog::Instance().Clear();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
