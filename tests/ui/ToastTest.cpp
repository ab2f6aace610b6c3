/*
 * Checks that a toast is written to the event log and, where the app has a toast layer, is drawn
 * for about two seconds without taking taps. The last test uses a bare app without the UI kit and
 * expects the log entry alone.
 */
#include "ui/Toast.h"

#include <gtest/gtest.h>

#include "tests/ui/UiTestApp.h"
#include "ui/OrvuHud.h"

namespace tolvani {
namespace {

class ToastTest : public testing::UiTest {
protected:
    ToastPresenter& presenter() { return *ToastPresenter::Of(app()); }
    // The hit tests need a point within the toast; elsewhere they would pass without proving that
    // taps go through it.
    engine::Vec2 ToastCentre() { return presenter().background->WorldPosition() + engine::Vec2{0, 60}; }
};

TEST_F(ToastTest, ReachesTheDeviceAndIsDrawnForAboutTwoSeconds) {
    ASSERT_NE(ToastPresenter::Of(app()), nullptr);
    Toast::Show(app(), "Start the game");
    EXPECT_EQ(Recorded("toast", "Start the game"), 1);
    EXPECT_TRUE(presenter().Showing());
    EXPECT_EQ(presenter().Current(), "Start the game");
    AdvanceTo(1.7);
    EXPECT_TRUE(presenter().Showing());
    AdvanceTo(2.1);
    EXPECT_FALSE(presenter().Showing());
}

TEST_F(ToastTest, TakesNoTapsEvenOverTheLoadingIndicator) {
    Toast::Show(app(), "Code is copied 12345");
    EXPECT_EQ(app().HitTest(ToastCentre()), Locate<engine::Button>("SceneButton"));
    OrvuHud::Instance->ShowHud("Loading...");
    EXPECT_EQ(app().HitTest(ToastCentre()), OrvuHud::Instance->Hud.Get());
}

TEST_F(ToastTest, NewToastReplacesTheShownOneAndGetsItsOwnTwoSeconds) {
    Toast::Show(app(), "first");
    AdvanceTo(1.5);
    Toast::Show(app(), "second");
    EXPECT_EQ(presenter().Current(), "second");
    AdvanceTo(3.2);
    // The second toast came at 1.5, so its time ends near 3.5: it is still up at 3.2 and gone at
    // 3.6. On the first toast's time it would have gone near 2.
    EXPECT_TRUE(presenter().Showing());
    // The replaced toast's fade must not have left the new one see-through.
    EXPECT_FLOAT_EQ(presenter().message->color.a, 1);
    AdvanceTo(3.6);
    EXPECT_FALSE(presenter().Showing());
    EXPECT_EQ(Recorded("toast", "first"), 1);
    EXPECT_EQ(Recorded("toast", "second"), 1);
}

TEST(ToastWithoutLayer, StillReachesTheDevice) {
    // The log is shared by the whole process, and this test has no fixture to clear it, so entries
    // of earlier tests would spoil the count.
    engine::EventLog::Instance().Clear();
    engine::HeadlessApp headless;
    Toast::Show(headless.Application(), "Not enough amount in both wallet to play the game.");
    const auto& entries = engine::EventLog::Instance().Peek();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("kind"), "toast");
}

}  // namespace
}  // namespace tolvani
