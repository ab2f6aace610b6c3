/*
 * Checks the waiting indicator with its message, filling ring and watchdog. A plain ShowHud raises
 * the panel, empties the ring and starts a countdown that shows "Failed" after 20 s and loads
 * scene 0 a second later. A hide or another show ends the countdown already running, and the
 * variant with an extra message runs none. The indicator is reached through OrvuHud::Instance and
 * lives under the persistent root, so it and its countdown carry on through scene loads.
 */
#include "ui/OrvuHud.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class OrvuHudTest : public testing::UiTest {
protected:
    // Reads the instance without a check, so it may be used only while an app with the UI kit
    // exists.
    OrvuHud& hud() { return *OrvuHud::Instance; }
    std::string Message() { return hud().HudMessage->text; }
    float Fill() { return hud().Loader->fillAmount; }
};

TEST_F(OrvuHudTest, InstalledIndicatorIsTheInstanceAndStartsHidden) {
    ASSERT_NE(OrvuHud::Instance, nullptr);
    EXPECT_EQ(&app().Persistent().Root(), hud().Owner().Parent());
    EXPECT_FALSE(hud().Shown());
    EXPECT_FALSE(hud().WatchdogRunning());
}

TEST_F(OrvuHudTest, UnansweredRequestShowsFailedAt20SecondsAndRestartsAtTheSplashAt21) {
    hud().ShowHud("Loading...");
    EXPECT_TRUE(hud().Shown());
    EXPECT_EQ(Message(), "Loading...");
    EXPECT_FALSE(hud().extraMessage->Active());

    AdvanceTo(19.9);
    EXPECT_EQ(Message(), "Loading...");
    AdvanceTo(20.1);
    EXPECT_EQ(Message(), "Failed");
    EXPECT_TRUE(hud().Shown());
    // The failure text stays up for one second in the old scene before the restart.
    AdvanceTo(20.9);
    EXPECT_EQ(Scene(), kTitleScene);
    EXPECT_TRUE(hud().Shown());
    AdvanceTo(21.1);
    EXPECT_EQ(Scene(), 0);
    EXPECT_FALSE(hud().Shown());
    EXPECT_FALSE(hud().WatchdogRunning());
}

TEST_F(OrvuHudTest, RingFillsOverFourSecondsFromZeroOnEveryShow) {
    hud().ShowHud("Loading...");
    EXPECT_FLOAT_EQ(Fill(), 0);
    AdvanceTo(2);
    EXPECT_NEAR(Fill(), 0.5, 0.01);
    AdvanceTo(4.1);
    EXPECT_FLOAT_EQ(Fill(), 1);
    hud().ShowHud("Loading...");
    EXPECT_FLOAT_EQ(Fill(), 0);
}

TEST_F(OrvuHudTest, ShowingAgainRestartsTheCountdownFromTheLastShow) {
    hud().ShowHud("Loading...");
    AdvanceTo(15);
    hud().ShowHud("Loading...");
    // Later than both steps of the first countdown, 20 and 21 s. The second began at 15, so its
    // steps fall at 35 and 36.
    AdvanceTo(21.5);
    EXPECT_EQ(Message(), "Loading...");
    EXPECT_EQ(Scene(), kTitleScene);
    AdvanceTo(35.1);
    EXPECT_EQ(Message(), "Failed");
    AdvanceTo(35.9);
    EXPECT_EQ(Scene(), kTitleScene);
    AdvanceTo(36.1);
    EXPECT_EQ(Scene(), 0);
    // The first countdown never fired: only one restart happened.
    EXPECT_EQ(Recorded("scene", "0"), 1);
}

TEST_F(OrvuHudTest, EveryHideEndsTheWaitWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(OrvuHud&)> hide;
        std::string message;
        bool ringEmptied;
    };
    // The texts must match the code letter for letter, "Sccuess" included. HudHide leaves the
    // shown text alone, and only HudHideFailed empties the ring.
    const std::vector<Case> cases = {
        {"HudHide", [](OrvuHud& h) { h.HudHide(); }, "Loading...", false},
        {"HudHideSuccess", [](OrvuHud& h) { h.HudHideSuccess(); }, "Sccuess", false},
        {"HudHideFailed", [](OrvuHud& h) { h.HudHideFailed(); }, "Failed", true},
    };
    double at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hud().ShowHud("Loading...");
        // The clock is never set back between cases, so the time adds up: 5, 35, 40, 70, 75, 105.
        AdvanceTo(at += 5);
        c.hide(hud());
        EXPECT_FALSE(hud().Shown());
        EXPECT_FALSE(hud().WatchdogRunning());
        EXPECT_EQ(Message(), c.message);
        if (c.ringEmptied) {
            EXPECT_FLOAT_EQ(Fill(), 0);
        } else {
            EXPECT_GT(Fill(), 0);
        }
        // Thirty seconds outlast the 21 s countdown, so one left running would have changed the
        // scene by now.
        AdvanceTo(at += 30);
        EXPECT_EQ(Scene(), kTitleScene);
        EXPECT_EQ(Message(), c.message);
    }
    EXPECT_EQ(Recorded("scene", "0"), 0);
}

TEST_F(OrvuHudTest, ExtraMessageVariantStaysUpUntilHiddenAndStopsARunningWatchdog) {
    hud().ShowHud("Loading...");
    AdvanceTo(10);
    hud().ShowHud("Reconnecting...", true, "Please wait while we reconnect you");
    EXPECT_FALSE(hud().WatchdogRunning());
    EXPECT_EQ(Message(), "Reconnecting...");
    EXPECT_TRUE(hud().extraMessage->Active());
    EXPECT_EQ(hud().extraMessage->text, "Please wait while we reconnect you");
    EXPECT_FLOAT_EQ(Fill(), 0);

    // The ring takes 5.5 s in this variant.
    AdvanceTo(14);
    // The second show came at 10 s, so 4 of the 5.5 s have passed, about 0.73. The ring is full
    // from 15.5 s.
    EXPECT_NEAR(Fill(), 4.0 / 5.5, 0.01);
    AdvanceTo(15.6);
    EXPECT_FLOAT_EQ(Fill(), 1);

    // Two minutes after the show, far beyond any countdown, the panel must still be waiting for a
    // hide.
    AdvanceTo(130);
    EXPECT_TRUE(hud().Shown());
    EXPECT_EQ(Message(), "Reconnecting...");
    EXPECT_EQ(Scene(), kTitleScene);

    hud().HudHide();
    EXPECT_FALSE(hud().Shown());
}

TEST_F(OrvuHudTest, ExtraMessageIsShownOnlyWhenAskedAndPlainShowHidesIt) {
    hud().ShowHud("Reconnecting...", true, "first");
    EXPECT_TRUE(hud().extraMessage->Active());
    hud().ShowHud("Loading", false, "ignored");
    EXPECT_FALSE(hud().extraMessage->Active());
    EXPECT_EQ(Message(), "Loading");
    hud().ShowHud("Reconnecting...", true, "again");
    // The call with the text alone must hide the extra message just as an explicit false does.
    hud().ShowHud("Loading...");
    EXPECT_FALSE(hud().extraMessage->Active());
    EXPECT_TRUE(hud().WatchdogRunning());
}

TEST_F(OrvuHudTest, WatchdogOnTheOnlineBoardLeavesThePanelUpButStillRestarts) {
    app().LoadScene(OrvuHud::kOnlineBoardScene);
    // The frame lets the scene change take effect before the countdown starts on the board.
    headless.RunFrame();
    ASSERT_EQ(Scene(), 3);
    hud().ShowHud("Loading");
    AdvanceTo(21.1);
    EXPECT_EQ(Scene(), 0);
    // Elsewhere the restart also hides the panel. When it starts from the online board, the panel
    // stays up over scene 0.
    EXPECT_TRUE(hud().Shown());
    EXPECT_EQ(Message(), "Failed");
    EXPECT_FALSE(hud().WatchdogRunning());
}

TEST_F(OrvuHudTest, IndicatorAndItsWatchdogOutliveSceneChanges) {
    hud().ShowHud("Loading...");
    AdvanceTo(5);
    app().LoadScene(2);
    AdvanceTo(6);
    ASSERT_EQ(Scene(), 2);
    EXPECT_TRUE(hud().Shown());
    AdvanceTo(21.1);
    EXPECT_EQ(Scene(), 0);
}

TEST_F(OrvuHudTest, ShownPanelTakesEveryTapAndHiddenLetsThemThrough) {
    // The middle and two opposite corners of the 1080x1920 canvas show that the panel covers all
    // of it, not just its visible box.
    const engine::Vec2 points[] = {{540, 960}, {10, 10}, {1070, 1910}};
    hud().ShowHud("Loading...");
    for (auto point : points) EXPECT_EQ(app().HitTest(point), hud().Hud.Get());
    hud().HudHide();
    for (auto point : points) EXPECT_EQ(app().HitTest(point), Locate<engine::Button>("SceneButton"));
}

TEST_F(OrvuHudTest, LaterCopyRemovesItselfAndNeverBecomesTheInstance) {
    OrvuHud* first = OrvuHud::Instance;
    engine::Element& sceneRoot = app().CurrentScene()->Root();
    OrvuHud::Create(sceneRoot);
    EXPECT_EQ(OrvuHud::Instance, first);
    // The copy is still in the tree right after Create and goes only with the next frame, so code
    // may meet both for a moment.
    ASSERT_NE(sceneRoot.Find("OrvuHud"), nullptr);
    headless.RunFrame();
    EXPECT_EQ(sceneRoot.Find("OrvuHud"), nullptr);
    EXPECT_EQ(OrvuHud::Instance, first);
    // The removal must take the copy alone and leave the original under the persistent root.
    EXPECT_NE(app().Persistent().Root().Find("OrvuHud"), nullptr);
}

TEST(OrvuHudLifetime, InstanceIsClearedWhenTheAppGoesAndTheNextAppGetsItsOwn) {
    {
        engine::HeadlessApp headless;
        InstallUiKit(headless.Application());
        EXPECT_NE(OrvuHud::Instance, nullptr);
        // Leaves a countdown running while the app is destroyed, so taking it down has to cope
        // with a waiting call.
        OrvuHud::Instance->ShowHud("Loading...");
    }
    EXPECT_EQ(OrvuHud::Instance, nullptr);
    engine::HeadlessApp next;
    InstallUiKit(next.Application());
    ASSERT_NE(OrvuHud::Instance, nullptr);
    // The new instance must belong to the new app, not merely be non-null.
    EXPECT_EQ(&OrvuHud::Instance->Application(), &next.Application());
}

// Collects the development log's lines while it lives.
class LogCapture {
public:
    LogCapture() : wasEnabled_(engine::Log::Enabled()) {
        engine::Log::SetEnabled(true);
        engine::Log::Debug("log capture starts");  // makes sure the logger exists
        // The lookup by name may give null, so the uses below are guarded and a test should check
        // Attached first.
        logger_ = spdlog::get("tolvani");
        // Only the last 256 lines are kept, so a longer run would count too few.
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        // Only the message itself is written, without time or level, so that Count can compare
        // from the start of the line.
        sink_->set_pattern("%v");
        if (logger_) logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        if (logger_) {
            auto& sinks = logger_->sinks();
            // The logger is shared by the whole process, so the sink is taken out again and the
            // other sinks stay.
            std::erase(sinks, sink_);
        }
        engine::Log::SetEnabled(wasEnabled_);
    }
    bool Attached() const { return logger_ != nullptr; }
    // Counts lines that begin with the given text: rfind from position 0 can match only at the
    // start, so whatever follows in the line is ignored.
    int Count(const std::string& line) const {
        int count = 0;
        for (const auto& written : sink_->last_formatted())
            if (written.rfind(line, 0) == 0) ++count;
        return count;
    }

private:
    bool wasEnabled_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(OrvuHudTest, WatchdogLogsItsStartAndItsEndOnlyWhenItRestartsTheApp) {
    LogCapture log;
    ASSERT_TRUE(log.Attached());
    hud().ShowHud("Loading...");
    EXPECT_EQ(log.Count("Call Waiting Start"), 1);
    hud().HudHide();
    AdvanceTo(30);
    // Past the 21 s the countdown would have needed, so a hidden wait must end without the stop
    // line.
    EXPECT_EQ(log.Count("Call Waiting Stop"), 0);

    hud().ShowHud("Loading...");
    EXPECT_EQ(log.Count("Call Waiting Start"), 2);
    // The second show came at 30 s, so its restart is due at 51 and the checks lie 0.1 s on either
    // side.
    AdvanceTo(50.9);
    EXPECT_EQ(log.Count("Call Waiting Stop"), 0);
    AdvanceTo(51.1);
    EXPECT_EQ(log.Count("Call Waiting Stop"), 1);
}

}  // namespace
}  // namespace tolvani
