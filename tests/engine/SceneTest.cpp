/*
 * Runs scenes through HeadlessApp on simulated frames and checks what a scene change ends, when
 * behaviours are called and how tree moves made during a walk are applied. The registered builders
 * fill a scene's tree, routines and tweens when it opens; scene changes and queued input take
 * effect as frames are run. Recorder, Alive and Waiter report into the static Counters, which the
 * fixture resets before each test. The walk test builds an app of its own for each case.
 */
#include <gtest/gtest.h>

#include "engine/Behaviour.h"
#include "engine/EventLog.h"
#include "engine/headless/HeadlessApp.h"

using namespace tolvani::engine;

namespace {

// Static because the objects that report here are destroyed with their scene, and the tests read
// the results afterwards.
struct Counters {
    static inline int alive = 0;
    static inline std::vector<std::string> calls;
};

struct Alive {
    Alive() { ++Counters::alive; }
    ~Alive() { --Counters::alive; }
};

Routine Waiter(double seconds) {
    Alive alive;
    co_await Seconds(seconds);
    // Reached only when the wait runs out, so this entry would betray a routine that outlived its
    // scene.
    Counters::calls.push_back("waiter finished");
}

class Recorder : public Behaviour {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    ~Recorder() override { Counters::calls.push_back(name_ + " destroyed"); }
    void Start() override { Counters::calls.push_back(name_ + " start"); }
    void OnEnable() override { Counters::calls.push_back(name_ + " enable"); }
    void OnDisable() override { Counters::calls.push_back(name_ + " disable"); }
    void Update(double) override {
        // Counted before the throw, so the number shows how often the behaviour was called even
        // when each call fails.
        ++updates;
        if (throwInUpdate) throw std::runtime_error("broken update");
    }
    void OnApplicationPause(bool paused) override { Counters::calls.push_back(paused ? "paused" : "resumed"); }
    int updates = 0;
    bool throwInUpdate = false;

private:
    std::string name_;
};

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Counters::alive = 0;
        Counters::calls.clear();
        EventLog::Instance().Clear();
        app.Application().RegisterScene(0, [](Scene& scene) {
            auto* panel = scene.Root().Add<Element>("Panel");
            panel->AddBehaviour<Recorder>("panel");
            // The waits last from 5 to 15 seconds: longer than the one second before the scene is
            // replaced, shorter than the 20 seconds run afterwards.
            for (int i = 0; i < 300; ++i) scene.Routines().Start(Waiter(5 + i % 11));
            // Ten seconds long, so the tween is still moving the panel when the scene holding both
            // is replaced.
            scene.Tweens().LocalMove(*panel, {100, 0}, 10);
        });
        app.Application().RegisterScene(1, [](Scene& scene) { scene.Root().Add<Text>("Title", "second"); });
    }
    HeadlessApp app;
};

}  // namespace

TEST_F(SceneFixture, ChangingScenesDestroysTheTreeAndStopsEveryWaitingRoutine) {
    app.Application().Start(0);
    app.Advance(1);
    EXPECT_EQ(Counters::alive, 300);
    app.Application().LoadScene(1);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 0);  // applied at the end of the frame
    app.RunFrame();
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 1);
    EXPECT_EQ(Counters::alive, 0);
    // Long enough for the longest wait to have ended, had any waiter been left behind.
    app.Advance(20);
    EXPECT_EQ(std::count(Counters::calls.begin(), Counters::calls.end(), "waiter finished"), 0);
    EXPECT_NE(std::find(Counters::calls.begin(), Counters::calls.end(), "panel destroyed"), Counters::calls.end());
    ASSERT_NE(app.Locate("Title"), nullptr);
}

// Enabling comes before Start, and switching the element off and on repeats the enable but not the
// Start. Each input event is given a frame of its own in which to be heard.
TEST_F(SceneFixture, BehavioursStartOnceAndHearVisibilityAndPause) {
    app.Application().Start(0);
    app.RunFrame();
    auto* panel = app.Locate("Panel");
    ASSERT_NE(panel, nullptr);
    panel->SetActive(false);
    panel->SetActive(true);
    app.Application().QueueInput({InputEvent::Type::Pause});
    app.RunFrame();
    app.Application().QueueInput({InputEvent::Type::Resume});
    app.RunFrame();
    EXPECT_EQ(Counters::calls,
              (std::vector<std::string>{"panel enable", "panel start", "panel disable", "panel enable", "paused", "resumed"}));
}

TEST_F(SceneFixture, AnExceptionInABehaviourIsLoggedAndTheGameGoesOn) {
    app.Application().Start(0);
    app.RunFrame();
    auto* recorder = app.Locate("Panel")->GetBehaviour<Recorder>();
    recorder->throwInUpdate = true;
    app.Advance(0.5);
    // More than one call proves that the behaviour goes on being updated in the frames after it
    // first threw.
    EXPECT_GT(recorder->updates, 20);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 0);
}

TEST_F(SceneFixture, ABackgroundLoadWaitsAtNinetyPercentUntilAllowed) {
    // The eight names are what the load has to prepare before the scene may open; the hook set
    // below counts them.
    app.Application().RegisterScene(2, [](Scene& scene) { scene.Root().Add<Text>("Loaded"); }, {"a", "b", "c", "d", "e", "f", "g", "h"});
    int prepared = 0;
    app.Application().preloadSprite = [&](const std::string&) { ++prepared; };
    app.Application().Start(1);
    auto load = app.Application().LoadSceneAsync(2);
    // Set before a frame has run, so that the load cannot open the scene on its own once its names
    // are prepared.
    load->allowSceneActivation = false;
    app.RunFrame();
    EXPECT_GT(load->progress, 0);
    // One frame prepares some of the names but not all, so the work is spread over several frames.
    EXPECT_LT(load->progress, 0.9f);
    app.Advance(1);
    EXPECT_EQ(prepared, 8);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 1);
    load->allowSceneActivation = true;
    app.RunFrame();
    app.RunFrame();
    EXPECT_EQ(app.Application().CurrentSceneNumber(), 2);
    EXPECT_TRUE(load->isDone);
}

TEST_F(SceneFixture, TheAppRootOutlivesSceneChanges) {
    auto* hud = app.Application().Persistent().Root().Add<Text>("Hud", "up");
    int fired = 0;
    // The delay spans the scene change: one second passes in scene 0 and the rest after scene 1
    // was requested, 2.5 seconds in all.
    app.Application().Persistent().Routines().Delay(2, [&] { ++fired; });
    app.Application().Start(0);
    app.Advance(1);
    app.Application().LoadScene(1);
    app.Advance(1.5);
    EXPECT_EQ(fired, 1);
    // Comparing pointers shows that this is the same element and not one built again under the
    // same name.
    EXPECT_EQ(app.Locate("Hud"), hud);
}

namespace {

Routine NoteWhenWaited(App& app, double seconds, double& resumedAt) {
    co_await Seconds(seconds);
    resumedAt = app.Time();
}

class WaitsInStart : public Behaviour {
public:
    explicit WaitsInStart(double& resumedAt) : resumedAt_(resumedAt) {}
    void Start() override { Routines().Start(NoteWhenWaited(Application(), 0.2, resumedAt_)); }

private:
    // Refers to a local of the test, so the wait must end before the test body does. The test runs
    // a full second for a wait of 0.2.
    double& resumedAt_;
};

}  // namespace

TEST_F(SceneFixture, WaitsBegunAsASceneOpensCountFromThatMomentNotFromTheAppsStart) {
    // No resumption can record a negative time, so a wait that never ends fails the lower bound
    // below.
    double fromBuilder = -1, fromStart = -1;
    app.Application().RegisterScene(3, [&](Scene& scene) {
        scene.Routines().Start(NoteWhenWaited(scene.Application(), 0.2, fromBuilder));
        scene.Root().AddBehaviour<WaitsInStart>(fromStart);
    });
    app.Application().Start(1);
    // Puts the app's clock far ahead of zero. A 0.2 second wait counted from the app's start would
    // already be over when scene 3 opens, and would resume too early.
    app.Advance(10);
    app.Application().LoadScene(3);
    app.RunFrame();
    // The scene is opened at the end of the frame just run, and its behaviours start in the frame
    // after, hence the extra kFrameStep in the second case.
    const double openedAt = app.Application().Time();
    app.Advance(1);
    struct Case {
        const char* where;
        double resumedAt;
        double begunAt;
    };
    const Case cases[] = {
        {"the scene's builder", fromBuilder, openedAt},
        {"a behaviour's Start on the scene's first frame", fromStart, openedAt + HeadlessApp::kFrameStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_GE(c.resumedAt, c.begunAt + 0.2 - 1e-9);
        // A wait can end only on a frame, so it may run over by up to one frame step. The 1e-9
        // allows for rounding in the summed clock.
        EXPECT_LT(c.resumedAt, c.begunAt + 0.2 + HeadlessApp::kFrameStep + 1e-9);
    }
}

namespace {

// Counts what it hears, and runs a move of the tree when told to, from inside the walk.
class Mover : public Behaviour {
public:
    void Update(double) override {
        ++updates;
        // Emptying the function before calling it makes the move happen once, although Update is
        // called every frame.
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
    void OnApplicationPause(bool) override {
        ++pauses;
        if (onPause) std::exchange(onPause, nullptr)();
    }
    std::function<void()> onUpdate, onPause;
    int updates = 0;
    int pauses = 0;
};

// Writes children in order, with a child's own children in brackets: A holding C, followed by B,
// gives "A(C) B".
std::string Layout(const Element& element) {
    std::string out;
    for (const auto& child : element.Children()) {
        if (!out.empty()) out += " ";
        out += child->Name();
        if (!child->Children().empty()) out += "(" + Layout(*child) + ")";
    }
    return out;
}

}  // namespace

// If A moved itself last at once, the children would become B C A while the walk went on to
// position 1. That is C, so B would be missed, and A would be met again at the end.
TEST(SceneWalk, MovesMadeDuringAWalkWaitForTheEndOfTheFrameSoNoElementIsMissedOrRepeated) {
    enum class During { Update, Pause };
    struct Case {
        const char* what;
        During during;
        std::function<void(Element& a, Element& b, Element& c)> move;
        const char* after;
    };
    const Case cases[] = {
        {"the first moves itself last", During::Update, [](Element& a, Element&, Element&) { a.SetAsLastSibling(); }, "B C A"},
        {"the first moves under the last", During::Update, [](Element& a, Element&, Element& c) { a.SetParent(&c); }, "B C(A)"},
        {"the last moves to the front", During::Update, [](Element&, Element&, Element& c) { c.SetAsFirstSibling(); }, "C A B"},
        {"a later one moves under an earlier one", During::Update, [](Element& a, Element&, Element& c) { c.SetParent(&a); }, "A(C) B"},
        {"the first moves itself last on a pause", During::Pause, [](Element& a, Element&, Element&) { a.SetAsLastSibling(); }, "B C A"},
        {"the first moves under the last on a pause", During::Pause, [](Element& a, Element&, Element& c) { a.SetParent(&c); }, "B C(A)"},
        {"the new parent is destroyed in the same frame", During::Update,
         [](Element& a, Element&, Element& c) {
             // The move is waiting when its target is destroyed. The expected layout "A B" shows
             // that it is then dropped and A stays where it was, not lost along with C.
             a.SetParent(&c);
             c.Destroy();
         },
         "A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessApp app;
        Mover* movers[3] = {};
        app.Application().RegisterScene(0, [&](Scene& scene) {
            for (int i = 0; i < 3; ++i) movers[i] = scene.Root().Add<Element>(std::string(1, char('A' + i)))->AddBehaviour<Mover>();
        });
        app.Application().Start(0);
        app.RunFrame();
        Element& root = app.Application().CurrentScene()->Root();
        Element* a = root.Find("A");
        Element* b = root.Find("B");
        Element* last = root.Find("C");
        // The Mover pointers dangle once their elements are destroyed, so these weak references
        // are asked first, before a mover is touched.
        const Weak<Element> holders[3] = {a, b, last};
        auto move = [&] { c.move(*a, *b, *last); };
        // The frame that opened the scene may already have updated the movers; from here exactly
        // one update each is expected.
        for (Mover* m : movers) m->updates = 0;
        if (c.during == During::Update) {
            movers[0]->onUpdate = move;
        } else {
            movers[0]->onPause = move;
            app.Application().QueueInput({InputEvent::Type::Pause});
        }
        app.RunFrame();
        for (int i = 0; i < 3; ++i) {
            if (!holders[i]) continue;  // destroyed with its element by the case itself
            const Mover* m = movers[i];
            EXPECT_EQ(m->updates, 1) << m->Owner().Name();
            if (c.during == During::Pause) {
                EXPECT_EQ(m->pauses, 1) << m->Owner().Name();
            }
        }
        EXPECT_EQ(Layout(root), c.after);
    }
}
