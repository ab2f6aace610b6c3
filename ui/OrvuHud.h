#pragma once
// The loading indicator: a full-screen panel with a message and a filling ring that covers the
// screen (and takes every tap) while a request is under way.
//
// Its watchdog is the last resort of every screen: an indicator shown by ShowHud(Msg) and not
// hidden within 20 s shows "Failed", and 1 s later the app goes back to the splash scene (0),
// which signs in again. On the online board (scene 3) the panel is left up while that happens.
// Every hide, every ShowHud and the variant with an extra message stop the watchdog first, so
// the restart comes 21 s after the indicator was last shown. The variant with an extra message
// ("Reconnecting...") starts no watchdog and stays up until hidden.
//
// One indicator lives for the whole run in the app root: the first one made becomes Instance;
// a later copy removes itself before its first frame and is never the instance.
//
// Contract: frame thread only. Two overlapping requests share the one indicator; whichever
// finishes first hides it.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"
#include "engine/Tween.h"

namespace tolvani {

class OrvuHud : public engine::Behaviour {
public:
    static constexpr double kWatchdogSeconds = 20;
    static constexpr double kRestartDelaySeconds = 1;
    static constexpr double kRingSeconds = 4;
    static constexpr double kRingSecondsWithExtraMessage = 5.5;
    // The online board keeps the panel up while the watchdog restarts the app.
    static constexpr int kOnlineBoardScene = 3;
    static constexpr int kSplashScene = 0;

    // Builds the indicator's elements under `parent` (the app root) and attaches the indicator.
    static OrvuHud& Create(engine::Element& parent);

    OrvuHud();
    ~OrvuHud() override;
    OrvuHud(const OrvuHud&) = delete;
    OrvuHud& operator=(const OrvuHud&) = delete;

    // The live indicator, or null before the first one is made and after it is gone.
    static inline OrvuHud* Instance = nullptr;

    void Start() override;

    void ShowHud(const std::string& Msg);
    void ShowHud(const std::string& Msg, bool shouldShowExtraMessage, const std::string& extraText);
    void HudHide();
    void HudHideSuccess();
    void HudHideFailed();

    // Whether the indicator is up.
    bool Shown() const;
    // Whether a watchdog is counting down.
    bool WatchdogRunning() const;

    engine::Weak<engine::Element> Hud;
    engine::Weak<engine::Text> HudMessage;
    engine::Weak<engine::Text> extraMessage;
    engine::Weak<engine::Image> Loader;

private:
    engine::Routine Watchdog();
    void StopWatchdog();
    void RestartRing(double seconds);
    void SetMessage(const std::string& text);
    void SetPanelShown(bool shown);

    engine::RoutineHandle watchdog_;
    engine::TweenHandle ring_;
};

}  // namespace tolvani
