/*
 * Fits scene objects to the screen's shape, mostly with one adjustment at start. LandscapeBoard
 * also reacts to canvas changes, and works from remembered portrait places so that repeated
 * changes do not add up.
 */
#include "ui/LayoutFitting.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"

namespace tolvani {
namespace {

// A height of zero gives 0 instead of a division by zero.
float ScreenAspect(const engine::App& app) {
    return app.ScreenHeight() > 0 ? static_cast<float>(app.ScreenWidth()) / static_cast<float>(app.ScreenHeight()) : 0;
}

}  // namespace

void CanvasResize::Start() {
    engine::App& app = Application();
    if (app.ScreenWidth() <= 0) return;
    // Whole-number division: 1920 / 1080 is 1 and changes nothing, 2400 / 1080 is 2 and takes the
    // step.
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
    // Built at x 100 for 0.5625, an object on a 1080 x 2400 screen (0.45) moves to 80. It scales
    // the current x, so a second run would shift it again.
    Owner().localPosition.x = ScreenAspect(Application()) * (Owner().localPosition.x / Reference_Aspect);
}

void LandscapeBoard::Start() { Arrange(Application().Canvas().canvas); }

void LandscapeBoard::OnCanvasChanged(engine::Vec2 canvas) { Arrange(canvas); }

void LandscapeBoard::Arrange(engine::Vec2 canvas) {
    // Recorded once, before anything has been moved.
    if (portrait_.empty()) {
        if (board) portrait_.push_back({board, board->localPosition, board->scale});
        for (const auto& seat : seats)
            if (seat) portrait_.push_back({seat, seat->localPosition, seat->scale});
    }
    // Restoring comes first in both orientations, because the code below reads each panel's corner
    // from the sign of its built position.
    for (const Place& place : portrait_)
        if (engine::Element* element = place.element.Get()) {
            element->localPosition = place.position;
            element->scale = place.scale;
        }
    engine::Element* grown = board.Get();
    if (!grown || canvas.x <= canvas.y) return;
    const engine::Vec2 boardSize = grown->RectSize();
    float panelWidth = 0;
    for (const auto& seat : seats)
        if (seat) panelWidth = std::max(panelWidth, seat->RectSize().x);
    // As tall as the band leaves, and narrow enough for a panel on each side.
    const float byHeight = (canvas.y - 2 * kBand) / boardSize.y;
    const float byWidth = (canvas.x - 2 * (panelWidth + 2 * kGap)) / boardSize.x;
    // With a 1920 x 1080 canvas, a 600-unit square board and panels 300 wide, height allows 1.3
    // and width about 1.93, so 1.3 is used. The board is not shrunk below 1.
    const float scale = std::max(1.0f, std::min(byHeight, byWidth));
    grown->scale = {scale, scale};
    grown->localPosition = {0, 0};
    const float half = boardSize.y * scale / 2;
    for (const auto& seat : seats) {
        engine::Element* panel = seat.Get();
        if (!panel) continue;
        // The corner it was built at: left or right, top or bottom.
        const float side = panel->localPosition.x < 0 ? -1.0f : 1.0f;
        const float end = panel->localPosition.y < 0 ? -1.0f : 1.0f;
        const engine::Vec2 size = panel->RectSize();
        // In that example a panel's centre lands at x 390 + 40 + 150 = 580, its outer end level
        // with the board's edge.
        panel->localPosition = {side * (boardSize.x * scale / 2 + kGap + size.x / 2), end * (half - size.y / 2)};
    }
}

void RotateObj::Update(double deltaSeconds) {
    // Wrapping keeps the angle small over long runs; with a negative speed it stays between -360
    // and 0.
    Owner().rotation = std::fmod(Owner().rotation + _Speed * static_cast<float>(deltaSeconds), 360.0f);
}

}  // namespace tolvani
