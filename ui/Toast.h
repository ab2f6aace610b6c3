#pragma once
// Short toasts: a line of text shown over whatever is on screen for about two seconds. It needs
// no dismissal and takes no taps. The request always reaches the device (Platform::ShowToast,
// which the event log records); on the desktop and headless builds the app root's toast layer
// also draws it near the bottom of the screen. A new toast replaces the one on screen.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani::engine {
class App;
}

namespace tolvani {

class ToastPresenter : public engine::Behaviour {
public:
    static constexpr const char* kObjectName = "ToastLayer";
    static constexpr double kShortDuration = 2.0;
    static constexpr double kFadeSeconds = 0.25;

    // Builds the toast layer under `parent` (the app root) and attaches the presenter.
    static ToastPresenter& Create(engine::Element& parent);
    // The presenter of the app's toast layer, or null when there is none.
    static ToastPresenter* Of(engine::App& app);

    ToastPresenter() = default;
    ToastPresenter(const ToastPresenter&) = delete;
    ToastPresenter& operator=(const ToastPresenter&) = delete;

    // Draws the text; it goes away kShortDuration seconds later.
    void Present(const std::string& text);
    bool Showing() const;
    std::string Current() const;

    engine::Weak<engine::Image> background;
    engine::Weak<engine::Text> message;

private:
    engine::Routine ShowFor(double seconds);
    engine::RoutineHandle showing_;
};

class Toast {
public:
    // Asks the device for a short toast and draws it on the toast layer, if the app has one.
    static void Show(engine::App& app, const std::string& text);
};

}  // namespace tolvani
