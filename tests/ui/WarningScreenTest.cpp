/*
 * Checks the message box that the UI kit installs: what each form of Show sets, what its two
 * buttons do, how it covers the scene and what a scene change does to it. The tests reach the box
 * through the static instance pointer and press its buttons by path, as a player would. Title,
 * message and actions stay on the one box between calls, so several tests show it twice to see
 * that nothing of the first call is left.
 */
#include "ui/WarningScreen.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/SoundManager.h"
#include "ui/OnOffAnimation.h"
#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class WarningScreenTest : public testing::UiTest {
protected:
    // Looked up on each call, because the pointer moves to another box when one is created and
    // back when that one goes. It must not be null here.
    WarningScreen& box() { return *WarningScreen::instance; }
    bool TitleShown() { return box().title->Active(); }
    // Tap returns an empty string when the tap went through, so a button that is covered or hidden
    // fails the test with the reason.
    void TapOk() { EXPECT_EQ(headless.Tap("WarningScreen/canvas/Box/btnOk"), ""); }
    void TapClose() { EXPECT_EQ(headless.Tap("WarningScreen/canvas/Box/btnClose"), ""); }
};

TEST_F(WarningScreenTest, StartsHiddenAndEveryShowSetsTitleMessageAndPanel) {
    ASSERT_NE(WarningScreen::instance, nullptr);
    EXPECT_FALSE(box().Shown());

    struct Case {
        const char* name;
        std::function<void(WarningScreen&)> show;
        bool titleShown;
        std::string title;
        std::string message;
        std::size_t actions;
    };
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"title and message", [](WarningScreen& w) { w.Show("Error...!", "Pick a PNG picture"); }, true, "Error...!",
         "Pick a PNG picture", 0},
        {"message only", [](WarningScreen& w) { w.Show("No internet"); }, false, "", "No internet", 0},
        {"message and actions", [&](WarningScreen& w) { w.Show("Leave the game?", {none, none}); }, false, "",
         "Leave the game?", 2},
        {"title, message and actions", [&](WarningScreen& w) { w.Show("Update", "A new version is out", {none}); },
         true, "Update", "A new version is out", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden first, so that Shown() below is the result of this case's call and not of the one
        // before.
        box().Hide();
        c.show(box());
        EXPECT_TRUE(box().Shown());
        EXPECT_EQ(TitleShown(), c.titleShown);
        // Nothing is expected of the text of a hidden title.
        if (c.titleShown) {
            EXPECT_EQ(box().title->text, c.title);
        }
        EXPECT_EQ(box().warningText->text, c.message);
        EXPECT_EQ(box().actions.size(), c.actions);
    }
}

TEST_F(WarningScreenTest, ShowWithoutActionsForgetsThePreviousActions) {
    int ran = 0;
    box().Show("first", {[&] { ++ran; }});
    box().Show("second");
    // If the first call's action were still held, this tap would raise ran to 1.
    TapOk();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(box().Shown());
}

TEST_F(WarningScreenTest, OkRunsTheActionsInOrderPastOnesThatThrowThenHides) {
    std::vector<int> order;
    // The second action throws a standard exception and the fourth a plain int, so catching
    // std::exception alone would not get the run to the fifth.
    box().Show("Title", "Message",
               {[&] { order.push_back(1); }, [] { throw std::runtime_error("broken action"); },
                [&] { order.push_back(3); }, [] { throw 42; }, [&] { order.push_back(5); }});
    TapOk();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(box().Shown());
}

TEST_F(WarningScreenTest, CloseHidesWithoutRunningTheActions) {
    int ran = 0;
    box().Show("Sure?", {[&] { ++ran; }});
    TapClose();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(box().Shown());
}

TEST_F(WarningScreenTest, BothButtonsPlayTheTapSound) {
    std::optional<SoundManager> sound;
    // Creating the manager is enough: it is not handed to the box.
    sound.emplace(headless.Audio(), app().Persistent().Routines(), headless.Store());
    box().Show("one");
    TapOk();
    box().Show("two");
    TapClose();
    EXPECT_EQ(Recorded("sound", "PlayTapSound"), 2);
}

TEST_F(WarningScreenTest, ShownPanelCoversTheSceneBelow) {
    box().Show("Blocked");
    // Waits until the opening animation is over, so that the hit tests see the box at its final
    // place.
    headless.Advance(OnOffAnimation::kDuration + 0.1);
    // A point near the origin, away from the buttons, must hit the canvas and not the scene's
    // button beneath it.
    EXPECT_EQ(app().HitTest({20, 20}), box().canvas.Get());
    EXPECT_EQ(app().HitTest(box().canvas->Find("Box/btnOk")->WorldPosition()), box().canvas->Find("Box/btnOk"));
    box().Hide();
    // No frame runs after Hide, so the panel has to stop taking taps at once.
    EXPECT_EQ(app().HitTest({20, 20}), Locate<engine::Button>("SceneButton"));
}

TEST_F(WarningScreenTest, LeavingTheSceneItWasShownInHidesItAndDropsItsActions) {
    int ran = 0;
    box().Show("Leave?", {[&] { ++ran; }});
    app().LoadScene(2);
    headless.Advance(0.1);
    ASSERT_EQ(Scene(), 2);
    EXPECT_FALSE(box().Shown());
    EXPECT_TRUE(box().actions.empty());
    // The handler is called directly, since a hidden box cannot be tapped; with the actions
    // dropped it has nothing to run.
    box().OnOkButtonClick();
    EXPECT_EQ(ran, 0);

    // A box shown in the new scene stays up there.
    box().Show("Still here");
    // A full second of frames shows that the earlier scene change does not hide a box shown after
    // it.
    headless.Advance(1);
    EXPECT_TRUE(box().Shown());
}

TEST_F(WarningScreenTest, InstanceIsTheLatestLiveBox) {
    WarningScreen* installed = WarningScreen::instance;
    // This box belongs to the title scene and goes with it, while the installed one outlives the
    // change and becomes the instance again.
    WarningScreen& sceneBox = WarningScreen::Create(app().CurrentScene()->Root());
    EXPECT_EQ(WarningScreen::instance, &sceneBox);
    EXPECT_NE(installed, &sceneBox);
    app().LoadScene(2);
    headless.RunFrame();
    EXPECT_EQ(WarningScreen::instance, installed);
}

}  // namespace
}  // namespace tolvani
