#pragma once
// Code attached to an element that runs with it: started once before its first frame, updated
// every frame while the element is visible, told when it is shown or hidden, when the app is
// paused or loses focus, and destroyed with the element.

#include "engine/Element.h"

namespace tolvani::engine {

class App;
class RoutineRunner;
class Scene;
class TweenRunner;

class Behaviour {
public:
    virtual ~Behaviour() = default;

    virtual void Start() {}
    virtual void Update(double deltaSeconds) {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}

    Element& Owner() const { return *element_; }
    Scene& OwnerScene() const;
    App& Application() const;
    // The routines and tweens of the scene this behaviour lives in (the app root's for objects
    // that outlive scenes).
    RoutineRunner& Routines() const;
    TweenRunner& Tweens() const;

private:
    friend class Element;
    friend class Scene;
    Element* element_ = nullptr;
    bool started_ = false;
    bool enabledNotified_ = false;
};

}  // namespace tolvani::engine
