/*
 * Turns window changes into app events by comparing each change with one remembered on-screen
 * flag.
 */
#include "engine/sdl/WindowPresence.h"

namespace tolvani::engine {

std::vector<InputEvent::Type> WindowPresence::On(WindowChange change) {
    using Type = InputEvent::Type;
    switch (change) {
        case WindowChange::Hidden:
        case WindowChange::Minimized:
            if (!onScreen_) return {};
            onScreen_ = false;
            // Focus goes before the pause here, and returns after the resume below.
            return {Type::FocusLost, Type::Pause};
        case WindowChange::Shown:
        case WindowChange::Restored:
        case WindowChange::Maximized:
            if (onScreen_) return {};
            onScreen_ = true;
            return {Type::Resume, Type::FocusGained};
        case WindowChange::KeyboardFocusLost:
        case WindowChange::KeyboardFocusGained:
        case WindowChange::Other: return {};
    }
    // Reached only by a value outside the enumerators, since every case returns.
    return {};
}

}  // namespace tolvani::engine
