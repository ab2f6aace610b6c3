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
    void BroadcastCanvas(Vec2 canvas);

    // While the tree is being walked (behaviour updates, pause and focus broadcasts, visibility
    // notices), elements are not moved at once: a move would make the walk miss an element or
    // visit one twice. The move waits for the end of the frame, like Destroy, and is dropped
    // (with a log line) if the element or its new parent is gone or going by then.
    bool Walking() const { return walks_ > 0; }
    void QueueReparent(Element& element, Element& newParent);
    void QueueSiblingIndex(Element& element, int index);

    // Marks a walk of this scene's tree for as long as it lives.
    class Walk {
    public:
        explicit Walk(Scene* scene) : scene_(scene) {
            if (scene_) ++scene_->walks_;
        }
        ~Walk() {
            if (scene_) --scene_->walks_;
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        Scene* scene_;
    };

private:
    struct PendingMove {
        enum class Kind { Reparent, SiblingIndex };
        Kind kind;
        Weak<Element> element;
        Weak<Element> newParent;
        int siblingIndex = 0;
    };
    void UpdateSubtree(Element& element, double deltaSeconds);
    void ApplyPendingMoves();

    App& app_;
    int number_;
    // Declared first so that it is destroyed last: behaviours may still stop routines and
    // tweens while the tree goes away.
    RoutineRunner routines_;
    TweenRunner tweens_;
    std::unique_ptr<Element> root_;
    std::vector<PendingMove> pendingMoves_;
    int walks_ = 0;
};

}  // namespace tolvani::engine
