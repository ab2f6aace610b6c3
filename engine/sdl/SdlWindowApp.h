#pragma once
// Runs an App in a portrait SDL2 window: events in, frames at the display's pace, drawing, and
// an optional screenshot after a given time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/App.h"

namespace tolvani::engine {

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Tolvani Ludo";
    // Where the window's top-left corner goes on the screen; centred when not given.
    std::optional<int> x, y;
    std::filesystem::path spritesFolder;
    // Writes a PNG of the window once this much time has run, then quits.
    std::optional<std::string> screenshotFile;
    double screenshotAfter = 0;
    // Quits after this many seconds (benchmarks); 0 runs until closed.
    double runFor = 0;
    // Called once, right after the first frame has been presented.
    std::function<void()> firstFramePresented;
};

class SdlWindowApp {
public:
    // Initialises SDL video; returns an error text on failure.
    static std::string InitVideo();
    static void Shutdown();

    // Runs the loop until the window closes or the app quits. Returns the process exit code.
    static int Run(App& app, const WindowOptions& options);

    // Draws the app's current screen off-screen, with no window, into a PNG file.
    // Returns an error text, or empty on success.
    static std::string DrawToFile(App& app, const std::filesystem::path& spritesFolder, const std::string& file,
                                  int width, int height);
};

}  // namespace tolvani::engine
