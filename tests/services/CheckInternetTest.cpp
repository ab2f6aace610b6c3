// The connectivity monitor over the four scenes, on the virtual clock.

#include "services/CheckInternet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Log.h"
#include "engine/headless/HeadlessApp.h"

namespace tolvani {
namespace {

// Each registered scene holds one plain element and counts how often it is loaded, so a restart by
// the monitor shows both as a scene number and as a count. Time moves only through the headless
// app, which makes the check intervals exact.
class CheckInternetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder runs later, when its scene is loaded, so the loop number is captured by
        // value. A reference would point at a loop variable that is gone by then.
        for (int number = 0; number <= 3; ++number)
            app().RegisterScene(number, [this, number](engine::Scene& scene) {
                scene.Root().Add<engine::Element>("Scene");
                ++loads[number];
            });
        // The monitor sits under the persistent root, not in a scene, so the pointer stays valid
        // while the tests move from scene to scene.
        monitor = &CheckInternet::Create(app().Persistent().Root());
        app().Start(1);
        headless.RunFrame();
        // Starting the app loaded scene 1 once. Clearing that count lets a test read the numbers
        // as loads that came after the set-up.
        loads[1] = 0;
    }

    engine::App& app() { return headless.Application(); }
    bool PanelShown() { return monitor->NetfailedShown(); }
    // Runs a frame so that the scene change has gone through, then clears all counts. After it, a
    // non-zero count means a load the test did not ask for through this helper.
    void GoTo(int scene) {
        app().LoadScene(scene);
        headless.RunFrame();
        for (int& count : loads) count = 0;
    }

    engine::HeadlessApp headless;
    CheckInternet* monitor = nullptr;
    int loads[4] = {};
};

TEST_F(CheckInternetTest, LosingTheNetworkOutsideTheOnlineBoardShowsThePanelWithinFourSeconds) {
    // Scene 3 is left out because the panel is not shown there. Each pass ends with the network
    // back and the splash loaded, so the next one starts from a quiet state.
    for (int scene : {0, 1, 2}) {
        SCOPED_TRACE(scene);
        GoTo(scene);
        headless.Device().SetReachable(false);
        // The extra 0.1 second carries the clock past the end of the interval, so a check falls
        // inside the advance whatever the rounding.
        headless.Advance(CheckInternet::kCheckSeconds + 0.1);
        EXPECT_TRUE(PanelShown());
        headless.Device().SetReachable(true);
        headless.Advance(CheckInternet::kCheckSeconds + 0.1);
        EXPECT_FALSE(PanelShown());
        EXPECT_EQ(app().CurrentSceneNumber(), 0) << "the return of the network restarts at the splash";
        // When the pass begins on scene 0, the scene number is 0 with or without a restart. Only
        // the count of 1 shows that the splash was really loaded again.
        EXPECT_EQ(loads[0], 1);
    }
}

TEST_F(CheckInternetTest, TheOnlineBoardNeverShowsThePanelAndHidesOneAlreadyUp) {
    headless.Device().SetReachable(false);
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);
    ASSERT_TRUE(PanelShown());
    // The panel came up on scene 1 and survives the move, since the monitor is persistent. It is
    // the monitor's behaviour on the board that has to take it down.
    GoTo(3);
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);
    EXPECT_FALSE(PanelShown());
    headless.Advance(3 * CheckInternet::kCheckSeconds);
    EXPECT_FALSE(PanelShown());
    // The return of the network restarts the game only if the panel is up at that moment. Here it
    // was already hidden on the board, so scene 3 must stay.
    headless.Device().SetReachable(true);
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);
    EXPECT_EQ(app().CurrentSceneNumber(), 3) << "no restart when the panel was hidden on the board";
}

TEST_F(CheckInternetTest, AReachableNetworkLeavesEveryScreenAlone) {
    headless.Advance(5 * CheckInternet::kCheckSeconds);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(app().CurrentSceneNumber(), 1);
    EXPECT_EQ(loads[0], 0);
}

TEST_F(CheckInternetTest, TheOkButtonRestartsAtOnceAndAgainOnceTheNetworkIsBack) {
    headless.Device().SetReachable(false);
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);
    // Tap gives back an empty text when the button could be pressed. The assert stops the test
    // here, since the later counts mean nothing without the press.
    ASSERT_EQ(headless.Tap("NetfailedUI/Panel/btnOK"), "");
    headless.RunFrame();
    EXPECT_EQ(app().CurrentSceneNumber(), 0);
    EXPECT_EQ(loads[0], 1);
    EXPECT_TRUE(PanelShown()) << "still offline, the panel stays";
    headless.Device().SetReachable(true);
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);
    EXPECT_FALSE(PanelShown());
    // The count was not cleared in between: one load comes from the button and the second from the
    // check that found the network back.
    EXPECT_EQ(loads[0], 2);
}

TEST_F(CheckInternetTest, HideShowsThePanelOutsideTheSplashAndLogsIt) {
    std::vector<std::string> lines;
    engine::Log::SetEnabled(true);
    engine::Log::SetSinkForTesting([&lines](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    // Despite its name the call puts the panel up. The device is still reachable here, so the
    // panel can come only from the call and not from a check.
    monitor->Hide();
    EXPECT_TRUE(PanelShown());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Internet not availble"), lines.end());
    // The sink holds a reference to the local list, so it has to be removed before the test ends.
    // The checks above use EXPECT so that this line is reached even when they fail.
    engine::Log::SetSinkForTesting({});
    engine::Log::SetEnabled(false);

    // On the splash it does nothing.
    headless.Advance(CheckInternet::kCheckSeconds + 0.1);  // reachable: the loop hides it and restarts
    ASSERT_EQ(app().CurrentSceneNumber(), 0);
    ASSERT_FALSE(PanelShown());
    monitor->Hide();
    EXPECT_FALSE(PanelShown());
}

TEST_F(CheckInternetTest, ShowOtherShowsThePanelOnlyForOne) {
    // Any call with 2 must leave the panel down before 1 is tried, because a panel already up
    // would hide a wrong reaction.
    monitor->ShowOther(2);
    EXPECT_FALSE(PanelShown());
    monitor->ShowOther(1);
    EXPECT_TRUE(PanelShown());
}

TEST_F(CheckInternetTest, TheVersionPanelsStayUpAndTheUpdateButtonRunsItsAction) {
    int updates = 0;
    monitor->onUpdate = [&updates] { ++updates; };
    CheckInternet::ShowUpdatePanel();
    CheckInternet::ShowMaintenancePanel("Back at six");
    // A scene change and three checks with a reachable network would take down the connectivity
    // panel. The version and maintenance panels must not be touched by that loop.
    GoTo(2);
    headless.Advance(3 * CheckInternet::kCheckSeconds);
    EXPECT_TRUE(monitor->VersionUI->Active());
    EXPECT_TRUE(monitor->UnderMaintanceUI->Active());
    EXPECT_EQ(monitor->txtUnderMaintMesssage->text, "Back at six");
    CheckInternet::ShowMaintenancePanel();
    EXPECT_EQ(monitor->txtUnderMaintMesssage->text, "Back at six") << "no note keeps the text";
    // Only the version panel is left up, so the tap below has just that one to deal with.
    monitor->UnderMaintanceUI->SetActive(false);
    ASSERT_EQ(headless.Tap("VersionUI/Panel/btnUpdate"), "");
    EXPECT_EQ(updates, 1);
}

TEST_F(CheckInternetTest, ALaterCopyRemovesItselfAndTheFirstStaysTheInstance) {
    // Create hands back the new copy even though an instance exists. The reference is good only
    // until the copy removes itself, so it is compared before the next frame and not used
    // afterwards.
    CheckInternet& copy = CheckInternet::Create(app().Persistent().Root());
    EXPECT_NE(&copy, CheckInternet::Instance);
    headless.RunFrame();
    headless.RunFrame();
    EXPECT_EQ(CheckInternet::Instance, monitor);
    int holders = 0;
    // The comparison gives 0 or 1, so the sum is the number of children with that name. Two would
    // mean that the copy is still there.
    for (const auto& child : app().Persistent().Root().Children()) holders += child->Name() == "CheckInternet";
    EXPECT_EQ(holders, 1);
}

}  // namespace
}  // namespace tolvani
