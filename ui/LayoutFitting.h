#pragma once
// Components that fit a scene to the screen it is shown on. Each acts once when its object
// starts, except RotateObj, which turns its object every frame. They read the screen from the app
// (App::ScreenWidth/ScreenHeight, in pixels) and the canvas fitted to it (App::Canvas).

#include "engine/Behaviour.h"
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

// Turns its object about the axis out of the screen by _Speed degrees a second
// (counter-clockwise for a positive speed).
class RotateObj : public engine::Behaviour {
public:
    explicit RotateObj(float speed = 0) : _Speed(speed) {}
    float _Speed = 0;
    void Update(double deltaSeconds) override;
};

}  // namespace tolvani
