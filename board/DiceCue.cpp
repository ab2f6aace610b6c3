/*
 * Follows the button's tappable state and pulses the glow by a sine wave, restarting the phase at
 * each change.
 */
#include "board/DiceCue.h"

#include <cmath>
#include <numbers>

namespace tolvani {

void DiceCue::Update(double deltaSeconds) {
    if (!dice || !glow) return;
    const bool ready = dice->Active() && dice->interactable;
    if (ready != showing_) {
        showing_ = ready;
        phase_ = 0;
        glow->SetActive(ready);
    }
    if (!ready) return;
    phase_ = std::fmod(phase_ + deltaSeconds, kPeriodSeconds);
    // Runs from 0 to 1, giving scale 0.95 to 1.10 and alpha 0.55 to 1.
    const float wave = 0.5f + 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * phase_ / kPeriodSeconds));
    glow->scale = {0.95f + 0.15f * wave, 0.95f + 0.15f * wave};
    glow->color.a = 0.55f + 0.45f * wave;
}

}  // namespace tolvani
