// The one-time cost the game pays on its first web view, picker or notification: loading the GTK
// module (and with it GTK and WebKit) and opening the display. Linked, like the game, without GTK.
//
//   module_load PATH-OF-libtolvani_gtk.so

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/gtk/DesktopServicesLoader.h"

using Clock = std::chrono::steady_clock;

static double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_load PATH\n");
        return 2;
    }
    const auto start = Clock::now();
    std::string error;
    auto services = tolvani::engine::DesktopServicesLoader::Load(nullptr, error, argv[1]);
    if (!services) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto loaded = Clock::now();
    const std::string problem = services->DisplayProblem();
    const auto opened = Clock::now();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::printf("module-load-ms %.1f\ndisplay-open-ms %.1f\n", Milliseconds(loaded - start), Milliseconds(opened - loaded));
    return 0;
}
