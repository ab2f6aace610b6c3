#pragma once
// The pop-in of a panel: each time its element is shown it grows from nothing to `ScaleFactor`
// over half a second; each time it is hidden it drops back to nothing, so the next showing plays
// the pop-in again.
//
// A behaviour starts on the first frame its element is visible, so a panel that begins hidden
// should be given scale 0 when it is built; otherwise its first showing draws one frame at full
// size before the pop-in.

#include "engine/Behaviour.h"
#include "engine/Tween.h"

namespace tolvani {

class OnOffAnimation : public engine::Behaviour {
public:
    static constexpr double kDuration = 0.5;

    explicit OnOffAnimation(float scaleFactor = 1) : ScaleFactor(scaleFactor) {}

    void OnEnable() override;
    void OnDisable() override;

    // The panel's final scale on both axes.
    float ScaleFactor = 1;

private:
    engine::TweenHandle popIn_;
};

}  // namespace tolvani
