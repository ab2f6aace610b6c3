/*
 * Follows an emoji picture from its start to its own removal. Its frames change every 0.07 s while
 * it rises by kRise, a 0.5 s fade begins 0.1 s after the last frame, and then it is gone. Spawn
 * makes the picture and notes its start time, and At moves the clock relative to that. The tests
 * look at it through a weak handle, which turns empty on removal.
 */
#include "ui/EmojiAnimation.h"

#include <gtest/gtest.h>

#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class EmojiAnimationTest : public testing::UiTest {
protected:
    // An emoji made as the online board makes one: a fresh picture with its frames, started on
    // the next frame.
    engine::Image* Spawn(std::vector<std::string> frames) {
        auto* emoji = app().CurrentScene()->Root().Add<engine::Image>("Emoji");
        emoji->localPosition = {100, -300};
        emoji->AddBehaviour<EmojiAnimation>()->sprites = std::move(frames);
        emoji->SetActive(true);
        weak = emoji;
        headless.RunFrame();
        // Read after the frame in which the behaviour starts, so that the times given to At count
        // from the animation's own beginning.
        start = Now();
        return emoji;
    }
    // The time since the emoji started.
    void At(double seconds) { headless.Advance(seconds - (Now() - start)); }

    engine::Weak<engine::Image> weak;
    double start = 0;
};

TEST_F(EmojiAnimationTest, RisesWhileItsFramesPlayThenFadesAndIsGoneAfterItsLifetime) {
    Spawn({"f0", "f1", "f2", "f3", "f4"});
    ASSERT_TRUE(weak);
    EXPECT_EQ(weak->sprite, "f0");
    EXPECT_FLOAT_EQ(weak->localPosition.y, -300);
    // The times fall inside the 0.07 s steps: 0.1 lies between 0.07 and 0.14, which is f1. At 0.4
    // all five steps are over and the last frame stays.
    const std::pair<double, const char*> frames[] = {{0.03, "f0"}, {0.1, "f1"}, {0.17, "f2"}, {0.24, "f3"}, {0.31, "f4"}, {0.4, "f4"}};
    float lastY = -300;
    for (const auto& [at, sprite] : frames) {
        SCOPED_TRACE(at);
        At(at);
        EXPECT_EQ(weak->sprite, sprite);
        EXPECT_GT(weak->localPosition.y, lastY) << "still rising";
        lastY = weak->localPosition.y;
    }
    At(0.44);
    EXPECT_FLOAT_EQ(weak->color.a, 1) << "the fade begins 0.1 s after the last frame";
    At(0.51);
    EXPECT_FLOAT_EQ(weak->localPosition.y, -300 + EmojiAnimation::kRise);
    EXPECT_FLOAT_EQ(weak->localPosition.x, 100);
    // The fade runs from 0.45 to 0.95, so 0.7 is its middle. The wide bounds leave room for frame
    // steps.
    At(0.7);
    EXPECT_GT(weak->color.a, 0.2f);
    EXPECT_LT(weak->color.a, 0.8f);
    At(0.93);
    ASSERT_TRUE(weak) << "still there just before 5 x 0.07 + 0.1 + 0.5 s";
    EXPECT_LT(weak->color.a, 0.1f);
    At(0.97);
    EXPECT_FALSE(weak) << "removed 0.95 s after it started";
    EXPECT_DOUBLE_EQ(EmojiAnimation::Lifetime(5), 0.95);
}

TEST_F(EmojiAnimationTest, AnEmojiWithoutFramesIsRemovedAtOnce) {
    Spawn({});
    headless.RunFrame();
    EXPECT_FALSE(weak);
}

TEST_F(EmojiAnimationTest, EmojiShownTogetherEachKeepTheirOwnTime) {
    auto* first = Spawn({"a0", "a1"});
    (void)first;
    // Copied now, because the next Spawn overwrites both weak and start.
    engine::Weak<engine::Image> early = weak;
    At(0.3);
    Spawn({"b0", "b1", "b2", "b3", "b4", "b5"});
    engine::Weak<engine::Image> late = weak;
    // Lifetime(2) is 2 x 0.07 + 0.6 = 0.74, so the first emoji is past its end. The second has
    // lived about 0.49 of its 1.02 s.
    headless.Advance(EmojiAnimation::Lifetime(2) - 0.3 + 0.05);
    EXPECT_FALSE(early);
    ASSERT_TRUE(late);
    headless.Advance(EmojiAnimation::Lifetime(6));
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace tolvani
