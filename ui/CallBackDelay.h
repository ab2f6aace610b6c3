#pragma once
// Delayed calls on the frame loop that survive scene changes.
//
// One CallBackDelay lives on its own app-root object named "CallBackDelay", made on first use.
// LateCall runs an action once, `Secounds` seconds later, on the frame thread; an action that
// throws is logged and ends only itself. Because the calls outlive scenes, an action that uses
// objects of a scene should name an element of that scene as its guard: the call is dropped
// when the guard is gone by then.

#include <functional>

#include "engine/Behaviour.h"
#include "engine/Element.h"
#include "engine/Routine.h"

namespace tolvani::engine {
class App;
}

namespace tolvani {

class CallBackDelay : public engine::Behaviour {
public:
    static constexpr const char* kObjectName = "CallBackDelay";

    // The live instance, or null before the first use.
    static CallBackDelay* Instace();
    // The live instance, made on the app root of `app` when there is none yet.
    static CallBackDelay& Instace(engine::App& app);

    CallBackDelay();
    ~CallBackDelay() override;
    CallBackDelay(const CallBackDelay&) = delete;
    CallBackDelay& operator=(const CallBackDelay&) = delete;

    engine::RoutineHandle LateCall(double Secounds, std::function<void()> action);
    engine::RoutineHandle LateCall(double Secounds, std::function<void()> action, engine::Weak<engine::Element> guard);
    // Drops a call that has not run yet.
    void Cancel(engine::RoutineHandle call);

private:
    static inline CallBackDelay* live_ = nullptr;
};

}  // namespace tolvani
