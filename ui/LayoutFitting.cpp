/*
 * Adjusts canvas weight, scale, position or rotation from the app's screen size or the frame time.
 * The components write to their own object, except CanvasResize, which changes the canvas match of
 * the whole app.
 */
#include "ui/LayoutFitting.h"

#include <cmath>

#include "engine/App.h"

namespace tolvani {
namespace {

float ScreenAspect(const engine::App& app) {
    return app.ScreenHeight() > 0 ? static_cast<float>(app.ScreenWidth()) / static_cast<float>(app.ScreenHeight()) : 0;
}

}  // namespace

void CanvasResize::Start() {
    engine::App& app = Application();
    if (app.ScreenWidth() <= 0) return;
    // Whole-number division: 1920 / 1080 gives 1 and changes nothing, 2400 / 1080 gives 2 and
    // passes.
    if (app.ScreenHeight() / app.ScreenWidth() > 1) app.SetCanvasMatch(app.CanvasMatch() - kTallScreenStep);
}

void Resize::Start() {
    const engine::App& app = Application();
    const float orthographicSize = app.Canvas().canvas.y / 2;
    Owner().scale = {2 * orthographicSize * ScreenAspect(app), 2 * orthographicSize};
}

RepositionX::~RepositionX() { Routines().StopAll(this); }

void RepositionX::Start() {
    if (Reposition) Routines().Delay(kDelay, [this] { Move(); }, this);
}

void RepositionX::Move() {
    if (Reference_Aspect <= 0) return;
    // For a layout made at 0.5625 and shown at 0.45, x = 100 becomes 80.
    Owner().localPosition.x = ScreenAspect(Application()) * (Owner().localPosition.x / Reference_Aspect);
}

void RotateObj::Update(double deltaSeconds) {
    Owner().rotation = std::fmod(Owner().rotation + _Speed * static_cast<float>(deltaSeconds), 360.0f);
}

}  // namespace tolvani
