#pragma once
// The "your turn to roll" cue of a seat's dice button: while the button can be tapped, a glow
// behind it breathes; once it is tapped (or the turn passes) the glow goes. The die itself is
// left alone (its scale belongs to the roll's punch), and the scene draws it at full brightness
// even while it cannot be tapped, so the rolled value reads clearly.
//
// It reads the button's state every frame and owns nothing: the scene builder attaches it to
// the panel that holds both elements.

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class DiceCue : public engine::Behaviour {
public:
    static constexpr double kPeriodSeconds = 1.0;

    engine::Button* dice = nullptr;
    engine::Image* glow = nullptr;

    void Update(double deltaSeconds) override;
    bool Showing() const { return showing_; }

private:
    bool showing_ = false;
    double phase_ = 0;
};

}  // namespace tolvani
