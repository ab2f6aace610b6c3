/*
 * Builds the loading panel and drives it: ShowHud sets text, ring and panel, and the hide methods
 * take the panel down. The plain ShowHud also starts the Watchdog routine, and the show and hide
 * calls share its handle watchdog_, so any of them ends a countdown begun earlier. Element
 * pointers are weak and tested before use, so a missing part is skipped.
 */
#include "ui/OrvuHud.h"

#include "engine/App.h"
#include "services/GameDefaults.h"
#include "ui/UiLook.h"

namespace tolvani {

using engine::Color;
using engine::Element;
using engine::Image;
using engine::Text;

// The behaviour sits on the holder, and showing or hiding switches only the Hud child. A call made
// while an indicator lives returns a copy that does not become Instance and is destroyed in its
// Start.
OrvuHud& OrvuHud::Create(Element& parent) {
    Element* holder = parent.Add("OrvuHud");
    holder->Stretch();

    auto* hud = holder->Add<Image>("Hud");
    hud->Stretch();
    hud->color = look::kDim;
    // The panel takes every tap so nothing below it can be pressed while a request runs.
    hud->raycastTarget = true;
    hud->SetActive(false);

    auto* card = hud->Add<Image>("Card");
    card->size = {640, 520};
    card->color = look::kCard;
    card->cornerRadius = 36;

    auto* track = card->Add<Image>("LoaderTrack");
    track->sprite = look::kRingSprite;
    track->size = {220, 220};
    track->localPosition = {0, 90};
    track->color = look::kRingTrack;

    auto* loader = card->Add<Image>("Loader");
    loader->sprite = look::kRingSprite;
    loader->size = {220, 220};
    loader->localPosition = {0, 90};
    loader->color = look::kAccent;
    loader->fillMethod = engine::FillMethod::Radial360;
    loader->fillAmount = 0;

    auto* message = card->Add<Text>("HudMessage", "Loading...", 46);
    message->size = {580, 80};
    message->localPosition = {0, -90};
    message->color = look::kLightText;
    message->bold = true;

    auto* extra = card->Add<Text>("extraMessage", "", 34);
    extra->size = {580, 110};
    extra->localPosition = {0, -185};
    extra->color = look::kLightText.WithAlpha(0.8f);
    extra->SetActive(false);

    auto* hudBehaviour = holder->AddBehaviour<OrvuHud>();
    hudBehaviour->Hud = hud;
    hudBehaviour->HudMessage = message;
    hudBehaviour->extraMessage = extra;
    hudBehaviour->Loader = loader;
    return *hudBehaviour;
}

OrvuHud::OrvuHud() {
    // Becoming the instance at once lets start-up code show the indicator before the first frame.
    if (!Instance) Instance = this;
}

OrvuHud::~OrvuHud() {
    // The watchdog is started without an owner argument, so it is stopped here by its handle; left
    // running, it could go on using a destroyed object.
    StopWatchdog();
    if (Instance == this) Instance = nullptr;
}

void OrvuHud::Start() {
    if (Instance != this) Owner().Destroy();
}

void OrvuHud::ShowHud(const std::string& Msg) {
    RestartRing(kRingSeconds);
    if (extraMessage) extraMessage->SetActive(false);
    SetMessage(Msg);
    SetPanelShown(true);
    // The earlier watchdog has to stop before the next line overwrites its handle, or it would
    // keep counting with no way to cancel it.
    StopWatchdog();
    watchdog_ = Routines().Start(Watchdog(), "OrvuHud watchdog");
}

void OrvuHud::ShowHud(const std::string& Msg, bool shouldShowExtraMessage, const std::string& extraText) {
    RestartRing(kRingSecondsWithExtraMessage);
    StopWatchdog();
    SetMessage(Msg);
    if (extraMessage) {
        if (shouldShowExtraMessage) extraMessage->SetText(extraText);
        extraMessage->SetActive(shouldShowExtraMessage);
    }
    SetPanelShown(true);
}

void OrvuHud::HudHide() {
    SetPanelShown(false);
    StopWatchdog();
}

void OrvuHud::HudHideSuccess() {
    SetMessage("Sccuess");
    SetPanelShown(false);
    StopWatchdog();
}

void OrvuHud::HudHideFailed() {
    // Unlike the other hides, this one also stops the ring and empties it.
    Tweens().Kill(ring_);
    if (Loader) Loader->fillAmount = 0;
    SetMessage("Failed");
    SetPanelShown(false);
    StopWatchdog();
}

bool OrvuHud::Shown() const { return Hud && Hud->Active(); }

// watchdog_ stays set after the routine has run to its end, so a set handle alone does not prove
// that it is still counting.
bool OrvuHud::WatchdogRunning() const { return watchdog_ && Routines().IsRunning(watchdog_); }

engine::Routine OrvuHud::Watchdog() {
    GameDefaults::MyLog("Call Waiting Start");
    co_await engine::Seconds(kWatchdogSeconds);
    SetMessage("Failed");
    co_await engine::Seconds(kRestartDelaySeconds);
    engine::App& app = Application();
    // The panel is hidden directly, since HudHide would stop the very routine that is running
    // here.
    if (app.CurrentSceneNumber() != kOnlineBoardScene) SetPanelShown(false);
    app.LoadScene(kSplashScene);
    GameDefaults::MyLog("Call Waiting Stop");
}

void OrvuHud::StopWatchdog() {
    if (!watchdog_) return;
    Routines().Stop(watchdog_);
    watchdog_ = {};
}

void OrvuHud::RestartRing(double seconds) {
    if (!Loader) return;
    // Two tweens on one fillAmount would fight, so the old one goes first.
    Tweens().Kill(ring_);
    Loader->fillAmount = 0;
    ring_ = Tweens().Fill(*Loader, 1, seconds);
}

void OrvuHud::SetMessage(const std::string& text) {
    if (HudMessage) HudMessage->SetText(text);
}

void OrvuHud::SetPanelShown(bool shown) {
    if (Hud) Hud->SetActive(shown);
}

}  // namespace tolvani
