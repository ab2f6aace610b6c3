#pragma once
// The turn ring: the board image of the seat in play pulses between two colours until the next
// seat's turn begins.

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"
#include "engine/Routine.h"

namespace tolvani {

class TurnTimer : public engine::Behaviour {
public:
    static constexpr double kFadeSeconds = 0.5;

    engine::Image* image = nullptr;  // pulsing now
    engine::Color C1 = engine::Color::Rgba(0xffffff66);
    engine::Color C2 = engine::Color::Rgb(0xffffff);  // also the resting colour
    std::vector<engine::Image*> images;
    // Off where nothing is drawn (the match simulator): the ring then only marks the seat in play.
    bool pulse = true;

    void StartAnimation(engine::Image* board);

private:
    engine::Routine Pulse(engine::Image* board);
    engine::RoutineHandle pulse_;
};

}  // namespace tolvani
