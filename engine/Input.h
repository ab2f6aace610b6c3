#pragma once
// Input as the backends deliver it, already mapped to the reference canvas.

#include <string>

#include "engine/Geometry.h"

namespace tolvani::engine {

struct InputEvent {
    enum class Type {
        PointerDown,
        PointerMove,
        PointerUp,
        Wheel,       // `amount` in reference units, positive scrolls toward the start
        TextInput,   // `text` in UTF-8
        Backspace,
        Enter,
        Back,        // the device's back key, released
        Key,         // a keyboard key released, `text` its lower-case name ("m")
        Pause,       // the app went to the background
        Resume,
        FocusLost,
        FocusGained,
    };
    // Every member has a default, so that an event is written with only what it carries
    // (`{Type::Back}`, `{Type::PointerDown, at}`).
    Type type = Type::PointerDown;
    Vec2 position{};
    float amount = 0;
    std::string text{};
};

}  // namespace tolvani::engine
