/*
 * Replays a panel's growth from zero scale on each enable, killing the earlier tween first so that
 * two never drive one scale.
 */
#include "ui/OnOffAnimation.h"

namespace tolvani {

void OnOffAnimation::OnEnable() {
    Tweens().Kill(popIn_);
    Owner().scale = {0, 0};
    popIn_ = Tweens().ScaleTo(Owner(), {ScaleFactor, ScaleFactor}, kDuration);
}

void OnOffAnimation::OnDisable() {
    Tweens().Kill(popIn_);
    Owner().scale = {0, 0};
}

}  // namespace tolvani
