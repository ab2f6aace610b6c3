// Times the in-app web view from the open call to its first paint after the page's content
// arrived, over several views opened one after another.
//
//   webview_first_paint URL [RUNS] [--screenshot FILE]

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gtk/GtkDesktopServices.h"

using namespace tolvani::engine;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// Turns the main loop until done is set or the time is up. done refers to the caller's own flag,
// which a view callback changes while the loop turns; a copy would never change.
bool PumpUntil(GtkDesktopServices& services, const bool& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done && Clock::now() < deadline) {
        services.Pump();
        if (!done) g_main_context_iteration(nullptr, TRUE);
    }
    return done;
}

// Takes a 540 by 1000 area at the top left of the whole screen, not of the view's window, so
// whatever lies there is in the picture.
bool SaveScreen(const char* file) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 540, 1000);
    if (!shot) return false;
    const bool saved = gdk_pixbuf_save(shot, file, "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: webview_first_paint URL [RUNS] [--screenshot FILE]\n");
        return 2;
    }
    const std::string url = argv[1];
    // An argument starting with a dash is left to the flag loop below and 5 runs are made; 0 or a
    // word gives 1.
    const int runs = argc > 2 && argv[2][0] != '-' ? std::max(1, std::atoi(argv[2])) : 5;
    const char* screenshot = nullptr;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

    GtkDesktopServices services([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (const std::string problem = services.DisplayProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // The view's callbacks refer to these two flags, so the view must be closed before this
        // pass ends.
        bool painted = false, loaded = false;
        const auto start = Clock::now();
        if (!services.OpenWebView(url, {0, 0, 540, 960}, {}, {})) return 1;
        services.OpenView()->firstPaint = [&] { painted = true; };
        services.OpenView()->loaded = [&] { loaded = true; };
        if (!PumpUntil(services, painted, 30)) {
            std::fprintf(stderr, "run %d: no paint within 30 s\n", run + 1);
            return 1;
        }
        times.push_back(Milliseconds(Clock::now() - start));
        std::printf("run %d: first paint after %.1f ms\n", run + 1, times.back());
        // The time is already stored, so nothing from here on counts towards it.
        if (screenshot && run == runs - 1) {
            PumpUntil(services, loaded, 30);
            // Let the spinner go and the page settle before the picture is taken.
            const auto settle = Clock::now() + std::chrono::milliseconds(500);
            while (Clock::now() < settle) {
                services.Pump();
                // Does not block, so a quiet main loop cannot sleep past the 500 ms.
                g_main_context_iteration(nullptr, FALSE);
            }
            if (!SaveScreen(screenshot)) std::fprintf(stderr, "could not save %s\n", screenshot);
        }
        services.CloseWebView();
        services.Pump();
    }
    // There is at least one time, since runs is at least 1 and a failed run returns early. With 5
    // runs the median is the third of the four sorted later times.
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    std::printf("first-view-ms %.1f\n", times.front());
    if (!warm.empty()) std::printf("later-views-median-ms %.1f\n", warm[warm.size() / 2]);
    return 0;
}
