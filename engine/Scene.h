#pragma once
// A scene: a tree of screen elements with its behaviours, its routines and its tweens. Leaving a
// scene destroys all of them; nothing started by the scene outlives it. The app root is a scene
// too, the one that is never unloaded.

#include <memory>
#include <string>
#include <vector>

#include "engine/Element.h"
#include "engine/Routine.h"
#include "engine/Tween.h"

namespace tolvani::engine {

class App;

class Scene {
public:
    Scene(App& app, int number);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    int Number() const { return number_; }
    App& Application() const { return app_; }
    Element& Root() const { return *root_; }
    RoutineRunner& Routines() { return routines_; }
    TweenRunner& Tweens() { return tweens_; }

    // One frame of the scene, in the frame loop's order.
    void BeginFrame(double now);
    void UpdateBehaviours(double deltaSeconds);
    void StepRoutines(double now) { routines_.Step(now); }
    void StepTweens(double now) { tweens_.Step(now); }
    void EndFrame();

    void BroadcastPause(bool paused);
    void BroadcastFocus(bool focused);

private:
    void UpdateSubtree(Element& element, double deltaSeconds);

    App& app_;
    int number_;
    // Declared first so that it is destroyed last: behaviours may still stop routines and
    // tweens while the tree goes away.
    RoutineRunner routines_;
    TweenRunner tweens_;
    std::unique_ptr<Element> root_;
};

}  // namespace tolvani::engine
