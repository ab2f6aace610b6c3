#pragma once
// Code attached to an element that runs with it: started once before its first frame, updated
// every frame while the element is visible, told when it is shown or hidden, when the app is
// paused or loses focus, and destroyed with the element.
//
// A behaviour owns the routines and tweens it starts through Routines() and Tweens(): the engine
// ends them before the behaviour is destroyed, while it and its element are still whole, so no
// routine resumes and no tween callback runs on a freed behaviour.

#include "engine/Element.h"
#include "engine/Routine.h"
#include "engine/TaskOwner.h"
#include "engine/Tween.h"

namespace tolvani::engine {

class App;
class Scene;

class Behaviour : public TaskOwner {
public:
    virtual ~Behaviour() = default;

    virtual void Start() {}
    virtual void Update(double deltaSeconds) {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    // The canvas took another shape (a resized window, a turned screen); `canvas` is its new size
    // in reference units. Anchored elements follow by themselves; this is for layouts that move.
    virtual void OnCanvasChanged(Vec2 canvas) {}

    Element& Owner() const { return *element_; }
    Scene& OwnerScene() const;
    App& Application() const;
    // The routines and tweens of the scene this behaviour lives in (the app root's for objects
    // that outlive scenes), owned by this behaviour.
    OwnedRoutines Routines() const;
    OwnedTweens Tweens() const;

private:
    friend class Element;
    friend class Scene;
    Element* element_ = nullptr;
    bool started_ = false;
    bool enabledNotified_ = false;
};

}  // namespace tolvani::engine
