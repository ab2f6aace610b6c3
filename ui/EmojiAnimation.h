#pragma once
// The rising, flickering emoji of the online board: when its element starts, the emoji rises 170
// units over half a second while its frames play in order, 0.07 s each; then, after 0.1 s, it
// fades out over 0.5 s and its element is destroyed. An emoji of n frames is gone
// n x 0.07 + 0.1 + 0.5 seconds after it starts.

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Elements.h"

namespace tolvani {

class EmojiAnimation : public engine::Behaviour {
public:
    static constexpr float kRise = 170;
    static constexpr double kRiseSeconds = 0.5;
    static constexpr double kFrameSeconds = 0.07;
    static constexpr double kHoldSeconds = 0.1;
    static constexpr double kFadeSeconds = 0.5;

    // How long an emoji of this many frames is on screen.
    static double Lifetime(std::size_t frames) { return frames * kFrameSeconds + kHoldSeconds + kFadeSeconds; }

    void Start() override;

    // The picture that shows the frames; the element this behaviour sits on when not set.
    engine::Weak<engine::Image> image;
    // The frames, in order. An emoji without frames has nothing to show and goes at once.
    std::vector<std::string> sprites;

private:
    engine::Routine Play();
};

}  // namespace tolvani
