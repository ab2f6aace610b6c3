/*
 * Drives TweenRunner by hand with absolute clock times, so each expected value follows from start
 * time, duration and easing. A tween starts at the runner's current time, and Step moves it to the
 * given moment and drops it once finished. The tests cover normal completion, the ways a tween can
 * end early, and punches that must return to the resting scale.
 */
#include <gtest/gtest.h>

#include "engine/Tween.h"

using namespace tolvani::engine;

TEST(Tween, MovesOverItsDurationAndCallsCompletionOnce) {
    TweenRunner tweens;
    Element token("Token");
    int completed = 0;
    // The tween starts at 10, so Step(10.5) is halfway through its one second and x is 50.
    tweens.SetTime(10);
    tweens.LocalMove(token, {100, 0}, 1.0, Ease::Linear, [&] { ++completed; });
    tweens.Step(10.5);
    EXPECT_NEAR(token.localPosition.x, 50, 1e-3);
    tweens.Step(11.0);
    EXPECT_NEAR(token.localPosition.x, 100, 1e-3);
    tweens.Step(12.0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.Count(), 0u);
}

TEST(Tween, KillLeavesTheValueOrCompletesItWhenAsked) {
    TweenRunner tweens;
    Image ring("Loader");
    ring.fillAmount = 0;
    auto fill = tweens.Fill(ring, 1, 4);
    tweens.Step(1);
    tweens.Kill(fill);
    const float stopped = ring.fillAmount;
    EXPECT_NEAR(stopped, 0.25f, 1e-3);
    // A tween still running would have reached 3/4 = 0.75 here, so the exact comparison shows that
    // nothing wrote the value again.
    tweens.Step(3);
    EXPECT_EQ(ring.fillAmount, stopped);
    EXPECT_FALSE(tweens.IsActive(fill));

    Element panel("Panel");
    bool done = false;
    auto scale = tweens.ScaleTo(panel, {2, 2}, 1, Ease::OutBack, [&] { done = true; });
    // No Step has run yet, so the end scale and the callback both come from Kill itself.
    tweens.Kill(scale, true);
    EXPECT_EQ(panel.scale, (Vec2{2, 2}));
    EXPECT_TRUE(done);
}

TEST(Tween, ATweenOfADestroyedElementEndsQuietly) {
    TweenRunner tweens;
    auto parent = std::make_unique<Element>("Parent");
    auto* token = parent->Add<Element>("Token");
    bool completed = false;
    tweens.LocalMove(*token, {10, 10}, 1, Ease::Linear, [&] { completed = true; });
    token->Destroy();
    parent->RemoveDestroyed();
    tweens.Step(0.5);
    tweens.Step(2);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tweens.Count(), 0u);
}

TEST(Tween, PunchScaleSwingsAndSettlesBack) {
    TweenRunner tweens;
    Element dice("Dice");
    tweens.PunchScale(dice, {0.3f, 0.3f}, 0.5, 6, 1);
    bool swung = false;
    // The last step is 30/60 = 0.5, exactly the punch's duration, so the scale must be back at 1
    // without a further step.
    for (int i = 1; i <= 30; ++i) {
        tweens.Step(i / 60.0);
        if (std::fabs(dice.scale.x - 1) > 0.05f) swung = true;
    }
    EXPECT_TRUE(swung);
    EXPECT_EQ(dice.scale, (Vec2{1, 1}));
}

TEST(Tween, PunchesInQuickSuccessionDoNotGrowTheElement) {
    TweenRunner tweens;
    Element dice("Dice");
    for (int roll = 0; roll < 5; ++roll) {
        // Punches start 0.1 or 0.2 apart but last 0.75. One that took the swinging scale as its
        // resting scale would leave the dice at a wrong size.
        tweens.PunchScale(dice, {1, 1}, 0.75, 1, 1);
        tweens.Step(roll * 0.2 + 0.1);  // each new punch starts while the last one swings
    }
    tweens.Step(10);
    EXPECT_EQ(dice.scale, (Vec2{1, 1}));
}

TEST(Tween, KillAllOfATargetLeavesOthers) {
    TweenRunner tweens;
    Element a("A"), b("B");
    tweens.LocalMove(a, {1, 1}, 1);
    tweens.Fade(a, 0, 1);
    tweens.LocalMove(b, {1, 1}, 1);
    tweens.KillAll(&a);
    EXPECT_EQ(tweens.Count(), 1u);
    tweens.Step(2);
    EXPECT_EQ(a.localPosition, (Vec2{0, 0}));
    EXPECT_EQ(b.localPosition, (Vec2{1, 1}));
}
