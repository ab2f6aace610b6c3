/*
 * Shows an emoji's frames while a tween lifts it, then fades it and destroys its element. Start
 * picks the image and sets the first frame, then runs the rise and the Play routine side by side;
 * Play alone times the end.
 */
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
    // Every step is timed from the start, so that waits rounded up to whole frames do not add up.
    const double begin = Routines().Now();
    const auto until = [this, begin](double offset) { return engine::Seconds(begin + offset - Routines().Now()); };
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        // The image is weak and may vanish during a wait, so it is fetched again for each frame.
        if (engine::Image* picture = image.Get()) picture->sprite = sprites[i];
        co_await until((i + 1) * kFrameSeconds);
    }
    // With 10 frames the fade begins at 0.8 s and the element goes at 1.3 s.
    co_await until(sprites.size() * kFrameSeconds + kHoldSeconds);
    if (engine::Image* picture = image.Get()) Tweens().Fade(*picture, 0, kFadeSeconds);
    co_await until(Lifetime(sprites.size()));
    Owner().Destroy();
}

}  // namespace tolvani
