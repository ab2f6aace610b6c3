#pragma once
// What the desktop window's changes mean to the app's pause and focus.
//
// On a phone the app loses focus when it leaves the screen, and the game's rules read focus that
// way (a match left alone too long is given up). A desktop window loses the keyboard whenever
// another window is clicked, while the game stays in sight: so focus and pause follow the window
// being hidden or minimised and shown again, and keyboard focus is ignored. Only changes count:
// a window system that reports both "hidden" and "minimised" for one minimise pauses once.

#include <vector>

#include "engine/Input.h"

namespace tolvani::engine {

enum class WindowChange { Shown, Hidden, Minimized, Maximized, Restored, KeyboardFocusLost, KeyboardFocusGained, Other };

class WindowPresence {
public:
    // The app's input events for one window change, in the order to queue them.
    std::vector<InputEvent::Type> On(WindowChange change);
    bool OnScreen() const { return onScreen_; }

private:
    bool onScreen_ = true;
};

}  // namespace tolvani::engine
