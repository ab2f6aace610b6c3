#pragma once
// Components that fit a scene to the screen it is shown on. Each acts once when its object
// starts, except RotateObj, which turns its object every frame. They read the screen from the app
// (App::ScreenWidth/ScreenHeight, in pixels) and the canvas fitted to it (App::Canvas).

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Element.h"
#include "engine/Routine.h"

namespace tolvani {

// On a screen at least twice as tall as it is wide (height divided by width in whole numbers
// above 1), lowers the canvas's width-or-height matching weight by 0.15, towards keeping the
// width.
class CanvasResize : public engine::Behaviour {
public:
    static constexpr float kTallScreenStep = 0.15f;
    void Start() override;
};

// Scales its object so that an object of unit size fills the camera's view: (2 x orthographic
// size x width / height, 2 x orthographic size). The view is the canvas, so the orthographic size
// is half the canvas height.
class Resize : public engine::Behaviour {
public:
    void Start() override;
};

// When Reposition is set, 0.05 s after start moves the object along x in proportion to how much
// wider the screen is than the aspect the layout was made for, keeping y.
class RepositionX : public engine::Behaviour {
public:
    static constexpr double kDelay = 0.05;

    bool Reposition = false;
    // The width-to-height ratio the layout was made for; 0 leaves the object where it is.
    float Reference_Aspect = 1080.0f / 1920.0f;

    ~RepositionX() override;
    void Start() override;

private:
    void Move();
};

// The board scenes on a canvas wider than tall (a desktop window, a turned tablet): the board
// grows to use the height, below the top bar, and the four seat panels move beside it, each on
// the side and at the end of its corner. On a portrait canvas the board and the panels keep the
// places they were built at. Acts at start and whenever the canvas changes shape.
class LandscapeBoard : public engine::Behaviour {
public:
    // Kept clear above and below the board: the top bar's band.
    static constexpr float kBand = 150;
    // Between the board and the panels beside it.
    static constexpr float kGap = 40;

    engine::Weak<engine::Element> board;
    std::vector<engine::Weak<engine::Element>> seats;

    void Start() override;
    void OnCanvasChanged(engine::Vec2 canvas) override;

private:
    void Arrange(engine::Vec2 canvas);
    struct Place {
        engine::Weak<engine::Element> element;
        engine::Vec2 position;
        engine::Vec2 scale;
    };
    // Where the scene built them, to go back to on a portrait canvas.
    std::vector<Place> portrait_;
};

// Turns its object about the axis out of the screen by _Speed degrees a second
// (counter-clockwise for a positive speed).
class RotateObj : public engine::Behaviour {
public:
    explicit RotateObj(float speed = 0) : _Speed(speed) {}
    float _Speed = 0;
    void Update(double deltaSeconds) override;
};

}  // namespace tolvani
