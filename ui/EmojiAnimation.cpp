#include "ui/EmojiAnimation.h"

#include "engine/Log.h"

namespace tolvani {

void EmojiAnimation::Start() {
    if (!image) image = dynamic_cast<engine::Image*>(&Owner());
    if (!image || sprites.empty()) {
        engine::Log::Warning("emoji: nothing to show, removed");
        Owner().Destroy();
        return;
    }
    image->sprite = sprites.front();
    engine::Element& self = Owner();
    Tweens().LocalMove(self, self.localPosition + engine::Vec2{0, kRise}, kRiseSeconds, engine::Ease::OutQuad);
    Routines().Start(Play(), this, "emoji");
}

engine::Routine EmojiAnimation::Play() {
    for (const std::string& frame : sprites) {
        if (engine::Image* picture = image.Get()) picture->sprite = frame;
        co_await engine::Seconds(kFrameSeconds);
    }
    co_await engine::Seconds(kHoldSeconds);
    if (engine::Image* picture = image.Get()) Tweens().Fade(*picture, 0, kFadeSeconds);
    co_await engine::Seconds(kFadeSeconds);
    Owner().Destroy();
}

}  // namespace tolvani
