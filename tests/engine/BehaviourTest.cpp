#include <gtest/gtest.h>

#include <string>

#include "engine/Behaviour.h"
#include "engine/headless/HeadlessApp.h"

using namespace tolvani::engine;

namespace {

struct Resumed {
    static inline int routines = 0;
    static inline int tweenSteps = 0;
    static inline int completions = 0;
    static void Reset() { routines = tweenSteps = completions = 0; }
};

// Waits, then writes to its own members: if the engine resumed it after its element was freed,
// AddressSanitizer would report the write.
class Waiter : public Behaviour {
public:
    explicit Waiter(Element* animated) : animated_(animated) {}
    void Start() override {
        Routines().Start(WaitThenCount(), "waiter");
        Tweens().Custom(*animated_, 2, [this](float t) {
            progress_ = t;
            ++Resumed::tweenSteps;
        }, Ease::Linear, [this] {
            progress_ = 1;
            ++Resumed::completions;
        });
    }
    int counted = 0;

private:
    Routine WaitThenCount() {
        co_await Seconds(1);
        ++counted;
        ++Resumed::routines;
    }
    Element* animated_;
    float progress_ = 0;
};

class BehaviourLifetime : public ::testing::Test {
protected:
    // Builds the scene again, so that each case starts from a fresh behaviour.
    void Open() {
        Resumed::Reset();
        app.Application().RegisterScene(0, [](Scene& scene) {
            auto* panel = scene.Root().Add<Element>("Panel");
            auto* holder = panel->Add<Element>("Holder");
            // The animated element lives outside the dying subtree, so only ownership can stop
            // the tween.
            auto* board = scene.Root().Add<Element>("Board");
            holder->AddBehaviour<Waiter>(board);
        });
        app.Application().Start(0);
        app.RunFrame();
    }
    HeadlessApp app;
};

}  // namespace

TEST_F(BehaviourLifetime, RoutinesAndTweensOfADestroyedBehaviourNeverRunAgain) {
    struct Case {
        const char* destroyed;
        const char* what;
    };
    const Case cases[] = {
        {"Panel/Holder", "the behaviour's own element"},
        {"Panel", "a parent of the behaviour's element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        app.Advance(0.5);
        const int stepsBefore = Resumed::tweenSteps;
        ASSERT_GT(stepsBefore, 0);
        app.Locate(c.destroyed)->Destroy();
        app.RunFrame();
        ASSERT_EQ(app.Locate("Holder"), nullptr);
        app.Advance(3);
        EXPECT_EQ(Resumed::routines, 0);
        EXPECT_EQ(Resumed::completions, 0);
        EXPECT_LE(Resumed::tweenSteps, stepsBefore + 1);  // the frame of the Destroy call still steps
        EXPECT_EQ(app.Application().CurrentScene()->Routines().Count(), 0u);
        EXPECT_EQ(app.Application().CurrentScene()->Tweens().Count(), 0u);
    }
}

TEST_F(BehaviourLifetime, ALivingBehaviourKeepsItsRoutinesAndTweens) {
    Open();
    app.Advance(2.5);
    EXPECT_EQ(Resumed::routines, 1);
    EXPECT_EQ(Resumed::completions, 1);
    EXPECT_EQ(app.Locate("Holder")->GetBehaviour<Waiter>()->counted, 1);
}
