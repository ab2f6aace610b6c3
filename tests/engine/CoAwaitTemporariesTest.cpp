// GCC 12 mishandles some temporaries inside a co_await expression: a lambda temporary passed to a
// child routine is destroyed once too often (this table shows it: one capture too few alive), and
// so is a WaitUntil temporary whose lambda captures a shared_ptr (AddressSanitizer reports the
// second release; in an optimised build the state after the wait was seen as never written). The code base names such callbacks before the co_await. This table keeps the shapes the
// code uses, and the temporary shapes beside them: each callback must run once with its captured
// state intact, and each captured object must be destroyed exactly once. The shapes GCC 12 gets
// wrong are run only by other compilers (on GCC 12 it is undefined behaviour, not a test).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"

namespace tolvani::engine {
namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool kGcc12 = true;
#else
constexpr bool kGcc12 = false;
#endif

// A captured object that counts its lives and notices a second destruction.
struct Tracked {
    static inline int alive = 0;
    static inline int destroyedTwice = 0;
    static constexpr int kLive = 0x5eed;
    int state = kLive;
    Tracked() { ++alive; }
    Tracked(const Tracked&) { ++alive; }
    Tracked(Tracked&&) noexcept { ++alive; }
    ~Tracked() {
        if (state != kLive) ++destroyedTwice;
        state = 0;
        --alive;
    }
};

struct Frames {
    RoutineRunner runner;
    double now = 0;
    void Advance(int count) {
        for (int i = 0; i < count; ++i) {
            now += 1.0 / 60;
            runner.Step(now);
            runner.StepEndOfFrame();
        }
    }
};

Routine ChildCalling(std::function<void()> callback) {
    co_await NextFrame{};
    if (callback) callback();
}

Routine NamedCallback(int& calls) {
    Tracked tracked;
    std::function<void()> callback = [&calls, tracked] { calls += tracked.state == Tracked::kLive; };
    co_await ChildCalling(callback);
}

Routine MovedCallback(int& calls) {
    Tracked tracked;
    std::function<void()> callback = [&calls, tracked] { calls += tracked.state == Tracked::kLive; };
    co_await ChildCalling(std::move(callback));
}

Routine LambdaTemporary(int& calls) {
    Tracked tracked;
    co_await ChildCalling([&calls, tracked] { calls += tracked.state == Tracked::kLive; });
}

Routine NamedWaitUntil(int& calls) {
    auto flag = std::make_shared<bool>(false);
    auto setter = flag;
    WaitUntil ready([flag] { return *flag; });
    Tracked tracked;
    std::function<void()> set = [setter, tracked] { *setter = true; };
    co_await ChildCalling(set);
    co_await ready;
    calls += *flag;
}

Routine WaitUntilTemporary(int& calls) {
    auto flag = std::make_shared<bool>(false);
    std::function<void()> set = [flag] { *flag = true; };
    co_await ChildCalling(set);
    co_await WaitUntil([flag] { return *flag; });
    calls += *flag;
}

TEST(CoAwaitTemporaries, EveryShapeRunsItsCallbackOnceAndDestroysItsCapturesOnce) {
    struct Case {
        const char* shape;
        Routine (*routine)(int&);
        bool gcc12Fault = false;
    };
    const Case cases[] = {
        {"a named std::function passed to a child routine", NamedCallback},
        {"a named std::function moved into a child routine", MovedCallback},
        {"a lambda temporary passed to a child routine inside co_await", LambdaTemporary, true},
        {"a named WaitUntil after a named callback", NamedWaitUntil},
        {"a WaitUntil temporary capturing a shared_ptr", WaitUntilTemporary, true},
    };
    for (const Case& c : cases) {
        if (kGcc12 && c.gcc12Fault) continue;
        Tracked::alive = 0;
        Tracked::destroyedTwice = 0;
        int calls = 0;
        {
            Frames run;
            run.runner.Start(c.routine(calls));
            run.Advance(4);
            EXPECT_EQ(run.runner.Count(), 0u) << c.shape << ": the routine ran to its end";
        }
        EXPECT_EQ(calls, 1) << c.shape;
        EXPECT_EQ(Tracked::alive, 0) << c.shape << ": every capture destroyed";
        EXPECT_EQ(Tracked::destroyedTwice, 0) << c.shape << ": no capture destroyed twice";
    }
}

}  // namespace
}  // namespace tolvani::engine
