// The desktop window's changes as the app's pause and focus: a click on another window is not
// the app leaving the screen.

#include "engine/sdl/WindowPresence.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvani::engine {
namespace {

using Type = InputEvent::Type;
using Change = WindowChange;

// Runs the changes through one new WindowPresence, so state carries from change to change within a
// case but not into the next case. One change may give several inputs or none; they are joined in
// order, without a record of which change gave which.
std::vector<Type> Play(const std::vector<Change>& changes) {
    WindowPresence presence;
    std::vector<Type> inputs;
    for (Change change : changes)
        for (Type type : presence.On(change)) inputs.push_back(type);
    return inputs;
}

TEST(WindowPresence, FocusAndPauseFollowTheWindowLeavingTheScreenNotTheKeyboard) {
    struct Case {
        const char* what;
        std::vector<Change> changes;
        // The exact sequence expected, order and count included; empty means that the changes must
        // give the app no input.
        std::vector<Type> inputs;
    };
    // Hidden and Minimized both take the window off the screen, yet a case holding both expects a
    // single FocusLost and Pause. Shown with Restored pairs up the same way, and Maximized after
    // Minimized counts as a return.
    const Case cases[] = {
        {"another window is clicked and the game's window again", {Change::KeyboardFocusLost, Change::KeyboardFocusGained}, {}},
        {"a minimise and a restore", {Change::Minimized, Change::Restored},
         {Type::FocusLost, Type::Pause, Type::Resume, Type::FocusGained}},
        {"a hide and a show", {Change::Hidden, Change::Shown}, {Type::FocusLost, Type::Pause, Type::Resume, Type::FocusGained}},
        {"one minimise reported as hidden and minimised, one restore as shown and restored",
         {Change::KeyboardFocusLost, Change::Hidden, Change::Minimized, Change::Shown, Change::Restored, Change::KeyboardFocusGained},
         {Type::FocusLost, Type::Pause, Type::Resume, Type::FocusGained}},
        {"restored straight to a maximised window", {Change::Minimized, Change::Maximized},
         {Type::FocusLost, Type::Pause, Type::Resume, Type::FocusGained}},
        {"a maximise or restore of a window on screen", {Change::Maximized, Change::Restored, Change::Shown}, {}},
        {"moves, resizes and exposures", {Change::Other, Change::Other}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Play(c.changes), c.inputs) << c.what;
}

}  // namespace
}  // namespace tolvani::engine
