/*
 * Checks that CallBackDelay runs each posted action once when its delay has passed, measured on
 * the app's clock, which the tests move with AdvanceTo. The object sits under the app's persistent
 * root, so waiting calls survive a scene load. A call can be tied to an element, whose removal
 * drops it, or cancelled through the value LateCall returns.
 */
#include "ui/CallBackDelay.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/ui/UiTestApp.h"

namespace tolvani {
namespace {

class CallBackDelayTest : public testing::UiTest {
protected:
    CallBackDelay& delay() { return *CallBackDelay::Instace(); }
};

TEST_F(CallBackDelayTest, LivesOnItsOwnAppRootObjectMadeOnce) {
    ASSERT_NE(CallBackDelay::Instace(), nullptr);
    engine::Element* holder = app().Persistent().Root().Find("CallBackDelay");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(&delay().Owner(), holder);
    EXPECT_EQ(&CallBackDelay::Instace(app()), &delay());
    // Counted by name, because the lookup through Instace(app()) above could have made a second
    // holder.
    int holders = 0;
    for (const auto& child : app().Persistent().Root().Children())
        if (child->Name() == "CallBackDelay") ++holders;
    EXPECT_EQ(holders, 1);
}

TEST_F(CallBackDelayTest, RunsTheActionOnceAfterItsDelay) {
    int ran = 0;
    delay().LateCall(1.5, [&] { ++ran; });
    AdvanceTo(1.45);
    EXPECT_EQ(ran, 0);
    AdvanceTo(1.55);
    EXPECT_EQ(ran, 1);
    AdvanceTo(10);
    EXPECT_EQ(ran, 1);
}

TEST_F(CallBackDelayTest, CallsRunInTheOrderOfTheirTimesAcrossASceneChange) {
    std::vector<int> order;
    // Posted as 3, 1, 2 so that the order of posting cannot pass for the order of time.
    delay().LateCall(3, [&] { order.push_back(3); });
    delay().LateCall(1, [&] { order.push_back(1); });
    delay().LateCall(2, [&] { order.push_back(2); });
    app().LoadScene(2);
    AdvanceTo(3.1);
    EXPECT_EQ(Scene(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(CallBackDelayTest, ThrowingActionEndsOnlyItself) {
    int ran = 0;
    delay().LateCall(1, [] { throw std::runtime_error("broken call"); });
    // Due at the same moment as the throwing call, so the exception must not end the rest of that
    // round.
    delay().LateCall(1, [&] { ++ran; });
    delay().LateCall(2, [&] { ++ran; });
    AdvanceTo(2.1);
    EXPECT_EQ(ran, 2);
}

TEST_F(CallBackDelayTest, GuardedCallIsDroppedOnceItsSceneIsGone) {
    int ran = 0;
    engine::Weak<engine::Element> sceneElement = Locate<engine::Element>("SceneButton");
    delay().LateCall(1, [&] { ran += 1; }, sceneElement);
    // Adding 1 and 10 makes the total tell which call ran: 1 means only the first, 11 would mean
    // both.
    delay().LateCall(2, [&] { ran += 10; }, sceneElement);
    AdvanceTo(1.1);
    EXPECT_EQ(ran, 1);
    app().LoadScene(2);
    AdvanceTo(2.1);
    EXPECT_EQ(ran, 1);
}

TEST_F(CallBackDelayTest, CancelledCallNeverRuns) {
    int ran = 0;
    auto call = delay().LateCall(1, [&] { ++ran; });
    delay().Cancel(call);
    AdvanceTo(2);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tolvani
