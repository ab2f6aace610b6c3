/*
 * Drives coroutine routines on a hand-fed clock, with no real sleeping. Start runs a routine up to
 * its first wait, Step resumes those whose time, frame or condition has come, and StepEndOfFrame
 * serves the end-of-frame waits. The routines write to logs that the tests compare after each
 * advance, and LifeCounter shows whether their frames still exist. Logs and captured variables are
 * held by reference, so they must stay alive for as long as a routine can still be resumed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"

using namespace tolvani::engine;

namespace {

// Counts frames alive so that tests can see a stopped routine's locals being destroyed.
struct LifeCounter {
    static inline int alive = 0;
    LifeCounter() { ++alive; }
    ~LifeCounter() { --alive; }
};

struct VirtualFrames {
    RoutineRunner runner;
    double now = 0;
    void Advance(double seconds, double step = 1.0 / 60.0) {
        // Rounds to the nearest whole frame, so a quotient such as 53.9999 for 0.9 seconds still
        // gives 54 frames.
        const int frames = static_cast<int>(seconds / step + 0.5);
        for (int i = 0; i < frames; ++i) {
            now += step;
            runner.Step(now);
            runner.StepEndOfFrame();
        }
    }
};

// Waits after the last tick as well, so three ticks a second apart end with done at three seconds,
// not two.
Routine Ticker(std::vector<std::string>& log, int count, double every) {
    // Lives in the coroutine frame, so it is counted down when that frame is destroyed, whether
    // the routine finished or was stopped.
    LifeCounter counter;
    for (int i = 0; i < count; ++i) {
        log.push_back("tick " + std::to_string(i));
        co_await Seconds(every);
    }
    log.push_back("done");
}

Routine Child(std::vector<std::string>& log) {
    log.push_back("child start");
    co_await Seconds(0.5);
    log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent end");
}

Routine Thrower() {
    // Waiting first makes the exception arise in a later Step, not inside the call to Start.
    co_await NextFrame();
    throw std::runtime_error("broken routine");
}

Routine CatchesChild(std::string& caught) {
    try {
        co_await Thrower();
    } catch (const std::exception& e) {
        caught = e.what();
    }
}

}  // namespace

// The clock is read at 0, 0.9, 1.1 and 3.1 seconds, on either side of the waits that end at 1, 2
// and 3.
TEST(Routine, RunsAtOnceUpToItsFirstWaitThenOnTheClock) {
    VirtualFrames frames;
    std::vector<std::string> log;
    frames.runner.Start(Ticker(log, 3, 1.0));
    EXPECT_EQ(log, (std::vector<std::string>{"tick 0"}));
    frames.Advance(0.9);
    EXPECT_EQ(log.size(), 1u);
    frames.Advance(0.2);
    EXPECT_EQ(log.back(), "tick 1");
    frames.Advance(2.0);
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(frames.runner.Count(), 0u);
}

TEST(Routine, ChildRoutineRunsInsideParentAndReturnsToIt) {
    VirtualFrames frames;
    std::vector<std::string> log;
    frames.runner.Start(Parent(log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    frames.Advance(0.6);
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
}

TEST(Routine, StoppingWhileWaitingDestroysTheFrameAndNeverResumes) {
    VirtualFrames frames;
    std::vector<std::string> log;
    auto handle = frames.runner.Start(Ticker(log, 10, 1.0));
    EXPECT_EQ(LifeCounter::alive, 1);
    frames.runner.Stop(handle);
    EXPECT_EQ(LifeCounter::alive, 0);
    EXPECT_FALSE(frames.runner.IsRunning(handle));
    frames.Advance(5);
    EXPECT_EQ(log.size(), 1u);
    frames.runner.Stop(handle);  // a stale handle is harmless
}

TEST(Routine, StopAllOfAnOwnerLeavesOthersRunning) {
    VirtualFrames frames;
    std::vector<std::string> mine, theirs;
    TaskOwner ownerA, ownerB;
    frames.runner.Start(Ticker(mine, 5, 1.0), &ownerA);
    frames.runner.Start(Ticker(mine, 5, 1.0), &ownerA);
    frames.runner.Start(Ticker(theirs, 2, 1.0), &ownerB);
    frames.runner.StopAll(ownerA);
    frames.Advance(3);
    // One tick 0 from each of the two routines, logged inside Start before StopAll was called.
    EXPECT_EQ(mine.size(), 2u);
    EXPECT_EQ(theirs.back(), "done");
}

TEST(Routine, ARoutineThatStopsItselfEndsAtItsNextWait) {
    VirtualFrames frames;
    std::vector<std::string> log;
    RoutineHandle self;
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame, so
    // body and wrapper must outlive the routines made from them.
    auto body = [&]() -> Routine {
        log.push_back("before");
        // self names the outer wrapper, so this stops the parent while its child is running. The
        // running code cannot be cut off in mid-statement; it goes on to its next wait.
        frames.runner.Stop(self);
        log.push_back("still running until the wait");
        co_await NextFrame();
        log.push_back("never");
    };
    self = RoutineHandle{0};
    // Start first, then stop from inside on the next frame.
    auto wrapper = [&]() -> Routine {
        co_await NextFrame();
        co_await body();
    };
    self = frames.runner.Start(wrapper());
    frames.Advance(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "still running until the wait"}));
    EXPECT_EQ(frames.runner.Count(), 0u);
}

// The first Thrower has no parent to catch its exception, so the runner has to absorb it and go on
// stepping the ticker.
TEST(Routine, ExceptionsEndOnlyTheirRoutineAndReachAnAwaitingParent) {
    VirtualFrames frames;
    std::vector<std::string> log;
    frames.runner.Start(Thrower(), nullptr, "thrower");
    frames.runner.Start(Ticker(log, 2, 0.1));
    std::string caught;
    frames.runner.Start(CatchesChild(caught));
    frames.Advance(0.5);
    EXPECT_EQ(caught, "broken routine");
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(frames.runner.Count(), 0u);
}

TEST(Routine, ConditionNextFrameAndEndOfFrameWaits) {
    RoutineRunner runner;
    bool ready = false;
    std::vector<std::string> log;
    auto body = [&]() -> Routine {
        co_await WaitUntil([&] { return ready; });
        log.push_back("condition");
        co_await NextFrame();
        log.push_back("next frame");
        co_await EndOfFrame();
        log.push_back("end of frame");
    };
    runner.Start(body());
    runner.Step(1);
    EXPECT_TRUE(log.empty());
    ready = true;
    // One Step carries the routine past the condition and no further: the NextFrame wait reached
    // in this step is left for the following one.
    runner.Step(2);
    EXPECT_EQ(log.size(), 1u);
    runner.Step(3);
    EXPECT_EQ(log.back(), "next frame");
    runner.StepEndOfFrame();
    EXPECT_EQ(log.back(), "end of frame");
}

// The routine takes its promise by value, yet Set on the test's own object reaches it, so copies
// share one state. The second half shows that a reply does arrive when the routine is still
// waiting.
TEST(Routine, APromiseSetAfterItsRoutineStoppedIsDropped) {
    RoutineRunner runner;
    Promise<int> reply;
    int received = 0;
    auto body = [&](Promise<int> promise) -> Routine { received = co_await promise; };
    auto handle = runner.Start(body(reply));
    runner.Stop(handle);
    reply.Set(7);
    runner.Step(1);
    EXPECT_EQ(received, 0);

    Promise<int> second;
    runner.Start(body(second));
    second.Set(9);
    runner.Step(2);
    EXPECT_EQ(received, 9);
}

TEST(Routine, DestroyingTheRunnerWithManyWaitingRoutinesLeaksNothing) {
    std::vector<std::string> log;
    {
        RoutineRunner runner;
        // The waits run from 0.01 to 0.07 seconds. Even the shortest needs a full second for 100
        // ticks, while the steps reach 29/60, so none can finish early.
        for (int i = 0; i < 500; ++i) runner.Start(Ticker(log, 100, 0.01 * (i % 7 + 1)));
        for (int f = 1; f < 30; ++f) runner.Step(f / 60.0);
        EXPECT_EQ(LifeCounter::alive, 500);
    }
    EXPECT_EQ(LifeCounter::alive, 0);
}

// NextWake reports the earliest timed wait, infinity when there is none, and separately whether a
// routine waits for the next frame.
TEST(Routine, NextWakeTellsAVirtualClockWhereToJump) {
    RoutineRunner runner;
    EXPECT_TRUE(std::isinf(runner.NextWake().time));
    std::vector<std::string> log;
    runner.Start(Ticker(log, 3, 2.0));
    runner.Start(Ticker(log, 3, 0.5));
    EXPECT_DOUBLE_EQ(runner.NextWake().time, 0.5);
    EXPECT_FALSE(runner.NextWake().nextFrame);
    auto framer = []() -> Routine { co_await NextFrame(); };
    runner.Start(framer());
    EXPECT_TRUE(runner.NextWake().nextFrame);
    runner.Step(0.5);
    EXPECT_FALSE(runner.NextWake().nextFrame);
    // The faster ticker woke at 0.5 and now waits until 1.0, still ahead of the other one's 2.0.
    EXPECT_DOUBLE_EQ(runner.NextWake().time, 1.0);
}
