/*
 * Checks that ending a TaskOwner ends the routines and tweens bound to it, whichever runner holds
 * them, and those of its sub-owners. Each waiting routine holds an Alive, so the shared count
 * tells how many frames exist; tests reset it before starting anything. Owners and runners refer
 * to each other, so both orders of destruction are tried.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Routine.h"
#include "engine/TaskOwner.h"
#include "engine/Tween.h"

using namespace tolvani::engine;

namespace {

// Counts the frames of waiting routines that are alive.
struct Alive {
    static inline int count = 0;
    Alive() { ++count; }
    ~Alive() { --count; }
};

// The Alive lives in the coroutine frame, so the count drops when a runner destroys the frame,
// long before the 100 seconds pass.
Routine WaitLong() {
    Alive alive;
    co_await Seconds(100);
}

}  // namespace

TEST(TaskOwner, EndingAnOwnerEndsItsWorkAndItsSubOwnersInEveryRunner) {
    Alive::count = 0;
    RoutineRunner scene, appRoot;
    TweenRunner tweens;
    Element token("Token");
    TaskOwner owner;
    TaskOwner sub(owner);
    TaskOwner stranger;
    scene.Start(WaitLong(), &owner);
    appRoot.Start(WaitLong(), &owner);
    scene.Start(WaitLong(), &sub);
    scene.Start(WaitLong(), &stranger);
    scene.Start(WaitLong());
    bool completed = false;
    const TweenHandle owned = tweens.LocalMove(token, {100, 0}, 1, Ease::Linear, [&] { completed = true; });
    tweens.Own(owned, sub);
    const TweenHandle unowned = tweens.LocalMove(token, {0, 100}, 1);
    ASSERT_EQ(Alive::count, 5);

    scene.StopAll(owner);  // the owner's own routines in that runner only
    EXPECT_EQ(Alive::count, 4);

    // Ends the owner's routine in appRoot and the sub-owner's in scene, 4 - 2 = 2. The stranger's
    // routine and the one without an owner remain.
    owner.EndTasks();
    EXPECT_EQ(Alive::count, 2);
    EXPECT_FALSE(tweens.IsActive(owned));
    EXPECT_TRUE(tweens.IsActive(unowned));
    // Time 2 is past the tween's duration of 1, so a surviving tween would have completed here.
    tweens.Step(2);
    EXPECT_FALSE(completed);

    // An ended owner can start again.
    scene.Start(WaitLong(), &owner);
    EXPECT_EQ(Alive::count, 3);
}

TEST(TaskOwner, OwnersAndRunnersMayBeDestroyedInEitherOrder) {
    struct Case {
        bool runnerFirst;
        const char* what;
    };
    const Case cases[] = {{true, "runners first"}, {false, "owner first"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alive::count = 0;
        auto owner = std::make_unique<TaskOwner>();
        auto routines = std::make_unique<RoutineRunner>();
        auto tweens = std::make_unique<TweenRunner>();
        Element token("Token");
        routines->Start(WaitLong(), owner.get());
        tweens->Own(tweens->ScaleTo(token, {2, 2}, 1), *owner);
        if (c.runnerFirst) {
            routines.reset();
            tweens.reset();
            EXPECT_EQ(Alive::count, 0);
            owner->EndTasks();  // must not reach the runners that are gone
            owner.reset();
        } else {
            owner.reset();
            EXPECT_EQ(Alive::count, 0);
            EXPECT_EQ(tweens->Count(), 0u);
            // A routine without an owner still runs after the owner is gone, and destroying the
            // runner must free its frame.
            routines->Start(WaitLong());
            routines.reset();
            tweens.reset();
        }
        EXPECT_EQ(Alive::count, 0);
    }
}
