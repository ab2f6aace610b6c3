/*
 * Gives the title screen's behaviours null-tolerant access to shared services and one way to slide
 * panels in and out. A slide treats (0, 0) as the shown position and everything else as hidden,
 * and switches the panel's active state to match when it comes to rest.
 */
#include "frontend/TitleBehaviour.h"

#include "engine/App.h"
#include "engine/Tween.h"
#include "frontend/TitleScreen.h"
#include "net/MatchConnection.h"
#include "net/SocketIoClient.h"
#include "services/SoundManager.h"
#include "ui/OrvuHud.h"

namespace tolvani {

// Callbacks that hold a copy of the shared flag can still read it after this object is gone, and
// see false.
TitleBehaviour::~TitleBehaviour() { *alive_ = false; }

WebApi TitleBehaviour::Api() const { return title_.Api(); }

void TitleBehaviour::Tap() {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayTapSound();
}

void TitleBehaviour::HudShow() {
    if (OrvuHud::Instance) OrvuHud::Instance->ShowHud("Loading...");
}

void TitleBehaviour::HudHide() {
    if (OrvuHud::Instance) OrvuHud::Instance->HudHide();
}

// Returns null when there is no match connection, so callers have to check before using it.
net::SocketIoClient* TitleBehaviour::Socket() const {
    net::MatchConnection* connection = net::MatchConnection::Find();
    return connection ? &connection->Client() : nullptr;
}

engine::RoutineHandle TitleBehaviour::Begin(engine::Routine routine, const char* name) {
    return Routines().Start(std::move(routine), this, name);
}

void TitleBehaviour::Slide(engine::Element* panel, engine::Vec2 to, double seconds) {
    if (!panel) return;
    const engine::OwnedTweens tweens = Tweens();
    // A slide still running would otherwise keep moving the panel and later apply its own shown or
    // hidden state over this one.
    tweens.KillAll(panel);
    const bool home = to.x == 0 && to.y == 0;
    if (!home && !panel->Active()) {
        panel->localPosition = to;
        return;
    }
    panel->SetActive(true);
    // The panel may be destroyed before the slide ends, so the closing step looks it up again
    // instead of keeping a raw pointer.
    engine::Weak<engine::Element> weak(panel);
    auto settle = [weak, home] {
        if (engine::Element* moved = weak.Get()) moved->SetActive(home);
    };
    if (seconds <= 0) {
        panel->localPosition = to;
        settle();
        return;
    }
    tweens.LocalMove(*panel, to, seconds, engine::Ease::OutQuad, settle);
}

// Keeps the other coordinate, which counts too: SlideX to 0 with the panel at y = 600 ends at (0,
// 600) and so hides it.
void TitleBehaviour::SlideX(engine::Element* panel, float x, double seconds) {
    if (panel) Slide(panel, {x, panel->localPosition.y}, seconds);
}

void TitleBehaviour::SlideY(engine::Element* panel, float y, double seconds) {
    if (panel) Slide(panel, {panel->localPosition.x, y}, seconds);
}

}  // namespace tolvani
