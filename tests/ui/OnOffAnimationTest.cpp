/*
 * Checks that a panel grows from nothing to its ScaleFactor in half a second when shown and drops
 * back to zero when hidden. SetUp attaches the behaviour, hides the panel and runs a frame, so the
 * tests begin with it hidden.
 */
#include "ui/OnOffAnimation.h"

#include <gtest/gtest.h>

#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class OnOffAnimationTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        panel = app().CurrentScene()->Root().Add("Panel");
        panel->AddBehaviour<OnOffAnimation>(1.2f);
        panel->SetActive(false);
        headless.RunFrame();
    }
    float Scale() { return panel->scale.x; }

    engine::Element* panel = nullptr;
};

TEST_F(OnOffAnimationTest, PopsInToItsScaleFactorOverHalfASecondOnEveryShow) {
    const double shownAt[] = {1, 3, 5};
    for (double at : shownAt) {
        SCOPED_TRACE(at);
        AdvanceTo(at);
        panel->SetActive(true);
        AdvanceTo(at + 0.25);
        EXPECT_GT(Scale(), 0.1f);
        EXPECT_LT(Scale(), 1.2f);
        EXPECT_FLOAT_EQ(panel->scale.x, panel->scale.y);
        AdvanceTo(at + 0.55);
        EXPECT_FLOAT_EQ(Scale(), 1.2f);
        EXPECT_FLOAT_EQ(panel->scale.y, 1.2f);
        panel->SetActive(false);
        // No frame runs after hiding, so the scale must be reset at once. The next round then
        // grows from zero again.
        EXPECT_FLOAT_EQ(Scale(), 0);
    }
}

TEST_F(OnOffAnimationTest, HidingMidwayStopsThePopInAtNothing) {
    panel->SetActive(true);
    AdvanceTo(0.2);
    panel->SetActive(false);
    // A pop-in still running would have reached 1.2 by now.
    AdvanceTo(1);
    EXPECT_FLOAT_EQ(Scale(), 0);
}

TEST_F(OnOffAnimationTest, DefaultScaleFactorIsOne) {
    EXPECT_FLOAT_EQ(OnOffAnimation().ScaleFactor, 1);
}

}  // namespace
}  // namespace tolvani
